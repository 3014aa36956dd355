#pragma once
// Runs download jobs, at most N at once, each on a thread of its own, and hands every ended job with its
// outcome back on the caller's thread. Both front ends use it: the window on its timer, zelvo-get in its
// main loop. All calls are made on one thread, the caller's.
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/download_thread.h"

class TJobRunner {
 public:
  using JobPtr = std::shared_ptr<TDownloadThread>;
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

  explicit TJobRunner(std::size_t maxJobs = kNoLimit);
  // Close with a short grace.
  ~TJobRunner();
  TJobRunner(const TJobRunner&) = delete;
  TJobRunner& operator=(const TJobRunner&) = delete;

  // How many run at once from now on (at least one); more start at once when it grows.
  void SetMaxJobs(std::size_t maxJobs);
  // Whether the job is still waiting for its turn.
  bool IsQueued(std::size_t ticket) const;

  // Queues a job, made only when its turn comes (a long batch keeps only the running jobs' state); it
  // starts at once when a slot is free. The ticket names it in what comes back.
  std::size_t Enqueue(std::function<JobPtr()> make);
  std::size_t Enqueue(JobPtr job);
  // The user's stop: a running job is told to stop; a queued one ends at once, as stopped.
  void Stop(std::size_t ticket);

  struct Ended {
    std::size_t ticket = 0;
    JobPtr job;  // none for a job that never started
    JobOutcome outcome;
    std::string startFailure;  // why no thread could be had for it
    Clock::time_point startedAt = Clock::now();
  };
  // The jobs that ended since the last call, in the order they ended. Freed slots are filled first, so
  // that they work while the caller reports.
  std::vector<Ended> TakeEnded();
  // Returns when a job has ended (or one is ready to be taken), or at `until`.
  void WaitForEnded(Clock::time_point until);

  struct Running {
    std::size_t ticket;
    JobPtr job;
    Clock::time_point startedAt;
  };
  const std::vector<Running>& RunningJobs() const { return running_; }
  std::size_t QueuedCount() const { return queue_.size(); }
  // Nothing queued, running or waiting to be taken.
  bool Idle() const;

  // Tells every job to end and waits at most `grace` for them. A job still inside a stalled connection is
  // left to the end of the program rather than waited for; no ended job is handed back afterwards.
  void Close(std::chrono::milliseconds grace);

 private:
  struct Shared;
  struct Queued {
    std::size_t ticket;
    std::function<JobPtr()> make;
  };
  void Fill();

  std::shared_ptr<Shared> shared_;  // also held by the jobs, which may outlive the runner when abandoned
  std::size_t maxJobs_;
  std::size_t nextTicket_ = 0;
  std::deque<Queued> queue_;
  std::vector<Running> running_;
  std::vector<Ended> ready_;  // ended without a thread of their own, to be handed back
  bool closed_ = false;
};
