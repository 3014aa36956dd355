#include "cli/progress_line.h"

#include <cstdio>

std::string FormatBytes(std::int64_t bytes) {
  char buf[32];
  double b = static_cast<double>(bytes);
  if (bytes < 1024) std::snprintf(buf, sizeof buf, "%lld B", static_cast<long long>(bytes));
  else if (b < 1024.0 * 1024) std::snprintf(buf, sizeof buf, "%.1f KB", b / 1024);
  else if (b < 1024.0 * 1024 * 1024) std::snprintf(buf, sizeof buf, "%.1f MB", b / 1024 / 1024);
  else std::snprintf(buf, sizeof buf, "%.2f GB", b / 1024 / 1024 / 1024);
  return buf;
}

std::string FormatProgressLine(const std::string& name, std::int64_t received, std::int64_t total, bool parsing,
                               double seconds) {
  std::string line = name.size() > 24 ? name.substr(0, 23) + "~" : name;
  line.resize(24, ' ');
  if (parsing) return line + "  reading the page... " + FormatBytes(received);
  double speed = seconds > 0 ? static_cast<double>(received) / seconds : 0;
  constexpr int kWidth = 20;
  char buf[128];
  if (total > 0) {
    int percent = static_cast<int>(received * 100 / total);
    if (percent > 100) percent = 100;
    int filled = percent * kWidth / 100;
    line += "  [" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "]";
    std::snprintf(buf, sizeof buf, " %3d%%  ", percent);
    line += buf + FormatBytes(received) + " of " + FormatBytes(total);
  } else {
    line += "  [" + std::string(kWidth, '?') + "]  " + FormatBytes(received);
  }
  line += "  " + FormatBytes(static_cast<std::int64_t>(speed)) + "/s";
  if (total > 0 && speed > 0 && received < total) {
    auto left = static_cast<long long>(static_cast<double>(total - received) / speed);
    std::snprintf(buf, sizeof buf, "  %lld:%02lld left", left / 60, left % 60);
    line += buf;
  }
  return line;
}

void ProgressDisplay::Draw(const std::vector<Row>& rows) {
  if (!enabled_ || !terminal_) return;
  auto now = std::chrono::steady_clock::now();
  if (now - lastDraw_ < std::chrono::milliseconds(200)) return;
  lastDraw_ = now;
  Clear();
  for (const Row& r : rows) {
    double seconds = std::chrono::duration<double>(now - r.startedAt).count();
    std::string line = FormatProgressLine(r.name, r.item->Downloaded.load(), r.item->TotalSize.load(),
                                          r.item->Parsing.load() != 0, seconds);
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  drawnLines_ = static_cast<int>(rows.size());
  std::fflush(stderr);
}

void ProgressDisplay::Clear() {
  if (!terminal_ || drawnLines_ == 0) return;
  for (int i = 0; i < drawnLines_; ++i) std::fputs("\033[A\033[2K", stderr);
  drawnLines_ = 0;
  lastDraw_ = {};
}

void ProgressDisplay::Finished(const std::string& name, const TDownloadItem& item, bool whole,
                               std::chrono::steady_clock::time_point startedAt) {
  if (!enabled_ || !whole) return;
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count();
  std::string line = FormatProgressLine(name, item.Downloaded.load(), item.TotalSize.load(), false, seconds);
  std::fprintf(stderr, "%s  done\n", line.c_str());
}
