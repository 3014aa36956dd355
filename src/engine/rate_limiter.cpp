#include "engine/rate_limiter.h"

#include <algorithm>

namespace {
// The bucket holds a twentieth of a second's bytes; a wait is made only once the debt reaches five
// thousandths of a second, so the reads are not paused one by one.
constexpr double kBucketSeconds = 0.05;
constexpr double kLeastWaitSeconds = 0.005;
}  // namespace

RateLimiter::RateLimiter(std::int64_t bytesPerSecond)
    : rate_(std::max<std::int64_t>(bytesPerSecond, 1)),
      tokens_(0),
      capacity_(std::max(static_cast<double>(rate_) * kBucketSeconds, 1024.0)),
      filled_(Clock::now()) {}

bool RateLimiter::Take(std::int64_t bytes, const Wait& wait) {
  const Clock::time_point now = Clock::now();
  const double elapsed = std::chrono::duration<double>(now - filled_).count();
  tokens_ = std::min(capacity_, tokens_ + elapsed * static_cast<double>(rate_));
  filled_ = now;
  tokens_ -= static_cast<double>(bytes);
  if (tokens_ >= -static_cast<double>(rate_) * kLeastWaitSeconds) return true;
  // The debt is paid by waiting; the bucket then refills from the moment the wait ends.
  const auto debt = std::chrono::duration<double>(-tokens_ / static_cast<double>(rate_));
  if (!wait(std::chrono::duration_cast<Clock::duration>(debt))) return false;
  const Clock::time_point after = Clock::now();
  tokens_ = std::min(capacity_,
                     tokens_ + std::chrono::duration<double>(after - filled_).count() * static_cast<double>(rate_));
  filled_ = after;
  return true;
}
