#pragma once
// A job's stop request: a flag its transfers poll, and a wait that the request cuts short.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

class StopSignal {
 public:
  void Raise() {
    {
      std::lock_guard lock(mutex_);
      raised_.store(true);
    }
    signal_.notify_all();
  }
  bool Raised() const { return raised_.load(); }
  // Waits until the time has passed or the stop is requested; false in the second case.
  bool Wait(std::chrono::steady_clock::duration time) {
    std::unique_lock lock(mutex_);
    return !signal_.wait_for(lock, time, [this] { return raised_.load(); });
  }

 private:
  std::atomic<bool> raised_{false};
  std::mutex mutex_;
  std::condition_variable signal_;
};
