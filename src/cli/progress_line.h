#pragma once
// The terminal progress display of zelvo-get: one line per job on standard error.
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/download_item.h"

using Clock = std::chrono::steady_clock;

// "name  [#####.....]  45%  12.3 MB of 27.0 MB  3.2 MB/s  0:05 left"; unknown totals (or totals below what
// has come) show size and speed only; an unknown speed (below 0) shows neither speed nor time left.
// A width above 0 is the terminal's: the figures keep fixed widths and the line stays shorter than the
// width, shortening the name first, then the bar, then leaving out the total, the speed and the time left.
std::string FormatProgressLine(const std::string& name, std::int64_t received, std::int64_t total, bool parsing,
                               double bytesPerSecond, int width = 0);
// A job's last line: its progress line with "  done" where the time left stood, so the bar keeps the width it
// had while the job ran; within the width like the progress lines.
std::string FormatFinishedLine(const std::string& name, std::int64_t received, std::int64_t total,
                               double bytesPerSecond, int width = 0);
std::string FormatBytes(std::int64_t bytes);

// The speed of one transfer over its last three seconds.
class SpeedMeter {
 public:
  // A fall of the count or a change of transfer kind is a new transfer, measured afresh.
  void Add(Clock::time_point at, std::int64_t received, bool parsing);
  // Bytes a second, or -1 while less than a second has been seen.
  double BytesPerSecond() const;

 private:
  std::deque<std::pair<Clock::time_point, std::int64_t>> samples_;
  bool parsing_ = false;
};

// The terminal's width in columns: the window size of fd, else COLUMNS, else 80.
int TerminalColumns(int fd);
// Makes a change of the terminal's size known to the display (SIGWINCH).
void WatchTerminalSize();

class ProgressDisplay {
 public:
  struct Row {
    std::string name;
    const TDownloadItem* item;
    Clock::time_point startedAt;
  };
  static constexpr auto kInterval = std::chrono::milliseconds(200);  // five redraws a second at most

  // fd is where the display goes; a terminal there gets redraws in place, fitted to its width.
  ProgressDisplay(bool enabled, int fd);
  bool Redraws() const { return enabled_ && terminal_; }
  // When the next redraw is due.
  Clock::time_point NextDraw() const { return lastDraw_ + kInterval; }
  // Redraws the running jobs in place (on a terminal only, at most five times a second).
  void Draw(const std::vector<Row>& rows);
  // Removes the drawn lines so that a message can be printed.
  void Clear();
  // The final line of a job.
  void Finished(const std::string& name, const TDownloadItem& item, bool whole, Clock::time_point startedAt);
  // A job's transfer state is dropped when the job ends.
  void Forget(const TDownloadItem* item) { meters_.erase(item); }

 private:
  void Write(const std::string& text);

  bool enabled_;
  bool terminal_;
  int fd_;
  int width_ = 0;
  int drawnLines_ = 0;
  Clock::time_point lastDraw_{};
  std::map<const TDownloadItem*, SpeedMeter> meters_;
};
