#pragma once
// A large file fetched over several connections at once, all driven by one curl multi handle on the job's
// thread: each connection writes its byte range at its offset, a connection that is done takes half of the
// largest range still left, and the side file names the spans that are whole so that every range can be
// continued. Any answer that could splice two versions (a range ignored or misplaced, another version)
// ends it for a fetch from zero over one connection.
#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/resume_note.h"

// A file shorter than this gains nothing from more connections.
inline constexpr std::int64_t kSegmentedLeast = 8LL * 1024 * 1024;
inline constexpr int kMostConnections = 16;
// A range shorter than twice this is not split for a free connection.
inline constexpr std::int64_t kLeastSplit = 512LL * 1024;
// The first connection runs alone this long; more connections join only when at its pace it would still
// need more than kWorthSharing: a fast connection (a near server) gains nothing from more and loses a little.
inline constexpr std::chrono::milliseconds kFirstLook{300};
inline constexpr std::chrono::seconds kWorthSharing{2};

class SegmentedTransfer {
 public:
  struct Hooks {
    // A handle set up for the request; `headers` receives a header list the caller frees with the handle.
    std::function<CURL*(curl_slist*& headers)> newHandle;
    // Before `bytes` of one read are taken: false when the transfer is to stop (the rate limit's wait was
    // cut short, or a stop was asked for).
    std::function<bool(std::int64_t bytes)> take;
    std::function<void(std::int64_t received)> progress;
    // Before a range waits for its further try.
    std::function<void(int retry, int retries)> retrying;
    std::function<std::chrono::milliseconds(int retry, long retryAfter)> retryDelay;
    std::function<bool()> stopRequested;
  };
  enum class End { Running, Whole, Stopped, Failed, FallBack, WriteFailed };

  // `fd` is the open partial file `path` (its side file beside it), `note` names the version with the spans
  // whole so far; the first connection `first` is answering from `from` on, where a missing span begins.
  SegmentedTransfer(CURLM* multi, int fd, std::string path, ResumeNote note, std::string address, int connections,
                    int retries, Hooks hooks, CURL* first, std::int64_t from);
  ~SegmentedTransfer();
  SegmentedTransfer(const SegmentedTransfer&) = delete;
  SegmentedTransfer& operator=(const SegmentedTransfer&) = delete;

  // The first connection's body; false ends that connection (its range is done, or the transfer ends).
  bool TakeFirst(const char* data, std::size_t bytes);
  // A connection of the multi handle ended.
  void Done(CURL* handle, CURLcode rc);
  // Between the multi handle's rounds: starts the connections due, and keeps the side file current.
  void Pump();
  End Ended() const { return end_; }
  // Bytes of the file that are here.
  std::int64_t Received() const { return received_; }
  // The write that failed: the system's reason; the failure that ended the transfer: libcurl's.
  int SystemError() const { return systemError_; }
  const std::string& Detail() const { return detail_; }
  // Connections started so far, the first included.
  int ConnectionsStarted() const { return started_; }

  struct Connection;

 private:
  friend std::size_t OnRangeHeader(char*, std::size_t, std::size_t, void*);
  friend std::size_t OnRangeBody(char*, std::size_t, std::size_t, void*);
  bool Take(Connection& c, const char* data, std::size_t bytes);
  bool CheckAnswer(Connection& c);
  void StartRange(ByteSpan span, int tries);
  // Shares the first connection's range out over the connections that are free.
  void Share(Connection& first);
  void Finish(End end);
  void Close(Connection& c);
  std::vector<ByteSpan> WholeSpans() const;
  void WriteNote();

  CURLM* multi_;
  int fd_;
  std::string path_;
  ResumeNote note_;
  std::string address_;
  int connections_;
  int retries_;
  Hooks hooks_;
  std::vector<std::unique_ptr<Connection>> active_;
  struct Waiting {
    ByteSpan span;
    int tries;
    std::chrono::steady_clock::time_point due;
  };
  std::vector<Waiting> waiting_;  // ranges not started yet, or waiting for a further try
  std::vector<ByteSpan> done_;
  std::int64_t received_ = 0;
  End end_ = End::Running;
  int systemError_ = 0;
  std::string detail_;
  int started_ = 1;
  std::chrono::steady_clock::time_point noted_;
  std::chrono::steady_clock::time_point begun_;
  std::int64_t receivedAtBegin_ = 0;
  bool shared_ = false;  // the first look is over
};
