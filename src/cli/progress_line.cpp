#include "cli/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "cli/terminal_text.h"

namespace {

constexpr int kNameWidth = 24;
constexpr int kMinNameWidth = 10;
constexpr int kBarWidth = 20;
constexpr int kMinBarWidth = 5;
constexpr std::size_t kBytesWidth = 8;  // "999.9 MB"

std::atomic<bool> gSizeChanged{false};

void OnSizeChange(int) { gSizeChanged.store(true); }

// The name in exactly `width` columns: cut with a "~" (never inside a UTF-8 sequence) or padded.
std::string FitName(const std::string& name, int width) {
  auto w = static_cast<std::size_t>(width);
  if (name.size() <= w) return name + std::string(w - name.size(), ' ');
  std::size_t keep = w - 1;
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  std::string out = name.substr(0, keep) + "~";
  return out + std::string(w - std::min(w, out.size()), ' ');
}

}  // namespace

std::string FormatBytes(std::int64_t bytes) {
  char buf[32];
  double b = static_cast<double>(bytes);
  if (bytes < 1024)
    std::snprintf(buf, sizeof buf, "%lld B", static_cast<long long>(bytes));
  else if (b < 1024.0 * 1024)
    std::snprintf(buf, sizeof buf, "%.1f KB", b / 1024);
  else if (b < 1024.0 * 1024 * 1024)
    std::snprintf(buf, sizeof buf, "%.1f MB", b / 1024 / 1024);
  else
    std::snprintf(buf, sizeof buf, "%.2f GB", b / 1024 / 1024 / 1024);
  return buf;
}

std::string FormatProgressLine(const std::string& rawName, std::int64_t received, std::int64_t total, bool parsing,
                               double speed, int width) {
  const std::string name = Printable(rawName);
  const int limit = width > 0 ? width - 1 : 0;  // the last column stays free: writing it may wrap the line
  char buf[64];

  // On a terminal every figure keeps one width, so that the columns and the chosen layout stay put.
  auto field = [&](std::string text, std::size_t w) {
    return limit > 0 && text.size() < w ? std::string(w - text.size(), ' ') + text : text;
  };
  auto bytes = [&](std::int64_t n) { return field(FormatBytes(n), kBytesWidth); };
  std::string tail;  // everything after the name, for one choice of parts
  auto build = [&](int bar, bool showLeft, bool showSpeed, bool showTotal) {
    if (parsing) return "  reading the page... " + bytes(received);
    bool known = total > 0 && total >= received;
    std::string s;
    if (known) {
      int percent = static_cast<int>(static_cast<long double>(received) * 100 / static_cast<long double>(total));
      if (bar > 0) {
        int filled = static_cast<int>(static_cast<std::int64_t>(percent) * bar / 100);
        s += "  [" + std::string(filled, '#') + std::string(bar - filled, '.') + "]";
      }
      std::snprintf(buf, sizeof buf, " %3d%%  ", percent);
      s += buf + bytes(received);
      if (showTotal) s += " of " + bytes(total);
    } else {
      if (bar > 0) s += "  [" + std::string(bar, '?') + "]";
      s += "  " + bytes(received);
    }
    // On a terminal a figure not known yet keeps its place blank, so the layout does not jump once it is.
    if (speed >= 0 && showSpeed)
      s += "  " + bytes(static_cast<std::int64_t>(speed)) + "/s";
    else if (limit > 0 && showSpeed)
      s += std::string(2 + kBytesWidth + 2, ' ');
    if (known && speed > 0 && received < total && showLeft) {
      auto left = static_cast<long long>(static_cast<double>(total - received) / speed);
      std::snprintf(buf, sizeof buf, "%lld:%02lld", left / 60, left % 60);
      s += "  " + field(buf, 5) + " left";
    } else if (limit > 0 && known && showLeft) {
      s += std::string(2 + 5 + 5, ' ');
    }
    return s;
  };
  if (limit == 0) return FitName(name, kNameWidth) + build(kBarWidth, true, true, true);

  auto room = [&](const std::string& t) { return limit - static_cast<int>(t.size()); };
  // A wide terminal shows the whole name. The name gives way first, then the bar narrows, then parts are
  // left out one by one.
  const int fullName = std::max(kNameWidth, static_cast<int>(name.size()));
  tail = build(kBarWidth, true, true, true);
  if (room(tail) >= kMinNameWidth) return FitName(name, std::min(fullName, room(tail))) + tail;
  int bar = kBarWidth - (kMinNameWidth - room(tail));
  if (bar >= kMinBarWidth) {
    tail = build(bar, true, true, true);
    if (room(tail) >= kMinNameWidth) return FitName(name, kMinNameWidth) + tail;
  }
  // {time left, speed, total}: the total goes first, as the percentage tells most of it.
  const bool steps[][3] = {{true, true, true}, {true, true, false}, {true, false, false}, {false, false, false}};
  for (const auto& s : steps) {
    tail = build(0, s[0], s[1], s[2]);
    if (room(tail) >= kMinNameWidth) return FitName(name, std::min(fullName, room(tail))) + tail;
  }
  std::string line = FitName(name, std::max(1, std::min(kMinNameWidth, limit))) + tail;
  if (static_cast<int>(line.size()) > limit) line.resize(static_cast<std::size_t>(limit));
  return line;
}

