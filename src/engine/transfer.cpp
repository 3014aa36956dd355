#include "engine/transfer.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/download_thread.h"
#include "engine/media_answer.h"
#include "engine/rate_limiter.h"
#include "engine/resume_note.h"
#include "engine/scanning.h"
#include "engine/segmented_transfer.h"
#include "engine/stop_signal.h"
#include "engine/transfer_tuning.h"
#include "engine/web_request.h"
#include "engine/web_session.h"

namespace {

constexpr std::size_t kReadSize = 1024;
constexpr long kMaxRedirects = 20;
// The wait before a further try doubles from one second up to this; a server's Retry-After may ask for
// more, up to the second limit.
constexpr int kMaxBackOffSeconds = 30;
constexpr long kMaxRetryAfterSeconds = 300;
// A limited transfer takes small blocks, so that its reads and writes stay even.
constexpr long kLimitedReceiveBlock = 16 * 1024;

std::atomic<std::size_t> gReceiveBlock{256 * 1024};
std::atomic<std::size_t> gWriteBuffer{0};

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

bool IsPassingFailure(CURLcode rc, long status) { return status != 0 ? IsPassingStatus(status) : IsPassingCode(rc); }

// Only a 2xx answer that carries a body is saved; 204 and 205 promise none.
bool IsSavedStatus(long status) { return status >= 200 && status < 300 && status != 204 && status != 205; }

// The target file, written with write(2): either each accepted block at once, or gathered to a buffer.
class TargetFile {
 public:
  ~TargetFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  enum class Opened { Ok, Failed, Busy };
  static constexpr std::int64_t kKeepAll = INT64_MAX;
  // A file written anew, or with `keep` >= 0, the file's first `keep` bytes kept and the rest appended
  // (kKeepAll: every byte kept, for ranges written at their offsets).
  // The file is locked for as long as it is open; one that another download holds is left untouched.
  Opened Create(const std::string& path, std::size_t bufferSize, std::int64_t keep = -1) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) return Opened::Failed;
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      const bool busy = errno == EWOULDBLOCK;
      ::close(fd_);
      fd_ = -1;
      return busy ? Opened::Busy : Opened::Failed;
    }
    const std::int64_t kept = keep < 0 ? 0 : keep;
    // A file that already has the length asked for is not truncated: on ext4 a truncation to nothing makes
    // the close wait for the whole file's blocks to be placed, which costs a fast transfer a third of its time.
    struct stat st {};
    if (keep != kKeepAll && ::fstat(fd_, &st) == 0 && st.st_size == kept) {
      if (::lseek(fd_, kept, SEEK_SET) != kept) return Opened::Failed;
    } else if (keep != kKeepAll && (::ftruncate(fd_, kept) != 0 || ::lseek(fd_, kept, SEEK_SET) != kept)) {
      return Opened::Failed;
    }
    buffer_.reserve(bufferSize);
    bufferSize_ = bufferSize;
    return Opened::Ok;
  }
  bool Write(const char* data, std::size_t count) {
    if (bufferSize_ == 0) return WriteAll(data, count);
    if (buffer_.size() + count > bufferSize_ && !Flush()) return false;
    if (count >= bufferSize_) return WriteAll(data, count);
    buffer_.insert(buffer_.end(), data, data + count);
    return true;
  }
  // The system's reason of the write that failed; 0 when none did.
  int Error() const { return error_; }
  void SetError(int error) { error_ = error; }
  int Fd() const { return fd_; }
  // Writes what is buffered and closes; false when either fails.
  bool Close() {
    if (fd_ < 0) return true;
    bool ok = Flush();
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    return ok;
  }

 private:
  bool Flush() {
    bool ok = WriteAll(buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok;
  }
  bool WriteAll(const char* data, std::size_t count) {
    while (count > 0) {
      ssize_t n = ::write(fd_, data, count);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = n < 0 ? errno : ENOSPC;
        return false;
      }
      data += n;
      count -= static_cast<std::size_t>(n);
    }
    return true;
  }

  int fd_ = -1;
  int error_ = 0;
  std::size_t bufferSize_ = 0;
  std::vector<char> buffer_;
};

