/*
 * Keeps a short queue of time and byte-count readings and works out a transfer's speed and time
 * left from the oldest and newest of them. The text functions keep no state of their own;
 * TransferLine asks the meter for its numbers and joins the worded results. SecondsLeft counts
 * from the last reading added, not from the received count TransferLine is given, so a reading
 * should go in before the line is made.
 */
#include "downloads/speed_meter.h"

#include <QCoreApplication>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

void TSpeedMeter::Add(double seconds, std::int64_t received) {
  if (!samples_.empty()) {
    // Equal times pass, so two readings can span zero seconds; the least span in BytesPerSecond
    // keeps that out of the division.
    if (seconds < samples_.back().seconds) return;
    if (received < samples_.back().received) samples_.clear();
  }
  // When 5 s joins readings at 0, 1, 2, 3 and 4 s, the loop drops 0, since 1 <= 5 - 4, and keeps
  // 1.
  samples_.push_back({seconds, received});
  // One reading older than the window stays, so the window is always spanned whole.
  while (samples_.size() > 2 && samples_[1].seconds <= seconds - kWindowSeconds) samples_.pop_front();
}

std::optional<double> TSpeedMeter::BytesPerSecond() const {
  if (samples_.size() < 2) return std::nullopt;
  const Sample& first = samples_.front();
  const Sample& last = samples_.back();
  const double span = last.seconds - first.seconds;
  if (span < kLeastSpanSeconds) return std::nullopt;
  return static_cast<double>(last.received - first.received) / span;
}

std::optional<std::int64_t> TSpeedMeter::SecondsLeft(std::int64_t total) const {
  const std::optional<double> speed = BytesPerSecond();
  if (!speed || *speed <= 0 || total <= 0 || samples_.empty()) return std::nullopt;
  const std::int64_t left = total - samples_.back().received;
  // A count at or past the total gives 0 rather than none, so the line still shows a time.
  if (left <= 0) return 0;
  return static_cast<std::int64_t>(std::ceil(static_cast<double>(left) / *speed));
}

namespace {

constexpr double kKB = 1024.0;
constexpr double kMB = 1024.0 * 1024.0;
constexpr double kGB = 1024.0 * 1024.0 * 1024.0;

// Printed under the C numbers the program runs with (the player library needs them), then given the user's
// decimal point, as the list's size columns have it.
std::string Printed(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  const QString point = QLocale().decimalPoint();
  if (point == QStringLiteral(".")) return text;
  return QString::fromLatin1(text).replace(QLatin1Char('.'), point).toStdString();
}

}  // namespace

std::string SpeedText(double bytesPerSecond) {
  if (bytesPerSecond < kKB) return Printed("%.0f B/s", std::max(bytesPerSecond, 0.0));
  if (bytesPerSecond < kMB) return Printed("%.0f KB/s", bytesPerSecond / kKB);
  return Printed("%.1f MB/s", bytesPerSecond / kMB);
}

std::string TimeLeftText(std::int64_t seconds) {
  std::string time;
  if (seconds < 60) {
    time = std::to_string(std::max<std::int64_t>(seconds, 0)) + " s";
  } else if (seconds < 3600) {
    const std::int64_t s = seconds % 60;
    time = std::to_string(seconds / 60) + " min" + (s ? " " + std::to_string(s) + " s" : "");
  } else {
    // 7800 s is 130 minutes, and 130 % 60 leaves 10: "2 h 10 min". Seconds beyond the whole minute
    // are dropped.
    const std::int64_t m = seconds / 60 % 60;
    time = std::to_string(seconds / 3600) + " h" + (m ? " " + std::to_string(m) + " min" : "");
  }
  return QCoreApplication::translate("SpeedMeter", "%1 left").arg(QString::fromStdString(time)).toStdString();
}

std::string ReceivedText(std::int64_t received, std::int64_t total) {
  // The larger count picks one unit for both numbers: 512 KB of 10 MB reads "0.5 of 10.0 MB".
  const double scale = std::max(received, total);
  const auto [unit, name] = scale >= kGB   ? std::pair{kGB, " GB"}
                            : scale >= kMB ? std::pair{kMB, " MB"}
                                           : std::pair{kKB, " KB"};
  const char* format = unit == kKB ? "%.0f" : "%.1f";
  std::string text = Printed(format, static_cast<double>(std::max<std::int64_t>(received, 0)) / unit);
  if (total > 0)
    text = QCoreApplication::translate("SpeedMeter", "%1 of %2")
               .arg(QString::fromStdString(text),
                    QString::fromStdString(Printed(format, static_cast<double>(total) / unit)))
               .toStdString();
  return text + name;
}

std::string TransferLine(const TSpeedMeter& meter, std::int64_t received, std::int64_t total) {
  std::string line;
  const auto add = [&line](const std::string& part) {
    if (!line.empty()) line += " \u00b7 ";
    line += part;
  };
  if (const std::optional<double> speed = meter.BytesPerSecond()) add(SpeedText(*speed));
  if (const std::optional<std::int64_t> left = meter.SecondsLeft(total)) add(TimeLeftText(*left));
  // Added whatever the meter knows, so the line is never empty.
  add(ReceivedText(received, total));
  return line;
}