std::string FormatFinishedLine(const std::string& name, std::int64_t received, std::int64_t total,
                               double bytesPerSecond, int width) {
  static const std::string kDone = "  done";
  const auto trimmed = [&](int w) {
    std::string line = FormatProgressLine(name, received, total, false, bytesPerSecond, w);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
  };
  std::string line = trimmed(width);
  // A terminal too narrow to have kept room for the time left makes room for "done" instead.
  if (width > 0 && line.size() + kDone.size() >= static_cast<std::size_t>(width))
    line = trimmed(width > static_cast<int>(kDone.size()) ? width - static_cast<int>(kDone.size()) : width);
  return line + kDone;
}

void SpeedMeter::Add(Clock::time_point at, std::int64_t received, bool parsing) {
  if (parsing != parsing_ || (!samples_.empty() && received < samples_.back().second)) samples_.clear();
  parsing_ = parsing;
  samples_.emplace_back(at, received);
  // Keep the newest sample that is at least three seconds old, as the start of the window.
  while (samples_.size() > 2 && at - samples_[1].first >= std::chrono::seconds(3)) samples_.pop_front();
}

double SpeedMeter::BytesPerSecond() const {
  if (samples_.size() < 2) return -1;
  double seconds = std::chrono::duration<double>(samples_.back().first - samples_.front().first).count();
  if (seconds < 1.0) return -1;
  return static_cast<double>(samples_.back().second - samples_.front().second) / seconds;
}

int TerminalColumns(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  if (const char* columns = std::getenv("COLUMNS")) {
    int n = std::atoi(columns);
    if (n > 0) return n;
  }
  return 80;
}

void WatchTerminalSize() {
  struct sigaction sa {};
  sa.sa_handler = OnSizeChange;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGWINCH, &sa, nullptr);
}

ProgressDisplay::ProgressDisplay(bool enabled, int fd) : enabled_(enabled), terminal_(::isatty(fd) != 0), fd_(fd) {
  if (terminal_) width_ = TerminalColumns(fd_);
}

void ProgressDisplay::Write(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

void ProgressDisplay::Draw(const std::vector<Row>& rows) {
  if (!Redraws()) return;
  auto now = Clock::now();
  if (now < NextDraw()) return;
  lastDraw_ = now;
  if (gSizeChanged.exchange(false)) width_ = TerminalColumns(fd_);
  std::string text;
  for (int i = 0; i < drawnLines_; ++i) text += "\033[A\033[2K";
  for (const Row& r : rows) {
    std::int64_t received = r.item->Downloaded.load();
    bool parsing = r.item->Parsing.load() != 0;
    SpeedMeter& meter = meters_[r.item];
    meter.Add(now, received, parsing);
    text += FormatProgressLine(r.name, received, r.item->TotalSize.load(), parsing, meter.BytesPerSecond(), width_);
    text += '\n';
  }
  drawnLines_ = static_cast<int>(rows.size());
  Write(text);
}

void ProgressDisplay::Clear() {
  if (!terminal_ || drawnLines_ == 0) return;
  std::string text;
  for (int i = 0; i < drawnLines_; ++i) text += "\033[A\033[2K";
  drawnLines_ = 0;
  Write(text);
}

void ProgressDisplay::Finished(const std::string& name, const TDownloadItem& item, bool whole,
                               Clock::time_point startedAt) {
  Forget(&item);
  if (!enabled_ || !whole) return;
  if (terminal_ && gSizeChanged.exchange(false)) width_ = TerminalColumns(fd_);
  double seconds = std::chrono::duration<double>(Clock::now() - startedAt).count();
  std::int64_t received = item.Downloaded.load();
  double speed = seconds > 0 ? static_cast<double>(received) / seconds : -1;
  Write(FormatFinishedLine(name, received, item.TotalSize.load(), speed, width_) + "\n");
}
