#pragma once
// Fetches the pieces of a stream (segments, init sections, keys) into local files, or hands each over whole as
// it completes, several at once over libcurl's multi interface on the calling thread. Each piece that fails
// for a passing reason is tried again on its own; the first piece that cannot be had ends the whole.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/playlist_parse.h"

class RateLimiter;
class WebSession;

// The memory that pieces handed over whole may hold between them, shared by the fetch that fills it and
// whoever takes the pieces and gives it back.
class PieceMemory {
 public:
  explicit PieceMemory(std::int64_t limit) : limit_(limit) {}
  // Takes `bytes` of the allowance; false, taking nothing, when they do not fit.
  bool Reserve(std::int64_t bytes) {
    std::int64_t held = held_.load();
    do {
      if (held + bytes > limit_) return false;
    } while (!held_.compare_exchange_weak(held, held + bytes));
    return true;
  }
  void Release(std::int64_t bytes) { held_.fetch_sub(bytes); }
  // Whether `coming` more bytes would leave half the allowance free: pieces are not coming faster than they
  // are taken.
  bool Roomy(std::int64_t coming) const { return held_.load() + coming < limit_ / 2; }
  std::int64_t Held() const { return held_.load(); }
  // The buffer of a piece that has been taken, kept for a piece to come: it is mapped already, so the next piece
  // is not received page fault by page fault.
  void Recycle(std::string buffer) {
    buffer.clear();
    std::lock_guard lock(spareMutex_);
    if (buffer.capacity() > 0 && spareBytes_ + buffer.capacity() <= static_cast<std::size_t>(limit_ / 2)) {
      spareBytes_ += buffer.capacity();
      spare_.push_back(std::move(buffer));
    }
  }
  // An empty buffer, with room when one was kept.
  std::string Spare() {
    std::lock_guard lock(spareMutex_);
    if (spare_.empty()) return {};
    std::string buffer = std::move(spare_.back());
    spare_.pop_back();
    spareBytes_ -= buffer.capacity();
    return buffer;
  }
  // The taker says while it waits for a piece that has not come: then pieces start however full the memory is.
  void Starve(int change) { starving_.fetch_add(change); }
  bool Starving() const { return starving_.load() > 0; }

 private:
  const std::int64_t limit_;
  std::atomic<std::int64_t> held_{0};
  std::atomic<int> starving_{0};
  std::mutex spareMutex_;
  std::vector<std::string> spare_;
  std::size_t spareBytes_ = 0;
};

// A piece received whole: in memory (its bytes count against the PieceMemory until given back), or, when
// memory was short, in the file at its path.
struct HeldPiece {
  std::string bytes;
  bool inFile = false;
};

struct SegmentFile {
  std::string address;  // on the web
  std::string path;     // the local file it is written to, made anew
  double seconds = 0;   // the media time it holds, for the progress
};

struct SegmentFetch {
  std::vector<SegmentFile> files;
  int connections = 4;                  // pieces fetched at once
  int retries = 0;                      // further tries of a piece after a passing failure
  const WebSession* session = nullptr;  // cookies, browser name and trust of the job
  std::string referer;                  // sent with every request when not empty
  // Bounds the sum of all connections' receiving; none: no bound.
  RateLimiter* limiter = nullptr;
  // When set, a piece is held in memory while `memory` allows (else in the file at its path) and handed over
  // here once complete, from the calling thread; false from it ends the fetch as Failed. While `memory` is
  // not roomy, no piece starts unless the taker starves.
  std::function<bool(std::size_t index, HeldPiece piece)> arrived;
  PieceMemory* memory = nullptr;  // with `arrived`
  // Polled about every 100 ms; true ends the fetch as Stopped.
  std::function<bool()> stopRequested;
  // After each change: pieces done, their media time, and every byte received so far.
  std::function<void(std::size_t done, double seconds, std::int64_t bytes)> progress;
};

enum class SegmentEnd { Complete, Stopped, Failed, Untrusted };

struct SegmentResult {
  SegmentEnd end = SegmentEnd::Failed;
  std::string reason;  // Failed or Untrusted: the server's status or libcurl's words
  std::int64_t bytes = 0;
};

// The local files are left for the caller to remove, whatever the end. Pieces handed over are the caller's.
SegmentResult FetchSegments(const SegmentFetch& fetch);

// A local name for a piece: its kind, its number, and its own extension when that is a plain one.
std::string PieceName(HlsReference::Use use, std::size_t number, const std::string& address);
