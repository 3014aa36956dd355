#pragma once
// Hands a job's event to the UI thread and lets the job wait until it has been handled there.
// Once closed (the list is going away), waiting jobs are released and no further handler runs.
#include <QObject>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class TJobHandOver : public std::enable_shared_from_this<TJobHandOver> {
 public:
  explicit TJobHandOver(QObject* context) : context_(context) {}

  // Called on a job thread; returns when handler has run on the UI thread, or at once when closed.
  void Run(std::function<void()> handler);
  // Called on the UI thread.
  void Close();

 private:
  QObject* context_;
  std::mutex mutex_;
  std::condition_variable handled_;
  bool closed_ = false;
};
