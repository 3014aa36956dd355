/*
 * Moves each job from a queue to a running list and back to the caller. A job's end callback only
 * posts its ticket under a mutex and signals; everything else is changed on the caller's thread,
 * without a lock. A slot therefore stays taken until TakeEnded collects the ticket and refills, so
 * the caller has to keep calling it for the queue to advance.
 */
#include "engine/job_runner.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

struct TJobRunner::Shared {
  std::mutex mutex;
  std::condition_variable signal;
  std::vector<std::size_t> ended;  // tickets, in the order their jobs ended
};

TJobRunner::TJobRunner(std::size_t maxJobs)
    : shared_(std::make_shared<Shared>()), maxJobs_(std::max<std::size_t>(maxJobs, 1)) {}

TJobRunner::~TJobRunner() { Close(std::chrono::seconds(2)); }

void TJobRunner::SetMaxJobs(std::size_t maxJobs) {
  // Zero would keep Fill from ever starting a job. Lowering the limit stops nothing: Fill just
  // waits until enough running jobs have been collected.
  maxJobs_ = std::max<std::size_t>(maxJobs, 1);
  Fill();
}

bool TJobRunner::IsQueued(std::size_t ticket) const {
  return std::any_of(queue_.begin(), queue_.end(), [&](const Queued& q) { return q.ticket == ticket; });
}

std::size_t TJobRunner::Enqueue(std::function<JobPtr()> make) {
  const std::size_t ticket = nextTicket_++;
  queue_.push_back({ticket, std::move(make)});
  Fill();
  return ticket;
}

std::size_t TJobRunner::Enqueue(JobPtr job) {
  return Enqueue([job = std::move(job)] { return job; });
}

void TJobRunner::Fill() {
  while (!closed_ && running_.size() < maxJobs_ && !queue_.empty()) {
    Queued next = std::move(queue_.front());
    queue_.pop_front();
    JobPtr job = next.make();
    // Set before Start, so that even a job ending at once reports. It captures the shared state
    // and the ticket, not this, because the job may outlive the runner.
    job->OnEnded = [shared = shared_, ticket = next.ticket](TDownloadThread&) {
      {
        std::lock_guard lock(shared->mutex);
        shared->ended.push_back(ticket);
      }
      shared->signal.notify_all();
    };
    try {
      job->Start();
    } catch (const std::system_error& e) {
      Ended failed;
      failed.ticket = next.ticket;
      failed.job = job;
      failed.outcome.kind = JobEnd::Failed;
      failed.outcome.path = job->FileName;
      failed.startFailure = e.what();
      ready_.push_back(std::move(failed));
      // The failed start took no slot, so the loop goes on to the next queued job.
      continue;
    }
    // The ticket may already be posted by now, but TakeEnded runs on this same thread and so finds
    // the entry.
    running_.push_back({next.ticket, std::move(job), Clock::now()});
  }
}

void TJobRunner::Stop(std::size_t ticket) {
  // A running job keeps its entry and slot until its ticket is collected; an unknown ticket
  // changes nothing.
  for (const Running& r : running_)
    if (r.ticket == ticket) r.job->Stop();
  auto queued = std::find_if(queue_.begin(), queue_.end(), [&](const Queued& q) { return q.ticket == ticket; });
  if (queued == queue_.end()) return;
  Ended stopped;
  stopped.ticket = ticket;
  stopped.outcome.kind = JobEnd::Stopped;
  queue_.erase(queued);
  ready_.push_back(std::move(stopped));
}

std::vector<TJobRunner::Ended> TJobRunner::TakeEnded() {
  std::vector<std::size_t> tickets;
  {
    std::lock_guard lock(shared_->mutex);
    tickets.swap(shared_->ended);
  }
  std::vector<Ended> ended;
  ended.swap(ready_);
  for (std::size_t ticket : tickets) {
    auto it = std::find_if(running_.begin(), running_.end(), [&](const Running& r) { return r.ticket == ticket; });
    if (it == running_.end()) continue;
    Ended e;
    e.ticket = ticket;
    e.startedAt = it->startedAt;
    e.job = std::move(it->job);
    e.job->WaitFor();  // it has only its last return left
    e.outcome = e.job->Outcome();
    running_.erase(it);
    ended.push_back(std::move(e));
  }
  // With a limit of 2 and one of two jobs just collected, one queued job starts here. If its start
  // fails, the next call hands it back.
  Fill();
  return ended;
}

void TJobRunner::WaitForEnded(Clock::time_point until) {
  // Entries in ready_ raise no signal, so waiting for one would last until the deadline.
  if (!ready_.empty()) return;
  std::unique_lock lock(shared_->mutex);
  shared_->signal.wait_until(lock, until, [&] { return !shared_->ended.empty(); });
}

bool TJobRunner::Idle() const {
  if (!queue_.empty() || !running_.empty() || !ready_.empty()) return false;
  std::lock_guard lock(shared_->mutex);
  return shared_->ended.empty();
}

void TJobRunner::Close(std::chrono::milliseconds grace) {
  closed_ = true;
  queue_.clear();
  ready_.clear();
  for (const Running& r : running_) r.job->Terminate();
  // One deadline serves all jobs: three stalled ones with a grace of 2 s cost about 2 s, not 6.
  const auto deadline = Clock::now() + grace;
  for (const Running& r : running_)
    while (!r.job->Finished() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Never deleted, so no destructor runs on a job whose thread is still working, even at exit.
  static auto* abandoned = new std::vector<JobPtr>;
  for (Running& r : running_)
    if (!r.job->Finished()) abandoned->push_back(std::move(r.job));
  running_.clear();
}
