// DownloadToFile: one HTTP GET into a file, reported as reads of at most 1024 bytes.
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/download_thread.h"
#include "engine/media_answer.h"
#include "engine/scanning.h"
#include "engine/transfer_tuning.h"
#include "engine/web_request.h"

namespace {

constexpr std::size_t kReadSize = 1024;
constexpr long kMaxRedirects = 20;

std::atomic<std::size_t> gReceiveBlock{256 * 1024};
std::atomic<std::size_t> gWriteBuffer{0};

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};

// Only a 2xx answer that carries a body is saved; 204 and 205 promise none.
bool IsSavedStatus(long status) { return status >= 200 && status < 300 && status != 204 && status != 205; }

// The target file, written with write(2): either each accepted block at once, or gathered to a buffer.
class TargetFile {
 public:
  ~TargetFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Create(const std::string& path, std::size_t bufferSize) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) return false;
    buffer_.reserve(bufferSize);
    bufferSize_ = bufferSize;
    return true;
  }
  bool Write(const char* data, std::size_t count) {
    if (bufferSize_ == 0) return WriteAll(data, count);
    if (buffer_.size() + count > bufferSize_ && !Flush()) return false;
    if (count >= bufferSize_) return WriteAll(data, count);
    buffer_.insert(buffer_.end(), data, data + count);
    return true;
  }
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
      if (n <= 0) return false;
      data += n;
      count -= static_cast<std::size_t>(n);
    }
    return true;
  }

  int fd_ = -1;
  std::size_t bufferSize_ = 0;
  std::vector<char> buffer_;
};

// The state of one transfer, shared with libcurl's callbacks.
struct Transfer {
  TDownloadThread* job = nullptr;
  std::string target;
  const std::string* address = nullptr;
  CURL* curl = nullptr;
  const TDownloadThread::RequestRules* rules = nullptr;

  bool opened = false;       // the final answer is in and accepted; the target exists
  bool httpError = false;    // the final answer is not one to save
  bool stopped = false;      // left through a termination request
  bool writeFailed = false;  // the target could not be created or written
  bool lengthKnown = false;
  std::int64_t received = 0;
  TargetFile file;

  AnswerKind kind = AnswerKind::Page;  // what the answer turned out to be
  bool sniffing = false;               // the first bytes will tell what the answer is
  std::string firstBytes;              // held while sniffing
  bool tooLarge = false;               // a page over the limit was broken off

  long Status() const {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }

  // Takes the answer whose headers are complete: opens the target for a 2xx with a body only.
  bool Open() {
    if (!IsSavedStatus(Status())) {
      httpError = true;
      return false;
    }
    opened = true;
    if (rules->detectMedia || rules->decideType) {
      const char* type = nullptr;
      curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
      AnswerClass answer = ClassifyContentType(type ? type : "");
      if (answer.Kind == AnswerKind::Playlist) {
        kind = AnswerKind::Playlist;
        return false;
      }
      bool typeUnknown = !answer.VideoType && !rules->addressType;
      if (answer.Kind == AnswerKind::Undecided || (answer.Kind == AnswerKind::Media && typeUnknown)) {
        sniffing = true;
        if (answer.Kind == AnswerKind::Media) kind = AnswerKind::Media;
        return true;
      }
      Decide(answer);
    }
    return Start();
  }

