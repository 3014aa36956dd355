#pragma once
// A token bucket over a job's reads: each read takes its bytes from the bucket, which fills at the rate,
// so the transfer moves evenly instead of in bursts.
#include <chrono>
#include <cstdint>
#include <functional>

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  // Waits for the given time; false when the wait was cut short (the job was told to stop).
  using Wait = std::function<bool(Clock::duration)>;

  explicit RateLimiter(std::int64_t bytesPerSecond);

  std::int64_t Rate() const { return rate_; }
  // Takes the bytes of one read, first waiting until the bucket holds them. False when the wait was cut
  // short.
  bool Take(std::int64_t bytes, const Wait& wait);

 private:
  std::int64_t rate_;
  double tokens_;
  double capacity_;  // what may gather while the reads pause, so a resumed transfer starts no burst
  Clock::time_point filled_;
};
