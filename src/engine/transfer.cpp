// DownloadToFile: one HTTP GET into a file, reported as reads of at most 1024 bytes.
#include <curl/curl.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/download_thread.h"
#include "engine/media_answer.h"
#include "engine/scanning.h"

namespace {

constexpr std::size_t kReadSize = 1024;
constexpr std::size_t kWriteBuffer = 256 * 1024;  // large writes keep the transfer at line speed
constexpr long kMaxRedirects = 20;

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};

// The state of one transfer, shared with libcurl's callbacks.
struct Transfer {
  TDownloadThread* job = nullptr;
  std::string target;
  const std::string* address = nullptr;
  CURL* curl = nullptr;
  const TDownloadThread::RequestRules* rules = nullptr;

  bool opened = false;       // final answer's headers are in and accepted
  bool hasLocation = false;  // the answer being received names a redirect target
  bool httpError = false;    // the answer carried an error status
  bool stopped = false;      // left through a termination request
  bool writeFailed = false;  // the target could not be created or written
  bool lengthKnown = false;
  std::int64_t received = 0;
  FILE* file = nullptr;
  std::vector<char> buffer;

  AnswerKind kind = AnswerKind::Page;  // what the answer turned out to be
  bool sniffing = false;               // the first bytes will tell what the answer is
  std::string firstBytes;              // held while sniffing
  bool tooLarge = false;               // a page over the limit was broken off

  bool Open() {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) {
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
    for (std::size_t at = 0; at < held.size(); at += kReadSize)
      if (!Read(held.data() + at, std::min(kReadSize, held.size() - at))) return false;
    return true;
  }

  // Creates the target and announces the length.
  bool Start() {
    if (!CreateTarget()) return false;
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    lengthKnown = length >= 0;
    job->Item->TotalSize.store(lengthKnown ? static_cast<std::int64_t>(length) : 0);
    if (job->OnLength) job->OnLength(*job);
    return true;
  }

  bool CreateTarget() {
    file = std::fopen(target.c_str(), "wb");
    if (!file) {
      writeFailed = true;
      return false;
    }
    buffer.resize(kWriteBuffer);
    std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
    return true;
  }

  // One read of at most 1024 bytes, as the job's loop sees it.
  bool Read(const char* data, std::size_t count) {
    if (job->Terminated()) {
      stopped = true;
      return false;
    }
    if (std::fwrite(data, 1, count, file) != count) {
      writeFailed = true;
      return false;
    }
    received += static_cast<std::int64_t>(count);
    if (rules->pageLimit > 0 && kind == AnswerKind::Page && received > rules->pageLimit) {
      tooLarge = true;
      return false;
    }
    job->Item->Downloaded.store(received);
    if (job->OnProgress) job->OnProgress(*job, *address, job->Item->TotalSize.load(), received);
    return true;
  }

  bool CloseTarget() {
    if (!file) return true;
    bool ok = std::fclose(file) == 0;
    file = nullptr;
    if (!ok) writeFailed = true;
    return ok;
  }
};

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::size_t bytes = size * count;
  bool endOfHeaders = bytes <= 2 && (bytes == 0 || data[0] == '\r' || data[0] == '\n');
  if (t.opened) return bytes;
  if (!endOfHeaders) {
    std::string_view line(data, bytes);
    if (line.rfind("HTTP/", 0) == 0) t.hasLocation = false;  // a new answer begins
    if (line.size() > 9 && (line.rfind("Location:", 0) == 0 || line.rfind("location:", 0) == 0)) t.hasLocation = true;
    return bytes;
  }
  long status = 0;
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200) return bytes;                                    // an interim answer; the real one follows
  if (status >= 300 && status < 400 && t.hasLocation) return bytes;  // libcurl follows it
  return t.Open() ? bytes : 0;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::size_t bytes = size * count;
  if (!t.opened && !t.Open()) return 0;  // answers without a header block (HTTP/0.9 style)
  std::size_t at = 0;
  if (t.sniffing) {
    at = std::min(bytes, kSniffBytes - t.firstBytes.size());
    t.firstBytes.append(data, at);
    if (t.firstBytes.size() < kSniffBytes) return bytes;
    if (!t.EndSniffing()) return 0;
  }
  for (; at < bytes; at += kReadSize) {
    if (!t.Read(data + at, std::min(kReadSize, bytes - at))) return 0;
  }
  return bytes;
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
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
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
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024);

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
    if (t.tooLarge) std::remove(t.target.c_str());
    lastPageTooLarge_ = t.tooLarge;
    if (!closed && !t.tooLarge) {
      RaiseError(kErrCannotWrite);
      throw JobAborted{};
    }
    return false;
  }

  if (!t.opened) {
    RaiseError(t.httpError ? kErrTransferFailed : kErrCannotOpen);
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
  if (!dataEnded && !t.stopped && rc != CURLE_OK) RaiseError(kErrTransferFailed);
  if (dataEnded && IsPlayableTarget(t.target)) item.Completed.store(1);
  lastTransferComplete_.store(dataEnded);
  if (OnFinish) OnFinish(*this);
  return true;
}

std::int64_t GetFileSize(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return static_cast<std::int64_t>(st.st_size);
}
