#pragma once
// One HTTP GET into a file, as a function from a request to a result. It is tried again after a passing
// failure and continued by range where an interrupted transfer left part of the file. A stream is written
// to its partial file (PartialPath) and takes its own name only once whole; a large one may come in byte
// ranges over several connections. Its reads are reported through a sink, in reads of at most 1024 bytes;
// everything else is in the result.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/error_codes.h"
#include "engine/media_answer.h"

class RateLimiter;
class StopSignal;
class WebSession;

struct TransferRequest {
  std::string address;
  std::string target;   // the file the answer is written to; ".html" marks a page
  std::string referer;  // sent when not empty
  // A page request whose answer may be the video itself: a media answer is written to the stream target
  // (with the extension of its type) instead, and a playlist is left for the playlist downloader.
  bool detectMedia = false;
  // A stream request of unknown type: the answer's Content-Type or first bytes name it, and a playlist
  // answer is left for the playlist downloader.
  bool decideType = false;
  std::optional<int> addressType;  // the type the address's extension names, which comes first
  std::string streamTarget;        // the job's video file, to which a media answer goes
  std::int64_t pageLimit = 0;      // a page answer longer than this is broken off and dropped
  bool continuePartial = false;    // the first try continues what an earlier transfer left
  int retries = 0;                 // further tries after a passing failure
  // Connections a large stream may be fetched over at once, in byte ranges, when its server serves them.
  int connections = 1;
  RateLimiter* limiter = nullptr;  // holds the reads to a rate when set
  StopSignal* stop = nullptr;      // ends the reads, and the wait before a further try
  // The job's cookies, browser name and trust; none: a browser's name only.
  const WebSession* session = nullptr;
};

// What the transfer reports while it runs, in this order: Length once an answer is taken, then Progress.
class TransferSink {
 public:
  virtual ~TransferSink() = default;
  // Each try begins; page tells whether its target is a page.
  virtual void Begin(bool page) = 0;
  // The answer to a page request is the video: its type when known, and the file it goes to.
  virtual void Media(std::optional<int> type, const std::string& target, bool pageRequest) = 0;
  // The answer was taken: its whole length (0 when unknown), and the bytes already there when the rest of
  // a file is appended (0 otherwise).
  virtual void Length(std::int64_t total, std::int64_t have) = 0;
  // The running count; announce false stores it without an event.
  virtual void Progress(std::int64_t received, bool announce) = 0;
  // Before the wait for a further try: which try comes (1 for the first) of how many.
  virtual void Retrying(int retry, int retries) = 0;
  // A stream's file is about to be opened: the path to open instead, such as a free name beside a file
  // already there (a further try must be given the same). disposition is the answer's Content-Disposition.
  virtual std::string NewStreamFile(const std::string& target, const std::string& disposition) {
    (void)disposition;
    return target;
  }
};

struct TransferResult {
  EngineError error = kErrNone;  // kErrCannotOpen, kErrTransferFailed, kErrCannotWrite or kErrFileBusy
  int systemError = 0;           // a write that failed: the system's reason (errno)
  std::string detail;            // a failed request: the server's status, or libcurl's own reason
  AnswerKind answer = AnswerKind::Page;
  std::string finalAddress;  // after redirects
  std::string contentType;
  std::string target;  // where the body went
  std::int64_t bytes = 0;
  bool tooLarge = false;   // a page over the limit was broken off and dropped
  bool finished = false;   // an answer was taken and written: the finish event is due (after the error)
  bool complete = false;   // its data ended: the target is whole
  bool abandoned = false;  // stopped while waiting for a further try: nothing more is to be said
};

TransferResult PerformTransfer(const TransferRequest& request, TransferSink& sink);

// The kinds of file the list can play and convert once they are whole.
bool IsPlayableTarget(const std::string& target);
bool IsHtmlTarget(const std::string& target);
// The file a target is written to until it is whole: "NAME.EXT.part" for a stream; a page, and a target
// that is not a regular file (a device, a pipe), are written as themselves.
std::string PartialPath(const std::string& target);
