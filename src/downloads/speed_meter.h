#pragma once
// A download's speed as a moving average over the last few seconds, the time left at that speed, and the
// line the window shows beside the gauge (its words from the catalogue). The caller gives the clock's readings.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

class TSpeedMeter {
 public:
  // How far back the average looks, and how long a span it needs before it says anything.
  static constexpr double kWindowSeconds = 4.0;
  static constexpr double kLeastSpanSeconds = 0.5;

  // The bytes received so far at a moment (seconds on any steady clock). Readings that go back in time are
  // ignored; a count that goes back (the transfer began again) starts the average over.
  void Add(double seconds, std::int64_t received);
  void Reset() { samples_.clear(); }

  // Bytes per second over the window; none until the readings span kLeastSpanSeconds.
  std::optional<double> BytesPerSecond() const;
  // Seconds until `total` at that speed, rounded up; none without a speed above zero or a known total.
  std::optional<std::int64_t> SecondsLeft(std::int64_t total) const;

 private:
  struct Sample {
    double seconds;
    std::int64_t received;
  };
  std::deque<Sample> samples_;
};

// "1.4 MB/s", "820 KB/s", "512 B/s".
std::string SpeedText(double bytesPerSecond);
// "12 s left", "3 min 5 s left", "2 h 10 min left".
std::string TimeLeftText(std::int64_t seconds);
// "3.2 of 10.0 MB" in the total's unit; "3.2 MB" when the total is unknown (0 or less).
std::string ReceivedText(std::int64_t received, std::int64_t total);
// The three together, " · " between them, each left out when unknown: "1.4 MB/s · 12 s left · 3.2 of 10.0 MB".
std::string TransferLine(const TSpeedMeter& meter, std::int64_t received, std::int64_t total);
