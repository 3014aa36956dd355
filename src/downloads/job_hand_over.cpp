/*
 * Run() queues the handler to the context's thread and sleeps until its own flag or the shared
 * closed_ is set.
 */
#include "downloads/job_hand_over.h"

#include <QMetaObject>
#include <QThread>

void TJobHandOver::Run(std::function<void()> handler) {
  // Waiting here would block the very thread that must run the handler.
  if (QThread::currentThread() == context_->thread()) {
    if (!closed_) handler();
    return;
  }
  // Shared, as Close() can end Run() before the queued call executes.
  auto done = std::make_shared<bool>(false);
  std::unique_lock lock(mutex_);
  if (closed_) return;
  // Posted under the lock: Close() cannot let the context go away between the check and the post.
  QMetaObject::invokeMethod(
      context_,
      [self = shared_from_this(), handler = std::move(handler), done] {
        bool run;
        {
          std::lock_guard guard(self->mutex_);
          run = !self->closed_;
        }
        // Called unlocked, so the handler itself may call Close().
        if (run) handler();
        {
          std::lock_guard guard(self->mutex_);
          *done = true;
        }
        self->handled_.notify_all();
      },
      Qt::QueuedConnection);
  // Waiting releases mutex_, which the queued call needs.
  handled_.wait(lock, [&] { return *done || closed_; });
}

void TJobHandOver::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  handled_.notify_all();
}
