#pragma once
// Fetches the pieces of a stream (segments, init sections, keys) into local files, several at once over
// libcurl's multi interface on the calling thread. Each piece that fails for a passing reason is tried again
// on its own; the first piece that cannot be had ends the whole.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class WebSession;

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

// The local files are left for the caller to remove, whatever the end.
SegmentResult FetchSegments(const SegmentFetch& fetch);