  // Takes what the answer is: a media answer to a page request becomes the job's stream.
  void Decide(const AnswerClass& answer) {
    if (answer.Kind == AnswerKind::Media) kind = AnswerKind::Media;
    if (kind != AnswerKind::Media) return;
    if (rules->detectMedia) job->Item->Parsing.store(0);
    // The address's own extension names the type before the answer does.
    std::optional<int> type = rules->addressType ? rules->addressType : answer.VideoType;
    if (type) {
      job->SetVideoType(*type);
      job->SetTargetExtension(VideoTypeExtension(*type));
    }
    target = job->FileName;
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

  // Creates the target and announces the length.
  bool Start() {
    if (!file.Create(target, gWriteBuffer.load())) {
      writeFailed = true;
      return false;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    lengthKnown = length >= 0;
    job->Item->TotalSize.store(lengthKnown ? static_cast<std::int64_t>(length) : 0);
    if (job->OnLength) job->OnLength(*job);
    return true;
  }

  // A block from libcurl, taken as reads of at most 1024 bytes; only the reads taken are written.
  bool Take(const char* data, std::size_t bytes) {
    std::size_t taken = 0;
    while (taken < bytes) {
      if (job->Terminated()) {
        stopped = true;
        break;
      }
      std::size_t count = std::min(kReadSize, bytes - taken);
      taken += count;
      received += static_cast<std::int64_t>(count);
      if (rules->pageLimit > 0 && kind == AnswerKind::Page && received > rules->pageLimit) {
        tooLarge = true;
        break;
      }
      job->Item->Downloaded.store(received);
      if (job->OnProgress) job->OnProgress(*job, *address, job->Item->TotalSize.load(), received);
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
  if (t.opened && t.job->Terminated()) {
    t.stopped = true;
    return 1;
  }
  return 0;
}

bool IsHtmlTarget(const std::string& target) { return SameTextAscii(ExtractFileExt(target), ".html"); }

// The kinds of file the list can play and convert once they are whole.
bool IsPlayableTarget(const std::string& target) {
  const std::string extension = ExtractFileExt(target);
  return SameTextAscii(extension, ".flv") || SameTextAscii(extension, ".mp4") || SameTextAscii(extension, ".webm");
}

}  // namespace

TransferTuning GetTransferTuning() { return {gReceiveBlock.load(), gWriteBuffer.load()}; }

void SetTransferTuning(TransferTuning tuning) {
  gReceiveBlock.store(tuning.receiveBlock);
  gWriteBuffer.store(tuning.writeBuffer);
}

bool TDownloadThread::DownloadToFile(const std::string& target, const std::string& address) {
  return DownloadToFile(target, address, RequestRules{});
}

bool TDownloadThread::DownloadToFile(const std::string& target, const std::string& address, const RequestRules& rules) {
  InitCurlOnce();
  lastAnswer_ = AnswerKind::Page;
  lastFinalAddress_ = address;
  lastPageTooLarge_ = false;
  TDownloadItem& item = *Item;
  item.Parsing.store(IsHtmlTarget(target) ? 1 : 0);
  lastTransferComplete_.store(false);

  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl || address.empty()) {
    RaiseError(kErrCannotOpen);
    return false;
  }
  Transfer t;
  t.job = this;
  t.target = target;
  t.rules = &rules;
  t.address = &address;
  t.curl = curl.get();

  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, address.c_str());
  LimitToWeb(h, kMaxRedirects);
  curl_easy_setopt(h, CURLOPT_AUTOREFERER, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "MSIE6.0");
  if (!rules.referer.empty()) curl_easy_setopt(h, CURLOPT_REFERER, rules.referer.c_str());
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
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, static_cast<long>(gReceiveBlock.load()));
  // Pages and documents may come compressed and are scanned decoded; a stream is saved as sent.
  if (item.Parsing.load()) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");

  CURLcode rc = curl_easy_perform(h);
  // An empty body raises no write: the answer is taken here.
  if (rc == CURLE_OK && !t.opened && !t.httpError && !t.writeFailed) t.Open();
  // An answer shorter than the bytes that tell its kind.
  if (rc == CURLE_OK && t.sniffing && !t.EndSniffing() && t.kind != AnswerKind::Playlist) rc = CURLE_WRITE_ERROR;
  if (char* final = nullptr; curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &final) == CURLE_OK && final)
    lastFinalAddress_ = final;
  lastAnswer_ = t.kind;

  // A playlist is left to the playlist downloader, a page over the limit is dropped; neither is an error
  // of the transfer.
  if (t.kind == AnswerKind::Playlist || t.tooLarge) {
    bool closed = t.CloseTarget();
    if (t.tooLarge) ::unlink(t.target.c_str());
    lastPageTooLarge_ = t.tooLarge;
    if (!closed && !t.tooLarge) {
      RaiseError(kErrCannotWrite);
      throw JobAborted{};
    }
    return false;
  }

  if (!t.opened) {
    // A final answer that came but is not saved (an error, a 3xx not followed, no content) is a failed
    // transfer; no answer at all, or a redirect to a scheme we never fetch, means the address could not be
    // opened.
    const bool refused = rc == CURLE_UNSUPPORTED_PROTOCOL;
    RaiseError(!refused && (t.httpError || t.Status() >= 200) ? kErrTransferFailed : kErrCannotOpen);
    return false;
  }

  bool dataEnded = rc == CURLE_OK && !t.stopped && !t.writeFailed;
  if (dataEnded && Terminated()) {
    dataEnded = false;  // the stop request comes before the final, empty read
  } else if (dataEnded) {
    item.Downloaded.store(t.received);  // the final, empty read counts too
    if (t.lengthKnown && OnProgress) OnProgress(*this, address, item.TotalSize.load(), t.received);
  }
  if (!t.CloseTarget() || t.writeFailed) {
    RaiseError(kErrCannotWrite);
    throw JobAborted{};
  }
  const bool broken = !dataEnded && !t.stopped && rc != CURLE_OK;
  if (broken) RaiseError(kErrTransferFailed);
  if (dataEnded && IsPlayableTarget(t.target)) item.Completed.store(1);
  lastTransferComplete_.store(dataEnded);
  if (OnFinish) OnFinish(*this);
  // Half a page is no page: it is not scanned, so no stream request can follow it and replace a video.
  if (broken && item.Parsing.load()) {
    ::unlink(t.target.c_str());
    return false;
  }
  return true;
}

std::int64_t GetFileSize(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return static_cast<std::int64_t>(st.st_size);
}