// The state of one try, shared with libcurl's callbacks.
struct Transfer {
  const TransferRequest* request = nullptr;
  TransferSink* sink = nullptr;
  std::string target;  // the file the answer is for; a stream is written to its partial file until whole
  std::string path;    // the file being written
  CURL* curl = nullptr;
  CURLM* multi = nullptr;
  const SegmentedTransfer::Hooks* hooks = nullptr;
  int connections = 1;
  std::unique_ptr<SegmentedTransfer> fetch;  // the answer is fetched in ranges over several connections

  bool opened = false;       // the final answer is in and accepted; the target exists
  bool httpError = false;    // the final answer is not one to save
  bool stopped = false;      // left through a stop request
  bool writeFailed = false;  // the target could not be created or written
  bool busy = false;         // another download holds the target
  bool lengthKnown = false;
  std::int64_t received = 0;
  TargetFile file;

  AnswerKind kind = AnswerKind::Page;  // what the answer turned out to be
  bool sniffing = false;               // the first bytes will tell what the answer is
  std::string firstBytes;              // held while sniffing
  bool tooLarge = false;               // a page over the limit was broken off

  std::int64_t resumeFrom = 0;    // the bytes already in the target that the request asked to follow
  std::int64_t have = 0;          // the bytes already there: resumeFrom, or the spans of a ranged file
  ResumeNote note;                // what version they belong to
  bool appending = false;         // the answer is the rest of the file: the target keeps its bytes
  std::int64_t wholeLength = -1;  // a 206's whole length
  bool askAgainFromZero = false;  // the range could not be used; the whole file is to be asked for
  bool alreadyWhole = false;      // a 416: the bytes already there are the whole file
  // Continuing a file that has no partial file beside it: it may be whole, and is never written to. Only an
  // answer of its own length says so; any other is written to the partial file, which takes its place
  // once whole.
  bool guardWhole = false;
  bool renamed = false;          // the sink chose another file than the one asked for
  std::string guarded;           // the file kept whole
  std::int64_t guardLength = 0;  // its length
  RateLimiter::Wait limitWait;
  char errorText[CURL_ERROR_SIZE] = {};  // libcurl's own words for a failure

  bool StopRequested() const { return request->stop && request->stop->Raised(); }
  // The request asks for what follows the bytes already there.
  bool Continuing() const { return resumeFrom > 0 || have > 0; }

  long Status() const {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }

  // Takes the answer whose headers are complete: opens the target for a 2xx with a body only.
  bool Open() {
    const long status = Status();
    if (Continuing() && (status == 416 || status == 206)) return OpenRange(status);
    if (!IsSavedStatus(status)) {
      httpError = true;
      return false;
    }
    opened = true;
    if (request->detectMedia || request->decideType) {
      const char* type = nullptr;
      curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
      AnswerClass answer = ClassifyContentType(type ? type : "");
      if (answer.Kind == AnswerKind::Playlist) {
        kind = AnswerKind::Playlist;
        return false;
      }
      bool typeUnknown = !answer.VideoType && !request->addressType;
      if (answer.Kind == AnswerKind::Undecided || (answer.Kind == AnswerKind::Media && typeUnknown)) {
        sniffing = true;
        if (answer.Kind == AnswerKind::Media) kind = AnswerKind::Media;
        return true;
      }
      Decide(answer);
    }
    return Start();
  }

  // Takes what the answer is: a media answer goes to the stream target, with its type's extension.
  void Decide(const AnswerClass& answer) {
    if (answer.Kind == AnswerKind::Media) kind = AnswerKind::Media;
    if (kind != AnswerKind::Media) return;
    // The address's own extension names the type before the answer does.
    const std::optional<int> type = request->addressType ? request->addressType : answer.VideoType;
    target = type ? ChangeFileExt(request->streamTarget, VideoTypeExtension(*type)) : request->streamTarget;
    sink->Media(type, target, request->detectMedia);
  }

  // The first bytes are in (or the answer ended): decides, opens the target and writes them.
  bool EndSniffing() {
    sniffing = false;
    AnswerClass answer = SniffFirstBytes(firstBytes);
    if (answer.Kind == AnswerKind::Playlist) {
      kind = AnswerKind::Playlist;
      return false;
    }
    if (kind == AnswerKind::Media && answer.Kind == AnswerKind::Page) answer.Kind = AnswerKind::Media;
    Decide(answer);
    if (!Start()) return false;
    std::string held = std::move(firstBytes);
    return Take(held.data(), held.size());
  }

