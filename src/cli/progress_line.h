#pragma once
// The terminal progress display of zelvo-get: one line per job on standard error.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/download_item.h"

// "name  [#####.....]  45%  12.3 MB of 27.0 MB  3.2 MB/s  0:05 left"; unknown totals show size and speed only.
std::string FormatProgressLine(const std::string& name, std::int64_t received, std::int64_t total, bool parsing,
                               double seconds);
std::string FormatBytes(std::int64_t bytes);

class ProgressDisplay {
 public:
  struct Row {
    std::string name;
    const TDownloadItem* item;
    std::chrono::steady_clock::time_point startedAt;
  };
  ProgressDisplay(bool enabled, bool terminal) : enabled_(enabled), terminal_(terminal) {}
  // Redraws the running jobs in place (on a terminal only, at most five times a second).
  void Draw(const std::vector<Row>& rows);
  // Removes the drawn lines so that a message can be printed.
  void Clear();
  // The final line of a job.
  void Finished(const std::string& name, const TDownloadItem& item, bool whole,
                std::chrono::steady_clock::time_point startedAt);

 private:
  bool enabled_;
  bool terminal_;
  int drawnLines_ = 0;
  std::chrono::steady_clock::time_point lastDraw_{};
};
