// The speed beside the gauge: a moving average of timed byte counts, the time left and their texts.
#include "downloads/speed_meter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

// One call of Add: a time on the meter's clock and the bytes received in total up to then, not
// since the last reading.
struct Reading {
  double seconds;
  std::int64_t received;
};

// The speed is the growth in bytes over the time between the oldest reading still counted and the
// newest. In the window case the jump to 1000000 would give 1000500 / 6 = 166750 B/s if the first
// reading still counted; from second 1 on it is 500 / 5 = 100.
TEST(SpeedMeter, AverageOverTheLastSeconds) {
  const struct Case {
    const char* what;
    std::vector<Reading> readings;
    std::optional<double> speed;  // bytes per second
    std::int64_t total;
    // What is still to come divided by the speed, rounded up: (10000 - 3000) / 3000 = 2.33 gives
    // 3. It is empty when the speed is unknown or 0, or when the total is 0.
    std::optional<std::int64_t> left;
  } cases[] = {
      {"no readings", {}, std::nullopt, 1000, std::nullopt},
      {"one reading", {{1.0, 500}}, std::nullopt, 1000, std::nullopt},
      {"too short a span", {{1.0, 0}, {1.2, 5000}}, std::nullopt, 10000, std::nullopt},
      {"steady 1000 B/s", {{0, 0}, {1, 1000}, {2, 2000}, {3, 3000}}, 1000.0, 10000, 7},
      {"time left rounds up", {{0, 0}, {1, 3000}}, 3000.0, 10000, 3},
      {"an unknown total has no time left", {{0, 0}, {1, 3000}}, 3000.0, 0, std::nullopt},
      // a fast start is forgotten once it is more than the window behind
      {"only the last seconds count",
       {{0, 0}, {1, 1000000}, {2, 1000100}, {3, 1000200}, {4, 1000300}, {5, 1000400}, {6, 1000500}},
       100.0,
       1001500,
       10},
      {"a stall brings the speed down", {{0, 0}, {1, 4000}, {2, 4000}, {3, 4000}, {4, 4000}}, 1000.0, 8000, 4},
      {"stalled for the whole window", {{0, 0}, {1, 4000}, {6, 4000}, {7, 4000}}, 0.0, 8000, std::nullopt},
      // a transfer that began again from 0 starts the average over
      {"a count going back starts over", {{0, 0}, {1, 9000}, {2, 100}, {2.2, 200}}, std::nullopt, 1000, std::nullopt},
      {"a reading back in time is ignored", {{0, 0}, {2, 2000}, {1, 50000}, {4, 4000}}, 1000.0, 5000, 1},
      {"all received", {{0, 0}, {1, 1000}}, 1000.0, 1000, 0},
  };
  for (const Case& c : cases) {
    // A new meter for each case, as readings left from the case before would enter the average.
    TSpeedMeter meter;
    for (const Reading& r : c.readings) meter.Add(r.seconds, r.received);
    const std::optional<double> speed = meter.BytesPerSecond();
    // A mismatch here ends the test, so below c.speed is sure to hold a value whenever speed does.
    ASSERT_EQ(speed.has_value(), c.speed.has_value()) << c.what;
    if (speed) {
      EXPECT_NEAR(*speed, *c.speed, 1e-6) << c.what;
    }
    EXPECT_EQ(meter.SecondsLeft(c.total), c.left) << c.what;
  }
}

TEST(SpeedMeter, Texts) {
  // Units are steps of 1024. B and KB are shown whole, MB with one decimal even when it is 0.
  const struct {
    double speed;
    const char* text;
  } speeds[] = {{0, "0 B/s"},
                {512, "512 B/s"},
                {1024, "1 KB/s"},
                {820 * 1024.0, "820 KB/s"},
                {1.44 * 1024 * 1024, "1.4 MB/s"},
                {30.0 * 1024 * 1024, "30.0 MB/s"}};
  for (const auto& s : speeds) EXPECT_EQ(SpeedText(s.speed), s.text) << s.speed;

  // At most two units appear, and a smaller unit that is 0 is left out: 185 = 3 * 60 + 5 shows
  // both, 3600 only the hour.
  const struct {
    std::int64_t seconds;
    const char* text;
  } lefts[] = {{0, "0 s left"},         {12, "12 s left"},  {60, "1 min left"},
               {185, "3 min 5 s left"}, {3600, "1 h left"}, {7800, "2 h 10 min left"}};
  for (const auto& l : lefts) EXPECT_EQ(TimeLeftText(l.seconds), l.text) << l.seconds;

  const std::int64_t MB = 1024 * 1024;
  const struct {
    // A known total picks the unit for both numbers, so half a MB of 3 GB reads 0.0. With a total
    // of 0 the received count stands alone and picks its own unit.
    std::int64_t received, total;
    const char* text;
  } counts[] = {{3355443, 10 * MB, "3.2 of 10.0 MB"},
                {0, 0, "0 KB"},
                {512 * 1024, 0, "512 KB"},
                {100 * 1024, 900 * 1024, "100 of 900 KB"},
                {MB / 2, 3 * 1024 * MB, "0.0 of 3.0 GB"},
                {5 * MB, 0, "5.0 MB"}};
  for (const auto& c : counts) EXPECT_EQ(ReceivedText(c.received, c.total), c.text) << c.received;

  TSpeedMeter meter;
  // Without a speed the line is the count alone, with no separators left over.
  EXPECT_EQ(TransferLine(meter, 0, 10 * MB), "0.0 of 10.0 MB");
  meter.Add(0, 0);
  meter.Add(2, 3 * MB);
  // 3 MB in 2 s is 1.5 MB/s, and the other 7 MB take 4.67 s, shown as 5.
  EXPECT_EQ(TransferLine(meter, 3 * MB, 10 * MB), "1.5 MB/s \u00b7 5 s left \u00b7 3.0 of 10.0 MB");
  EXPECT_EQ(TransferLine(meter, 3 * MB, 0), "1.5 MB/s \u00b7 3.0 MB");
}

}  // namespace