  // The answer to a request that asked for the rest of the file. Only a 206 that starts where the bytes
  // there end is appended; a 416 says the file is whole when the length it names is theirs.
  bool OpenRange(long status) {
    const std::optional<ContentRange> range = ParseContentRange(HeaderValue(curl, "Content-Range"));
    if (status == 416) {
      const std::int64_t whole = range && range->length >= 0 ? range->length : note.length;
      (whole == resumeFrom ? alreadyWhole : askAgainFromZero) = true;
      return false;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // Only the rest of the version whose first bytes are here, as long as it says it is: a file kept whole
    // takes no rest at all, and a range that contradicts itself or the side file is none.
    const bool fits = range && range->first == resumeFrom && !guardWhole &&
                      (length < 0 || range->length < 0 || range->length == resumeFrom + length) &&
                      (note.length < 0 || range->length < 0 || range->length == note.length);
    if (!fits) {
      askAgainFromZero = true;
      return false;
    }
    opened = true;
    appending = true;
    wholeLength = range->length;
    // The version asked for is the one that was saved as the video before.
    if (request->detectMedia) Decide({AnswerKind::Media, std::nullopt});
    return Start();
  }

  // Creates the target (or opens it to append the rest) and announces the length.
  bool Start() {
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (guardWhole && target == guarded && length == guardLength) {
      alreadyWhole = true;
      return false;
    }
    if (!guardWhole && !IsHtmlTarget(target)) {
      const std::string chosen = sink->NewStreamFile(target, HeaderValue(curl, "Content-Disposition"));
      renamed = chosen != target;
      target = chosen;
    }
    path = PartialPath(target);
    const bool ranged = appending && note.whole.has_value();
    switch (file.Create(path, gWriteBuffer.load(), ranged ? TargetFile::kKeepAll : appending ? resumeFrom : -1)) {
      case TargetFile::Opened::Ok:
        break;
      case TargetFile::Opened::Busy:
        busy = true;
        return false;
      case TargetFile::Opened::Failed:
        writeFailed = true;
        return false;
    }
    std::int64_t whole = length;
    if (appending) {
      whole = wholeLength >= 0 ? wholeLength : length >= 0 ? resumeFrom + length : -1;
      received = have;  // progress goes on from the bytes already there
    }
    lengthKnown = whole >= 0;
    if (!IsHtmlTarget(target)) KeepResumeNote(whole);
    sink->Length(lengthKnown ? whole : 0, appending ? have : 0);
    if (!IsHtmlTarget(target) && whole > 0 && (ranged || InRanges(whole))) {
      // The side file names the spans from here on; a file continued in order has its first bytes.
      ResumeNote spans = note;
      if (!spans.whole) spans.whole = std::vector<ByteSpan>{};
      if (appending && spans.whole->empty()) spans.whole->push_back({0, resumeFrom});
      spans.length = whole;
      char* at = nullptr;
      curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &at);
      fetch =
          std::make_unique<SegmentedTransfer>(multi, file.Fd(), path, std::move(spans), at ? at : request->address,
                                              connections, request->retries, *hooks, curl, appending ? resumeFrom : 0);
    }
    return true;
  }

  // Whether the answer may be shared out over several connections: its length is large enough, ranges
  // are served (it is one, or says so), it comes as stored, and a validator names its version.
  bool InRanges(std::int64_t whole) const {
    if (connections <= 1 || whole < kSegmentedLeast || !hooks) return false;
    const std::string encoding = HeaderValue(curl, "Content-Encoding");
    if (!encoding.empty() && !SameTextAscii(encoding, "identity")) return false;
    if (!appending && !SameTextAscii(HeaderValue(curl, "Accept-Ranges"), "bytes")) return false;
    return !note.Validator().empty();
  }

  // A stream's side file names the version being written, so that a later try may ask for the rest.
  void KeepResumeNote(std::int64_t whole) {
    if (appending) return;  // the same version as before
    ResumeNote fresh;
    fresh.address = request->address;
    fresh.etag = HeaderValue(curl, "ETag");
    fresh.lastModified = HeaderValue(curl, "Last-Modified");
    fresh.length = whole;
    note = fresh;
    if (fresh.Validator().empty())
      RemoveResumeNote(path);  // nothing could tell a later answer's version apart
    else
      WriteResumeNote(path, fresh);
  }

  // A block from libcurl, taken as reads of at most 1024 bytes; only the reads taken are written.
  bool Take(const char* data, std::size_t bytes) {
    if (fetch) return fetch->TakeFirst(data, bytes);
    std::size_t taken = 0;
    while (taken < bytes) {
      if (StopRequested()) {
        stopped = true;
        break;
      }
      std::size_t count = std::min(kReadSize, bytes - taken);
      if (request->limiter && !request->limiter->Take(static_cast<std::int64_t>(count), limitWait)) {
        stopped = true;
        break;
      }
      taken += count;
      received += static_cast<std::int64_t>(count);
      if (request->pageLimit > 0 && kind == AnswerKind::Page && received > request->pageLimit) {
        tooLarge = true;
        break;
      }
      sink->Progress(received, true);
    }
    if (taken > 0 && !file.Write(data, taken)) writeFailed = true;
    return !stopped && !writeFailed && !tooLarge;
  }

  bool CloseTarget() {
    if (file.Close()) return true;
    writeFailed = true;
    return false;
  }
};

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::size_t bytes = size * count;
  bool endOfHeaders = bytes <= 2 && (bytes == 0 || data[0] == '\r' || data[0] == '\n');
  if (t.opened || !endOfHeaders) return bytes;
  // libcurl itself decides whether a 3xx is followed; its body, if any, is never ours.
  long status = t.Status();
  if (status < 200 || (status >= 300 && status < 400 && status != 304)) return bytes;
  return t.Open() ? bytes : 0;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::size_t bytes = size * count;
  if (!t.opened && !t.Open()) return 0;  // the body of an answer that was not followed
  std::size_t at = 0;
  if (t.sniffing) {
    at = std::min(bytes, kSniffBytes - t.firstBytes.size());
    t.firstBytes.append(data, at);
    if (t.firstBytes.size() < kSniffBytes) return bytes;
    if (!t.EndSniffing()) return 0;
  }
  return t.Take(data + at, bytes - at) ? bytes : 0;
}

int OnTick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  // A stalled stream must not hold a stopped job; opening the address is not interrupted.
  if (t.opened && t.StopRequested()) {
    t.stopped = true;
    return 1;
  }
  return 0;
}

// The file whose interrupted transfer this request may continue: a stream's own target, or the stream
// target of the type that the address names for a page request that may be answered with the video.
// None for a document, or a stream whose type (and so its file) only the answer will tell.
std::string ResumableTarget(const TransferRequest& request) {
  if (request.decideType) return {};
  if (request.detectMedia)
    return request.addressType ? ChangeFileExt(request.streamTarget, VideoTypeExtension(*request.addressType))
                               : std::string();
  return IsHtmlTarget(request.target) ? std::string() : request.target;
}

// The wait before further try number `retry` (1 for the first): doubling from one second, or what the
// server asked for.
std::chrono::seconds RetryDelay(int retry, long retryAfter) {
  return std::chrono::seconds(retryAfter > 0 ? std::min(retryAfter, kMaxRetryAfterSeconds)
                                             : std::min(1L << std::min(retry - 1, 5), long{kMaxBackOffSeconds}));
}

// Whether a try's failure is worth another try: a passing one, with tries left.
bool ShouldRetry(int retry, int retries, CURLcode rc, long status) {
  return retry < retries && rc != CURLE_UNSUPPORTED_PROTOCOL && IsPassingFailure(rc, status);
}

// Sets up a handle for one try of the request.
void SetUpHandle(CURL* h, const TransferRequest& request, Transfer& t, curl_slist*& headers) {
  curl_easy_setopt(h, CURLOPT_URL, request.address.c_str());
  LimitToWeb(h, kMaxRedirects);
  curl_easy_setopt(h, CURLOPT_AUTOREFERER, 1L);
  ApplySession(h, request.session);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t.errorText);
  if (!request.referer.empty()) curl_easy_setopt(h, CURLOPT_REFERER, request.referer.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 60L);
  // A connection silent for two minutes is dead; a slow one is not.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 120L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnTick);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  // Large receive blocks keep the transfer at line speed; they are still counted as 1024-byte reads.
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE,
                   request.limiter ? kLimitedReceiveBlock : static_cast<long>(gReceiveBlock.load()));
  // The rest of the file, only if it is still the version whose first bytes are here; a file without a side
  // file is asked for what follows its length, which tells whether it is whole.
  if (t.Continuing()) {
    curl_easy_setopt(h, CURLOPT_RANGE, (std::to_string(t.resumeFrom) + "-").c_str());
    if (const std::string validator = t.note.Validator(); !validator.empty()) {
      headers = curl_slist_append(nullptr, ("If-Range: " + validator).c_str());
      curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    }
  }
  // Pages and documents may come compressed and are scanned decoded; a stream is saved as sent, and a
  // range counts the bytes as sent.
  if (IsHtmlTarget(request.target) && !t.Continuing()) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
}

// Runs a try's connection, and the ranges that may join it, to their end: libcurl's result for it.
CURLcode RunTry(CURLM* multi, CURL* h, Transfer& t) {
  if (curl_multi_add_handle(multi, h) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
  CURLcode rc = CURLE_OK;
  bool ended = false;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      rc = CURLE_OUT_OF_MEMORY;
      break;
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      CURL* done = message->easy_handle;
      const CURLcode result = message->data.result;
      if (done == h) {
        rc = result;
        ended = true;
      }
      if (t.fetch) t.fetch->Done(done, result);
    }
    if (t.fetch) {
      t.fetch->Pump();
      if (t.fetch->Ended() != SegmentedTransfer::End::Running) break;
    } else if (ended) {
      break;
    }
    // Ranges wait for their further tries and keep the side file current between the rounds.
    if (curl_multi_poll(multi, nullptr, 0, t.fetch ? 100 : 1000, nullptr) != CURLM_OK) {
      rc = CURLE_OUT_OF_MEMORY;
      break;
    }
  }
  curl_multi_remove_handle(multi, h);
  return rc;
}

}  // namespace

bool IsHtmlTarget(const std::string& target) { return SameTextAscii(ExtractFileExt(target), ".html"); }

std::string PartialPath(const std::string& target) {
  // What is not a regular file (a device, a pipe) is written as itself: nothing may take its place.
  struct stat st {};
  if (IsHtmlTarget(target) || (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))) return target;
  return target + ".part";
}

bool IsPlayableTarget(const std::string& target) {
  const std::string extension = ExtractFileExt(target);
  return SameTextAscii(extension, ".flv") || SameTextAscii(extension, ".mp4") || SameTextAscii(extension, ".webm");
}

TransferTuning GetTransferTuning() { return {gReceiveBlock.load(), gWriteBuffer.load()}; }

void SetTransferTuning(TransferTuning tuning) {
  gReceiveBlock.store(tuning.receiveBlock);
  gWriteBuffer.store(tuning.writeBuffer);
}

TransferResult PerformTransfer(const TransferRequest& request, TransferSink& sink) {
  InitCurlOnce();
  TransferResult result;
  result.finalAddress = request.address;
  result.target = request.target;
  const bool page = IsHtmlTarget(request.target);
  std::string resumable = ResumableTarget(request);
  // The first try continues an earlier transfer only when asked to; a further try continues its own.
  bool continuing = request.continuePartial;
  bool fromZero = false;  // the server could not give the rest: the next request asks for the whole file
  // Ranges that could not be trusted: the file is fetched again from zero over one connection.
  bool oneConnection = false;
  int retry = 0;
  // Waits before the next try; false when a stop request cut the wait short.
  auto waitToRetry = [&](long retryAfter) {
    ++retry;
    sink.Retrying(retry, request.retries);
    const auto delay = RetryDelay(retry, retryAfter);
    return request.stop ? request.stop->Wait(delay) : (std::this_thread::sleep_for(delay), true);
  };
  const RateLimiter::Wait limitWait = [&request](RateLimiter::Clock::duration time) {
    return request.stop ? request.stop->Wait(time) : (std::this_thread::sleep_for(time), true);
  };
  SegmentedTransfer::Hooks hooks;
  hooks.newHandle = [&request](curl_slist*& headers) -> CURL* {
    CURL* h = curl_easy_init();
    if (!h) return nullptr;
    Transfer blank;  // its callbacks are replaced by the range's own
    blank.request = &request;
    SetUpHandle(h, request, blank, headers);
    // blank lives no longer than this call: libcurl must keep no pointer into it.
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    return h;
  };
  hooks.take = [&request, &limitWait](std::int64_t bytes) {
    if (request.stop && request.stop->Raised()) return false;
    return !request.limiter || request.limiter->Take(bytes, limitWait);
  };
  hooks.progress = [&sink](std::int64_t received) { sink.Progress(received, true); };
  hooks.retrying = [&sink](int retry, int retries) { sink.Retrying(retry, retries); };
  hooks.retryDelay = [](int retry, long retryAfter) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(RetryDelay(retry, retryAfter));
  };
  hooks.stopRequested = [&request] { return request.stop && request.stop->Raised(); };
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!multi) {
    result.error = kErrCannotOpen;
    return result;
  }

  for (;;) {
    sink.Begin(page);
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl || request.address.empty()) {
      result.error = kErrCannotOpen;
      return result;
    }
    Transfer t;
    t.request = &request;
    t.sink = &sink;
    t.target = request.target;
    t.curl = curl.get();
    t.multi = multi.get();
    t.hooks = &hooks;
    t.connections = oneConnection ? 1 : std::clamp(request.connections, 1, kMostConnections);
    t.limitWait = limitWait;
    if (continuing && !resumable.empty()) {
      const std::string part = PartialPath(resumable);
      std::optional<ResumeNote> note = ReadResumeNote(part);
      // A side file of another address says nothing about this one's bytes.
      if (note && !note->address.empty() && note->address != request.address) note.reset();
      const std::int64_t partSize = GetFileSize(part);
      if (note && partSize >= 0) {
        if (!fromZero && note->whole) {
          // Ranges were whole here and there: the request asks for the first one missing.
          const std::vector<ByteSpan> missing = MissingSpans(*note->whole, note->length);
          t.resumeFrom = missing.empty() ? note->length : missing.front().first;
          t.have = SpanBytes(JoinSpans(*note->whole));
          t.note = *note;
        } else if (!fromZero && partSize > 0) {
          t.resumeFrom = t.have = partSize;
          t.note = *note;
        }
      } else if (const std::int64_t have = GetFileSize(resumable); have > 0) {
        t.guardWhole = true;
        t.guarded = resumable;
        t.guardLength = have;
        if (!fromZero) t.resumeFrom = t.have = have;
      }
    }
    curl_slist* rawHeaders = nullptr;
    SetUpHandle(curl.get(), request, t, rawHeaders);
    std::unique_ptr<curl_slist, HeaderListDeleter> headers(rawHeaders);

    CURL* h = curl.get();
    CURLcode rc = RunTry(multi.get(), h, t);
    const bool settled = t.opened || t.httpError || t.writeFailed || t.busy || t.alreadyWhole || t.askAgainFromZero;
    // An empty body raises no write: the answer is taken here.
    if (rc == CURLE_OK && !settled) t.Open();
    // An answer shorter than the bytes that tell its kind.
    if (rc == CURLE_OK && t.sniffing && !t.EndSniffing() && t.kind != AnswerKind::Playlist) rc = CURLE_WRITE_ERROR;
    if (char* final = nullptr; curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &final) == CURLE_OK && final)
      result.finalAddress = final;
    if (const char* type = nullptr; curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
      result.contentType = type;
    curl_off_t retryAfter = 0;
    curl_easy_getinfo(h, CURLINFO_RETRY_AFTER, &retryAfter);
    result.answer = t.kind;
    result.target = t.target;
    result.bytes = t.received;

    if (t.fetch) {
      const SegmentedTransfer::End end = t.fetch->Ended();
      result.bytes = t.received = t.fetch->Received();
      t.file.SetError(t.fetch->SystemError());
      const std::string detail = t.fetch->Detail();
      t.fetch.reset();  // its connections end here
      const bool closed = t.CloseTarget();
      if (end == SegmentedTransfer::End::FallBack) {
        oneConnection = fromZero = true;  // not a further try: the same request, whole, over one connection
        continue;
      }
      if (end == SegmentedTransfer::End::WriteFailed || !closed) {
        result.error = kErrCannotWrite;
        result.systemError = t.file.Error();
        return result;
      }
      if (end == SegmentedTransfer::End::Whole) {
        sink.Progress(t.received, true);  // the final, empty read counts too
        if (t.path != t.target && std::rename(t.path.c_str(), t.target.c_str()) != 0) {
          result.error = kErrCannotWrite;
          result.systemError = errno;
          return result;
        }
        RemoveResumeNote(t.path);
      } else if (end == SegmentedTransfer::End::Failed) {
        result.error = kErrTransferFailed;
        result.detail = detail;
      }
      result.finished = true;
      result.complete = end == SegmentedTransfer::End::Whole;
      return result;
    }

    if (t.askAgainFromZero) {
      fromZero = true;  // not a further try: the same request, for the whole file
      continue;
    }
    if (t.alreadyWhole) {
      if (request.detectMedia) t.Decide({AnswerKind::Media, std::nullopt});
      const std::int64_t whole = t.guardWhole ? t.guardLength : t.resumeFrom;
      result.answer = t.kind;
      result.target = resumable;
      result.bytes = whole;
      // The partial file was whole already: it only needed its name.
      const std::string part = PartialPath(resumable);
      if (!t.guardWhole && part != resumable && std::rename(part.c_str(), resumable.c_str()) != 0) {
        result.error = kErrCannotWrite;
        result.systemError = errno;
        return result;
      }
      sink.Length(whole, 0);
      sink.Progress(whole, true);
      RemoveResumeNote(part);
      result.finished = result.complete = true;
      return result;
    }

    if (t.busy) {
      result.error = kErrFileBusy;
      return result;
    }

    // A playlist is left to the playlist downloader, a page over the limit is dropped; neither is an error
    // of the transfer.
    if (t.kind == AnswerKind::Playlist || t.tooLarge) {
      const bool closed = t.CloseTarget();
      if (t.tooLarge) ::unlink(t.target.c_str());
      result.tooLarge = t.tooLarge;
      if (!closed && !t.tooLarge) result.error = kErrCannotWrite;
      return result;
    }
    if (!t.opened) {
      // A final answer that came but is not saved (an error, a 3xx not followed, no content) is a failed
      // transfer; no answer at all, or a redirect to a scheme we never fetch, means the address could not
      // be opened.
      const bool answered = rc != CURLE_UNSUPPORTED_PROTOCOL && (t.httpError || t.Status() >= 200);
      if (ShouldRetry(retry, request.retries, rc, answered ? t.Status() : 0)) {
        if (!waitToRetry(static_cast<long>(retryAfter))) {
          result.abandoned = true;
          return result;
        }
        continue;
      }
      result.error = answered ? kErrTransferFailed : kErrCannotOpen;
      result.detail =
          answered ? "the server answered " + std::to_string(t.Status()) : std::string(curl_easy_strerror(rc));
      if (IsCertificateFailure(rc)) {
        result.error = kErrUntrusted;
        result.detail = *t.errorText ? t.errorText : curl_easy_strerror(rc);
      }
      return result;
    }

    bool dataEnded = rc == CURLE_OK && !t.stopped && !t.writeFailed;
    if (dataEnded && t.StopRequested()) {
      dataEnded = false;  // the stop request comes before the final, empty read
    } else if (dataEnded) {
      sink.Progress(t.received, t.lengthKnown);  // the final, empty read counts too
    }
    if (!t.CloseTarget() || t.writeFailed) {
      // Half a page is no page, and nothing to continue either.
      if (IsHtmlTarget(t.target)) ::unlink(t.target.c_str());
      result.error = kErrCannotWrite;
      result.systemError = t.file.Error();
      return result;
    }
    const bool broken = !dataEnded && !t.stopped && rc != CURLE_OK;
    if (broken && ShouldRetry(retry, request.retries, rc, 0)) {
      // Half a page is dropped and asked for again; a stream asks for the rest.
      if (IsHtmlTarget(t.target)) ::unlink(t.target.c_str());
      continuing = continuing || !IsHtmlTarget(t.target);
      if (t.renamed) resumable = t.target;  // the rest goes to the file this try made
      fromZero = false;
      if (!waitToRetry(static_cast<long>(retryAfter))) {
        result.abandoned = true;
        return result;
      }
      continue;
    }
    if (broken) {
      result.error = kErrTransferFailed;
      result.detail = curl_easy_strerror(rc);
    }
    if (dataEnded && !IsHtmlTarget(t.target)) {
      // A stream takes its name only once whole; stopped or broken, its partial file is kept to continue.
      if (t.path != t.target && std::rename(t.path.c_str(), t.target.c_str()) != 0) {
        result.error = kErrCannotWrite;
        result.systemError = errno;
        return result;
      }
      RemoveResumeNote(t.path);
    }
    // Half a page is no page: it is not scanned, so no stream request can follow it and replace a video.
    if (broken && IsHtmlTarget(t.target)) ::unlink(t.target.c_str());
    result.finished = true;
    result.complete = dataEnded;
    return result;
  }
}

std::int64_t GetFileSize(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return static_cast<std::int64_t>(st.st_size);
}
