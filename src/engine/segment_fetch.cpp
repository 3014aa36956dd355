/*
 * Fetches a list of files over several connections at once, on the calling thread, with one curl
 * multi handle. Each pass of FetchSegments requeues retries that are due, starts pieces up to the
 * connection limit, lets curl move data into OnBody, deals with the finished ones and reports
 * progress. A piece lives in a Slot, which gathers bytes in shared memory and moves to a file when
 * that runs short, or writes to the file from the start. PieceName makes the local names.
 */
#include "engine/segment_fetch.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/rate_limiter.h"
#include "engine/web_request.h"
#include "engine/web_session.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kMaxRedirects = 10;
// The longest sleep between passes, and so about how late a stop or a due retry is noticed on idle
// connections.
constexpr int kPollMs = 100;
constexpr int kHeldPollMs = 10;  // while memory is full: how soon a piece may start once it is free again
constexpr long kReceiveBlock = 256 * 1024;
// Under a rate limit: small blocks, so that the waits between them are short and even.
constexpr long kLimitedReceiveBlock = 16 * 1024;
constexpr auto kLimitWaitSlice = std::chrono::milliseconds(50);
constexpr curl_off_t kLargestReserve = 64 * 1024 * 1024;
constexpr int kMaxBackOffSeconds = 30;
constexpr long kMaxRetryAfterSeconds = 300;

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// With FAILONERROR an HTTP error arrives as one curl code, so the status decides there; for other
// failures the code itself does.
bool IsPassingFailure(CURLcode rc, long status) {
  return rc == CURLE_HTTP_RETURNED_ERROR ? IsPassingStatus(status) : IsPassingCode(rc);
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// One piece under way.
struct Slot {
  std::size_t index = 0;
  CURL* curl = nullptr;
  int fd = -1;
  std::string path;
  std::int64_t bytes = 0;
  bool writeFailed = false;
  bool stopped = false;  // a wait for the rate limit was cut short
  RateLimiter* limiter = nullptr;
  const RateLimiter::Wait* limitWait = nullptr;
  // Held in memory while this allows; then in the file at `path`.
  PieceMemory* memory = nullptr;
  // While `memory` is set, these bytes are reserved there and the destructor gives them back; once
  // they are handed over, `memory` must be null.
  std::string held;
  char errorText[CURL_ERROR_SIZE] = {};

  // The curl handle must have left the multi handle before this runs.
  ~Slot() {
    if (curl) curl_easy_cleanup(curl);
    if (fd >= 0) ::close(fd);
    if (memory) memory->Release(static_cast<std::int64_t>(held.size()));
  }

  // Memory is short: what is held goes to the file, and so does the rest.
  bool Spill() {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    // On failure `memory` stays set, so the destructor still releases what is held.
    if (fd < 0 || !WriteAll(fd, held.data(), held.size())) return false;
    memory->Release(static_cast<std::int64_t>(held.size()));
    memory = nullptr;
    std::string().swap(held);
    return true;
  }
};

// Returning anything but the full size makes curl end the transfer with a write error; `stopped`
// and `writeFailed` tell FetchSegments which cause it was. The limiter's wait blocks this thread,
// and with it the other transfers.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& slot = *static_cast<Slot*>(user);
  std::size_t left = size * count;
  if (slot.limiter && !slot.limiter->Take(static_cast<std::int64_t>(left), *slot.limitWait)) {
    slot.stopped = true;
    return 0;
  }
  if (slot.memory) {
    // The announced length taken at once: a piece of megabytes is not copied as its buffer grows.
    curl_off_t length = 0;
    if (slot.held.empty() && curl_easy_getinfo(slot.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length > 0 && length <= kLargestReserve)
      slot.held.reserve(static_cast<std::size_t>(length));
    if (slot.memory->Reserve(static_cast<std::int64_t>(left))) {
      slot.held.append(data, left);
      slot.bytes += static_cast<std::int64_t>(left);
      return left;
    }
    if (!slot.Spill()) {
      slot.writeFailed = true;
      return 0;
    }
  }
  while (left > 0) {
    const ssize_t n = ::write(slot.fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      slot.writeFailed = true;
      return 0;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
    slot.bytes += n;
  }
  return size * count;
}

struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

}  // namespace

// The callbacks run on the calling thread. With no files the loop is skipped and the end is
// Complete.
SegmentResult FetchSegments(const SegmentFetch& fetch) {
  InitCurlOnce();
  SegmentResult result;
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!multi) return result;
  const std::size_t count = fetch.files.size();
  const std::size_t connections = static_cast<std::size_t>(std::max(1, fetch.connections));
  std::deque<std::size_t> queue;
  for (std::size_t i = 0; i < count; ++i) queue.push_back(i);
  std::vector<int> tries(count, 0);
  std::vector<std::pair<Clock::time_point, std::size_t>> waiting;  // pieces to try again, and when
  std::vector<std::unique_ptr<Slot>> active;
  std::size_t done = 0;
  double doneSeconds = 0;
  std::int64_t doneBytes = 0, reported = -1;
  // A wait for the rate limit, cut short by a stop.
  const RateLimiter::Wait limitWait = [&fetch](RateLimiter::Clock::duration time) {
    const auto until = RateLimiter::Clock::now() + time;
    for (auto now = RateLimiter::Clock::now(); now < until; now = RateLimiter::Clock::now()) {
      if (fetch.stopRequested && fetch.stopRequested()) return false;
      std::this_thread::sleep_for(std::min<RateLimiter::Clock::duration>(until - now, kLimitWaitSlice));
    }
    return true;
  };

  auto start = [&](std::size_t index) -> bool {
    auto slot = std::make_unique<Slot>();
    slot->index = index;
    slot->path = fetch.files[index].path;
    slot->limiter = fetch.limiter;
    slot->limitWait = &limitWait;
    // Memory is used only when there is a taker for the pieces, who gives the bytes back.
    if (fetch.arrived && fetch.memory) {
      slot->memory = fetch.memory;
      slot->held = fetch.memory->Spare();
    } else {
      slot->fd = ::open(slot->path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    }
    slot->curl = curl_easy_init();
    if ((!slot->memory && slot->fd < 0) || !slot->curl) return false;
    CURL* h = slot->curl;
    curl_easy_setopt(h, CURLOPT_URL, fetch.files[index].address.c_str());
    LimitToWeb(h, kMaxRedirects);
    ApplySession(h, fetch.session);
    if (!fetch.referer.empty()) curl_easy_setopt(h, CURLOPT_REFERER, fetch.referer.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Keeps a server's error page from being stored as a piece.
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 60L);
    // Below 1 byte a second for 60 seconds the transfer is given up.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, slot->errorText);
    // Large receive blocks: a segment is a few megabytes taken in few writes.
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, fetch.limiter ? kLimitedReceiveBlock : kReceiveBlock);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, slot.get());
    // Lets a finished transfer be traced back to its Slot. The pointer stays good as `active`
    // grows, because the vector moves the unique_ptr and not the Slot.
    curl_easy_setopt(h, CURLOPT_PRIVATE, slot.get());
    if (curl_multi_add_handle(multi.get(), h) != CURLM_OK) return false;
    active.push_back(std::move(slot));
    return true;
  };
  auto leave = [&](SegmentEnd end, std::string reason) {
    // Handles leave the multi handle before clear() destroys their slots. Files already written
    // stay on disk.
    for (const auto& slot : active) curl_multi_remove_handle(multi.get(), slot->curl);
    active.clear();
    result.end = end;
    result.reason = std::move(reason);
    return result;
  };

  while (done < count) {
    if (fetch.stopRequested && fetch.stopRequested()) return leave(SegmentEnd::Stopped, {});
    const auto now = Clock::now();
    for (auto it = waiting.begin(); it != waiting.end();) {
      if (it->first <= now) {
        // To the front, so a piece that failed goes before pieces not yet begun.
        queue.push_front(it->second);
        it = waiting.erase(it);
      } else {
        ++it;
      }
    }
    // While the pieces held (and those under way) would fill half the memory, whoever takes them is slower than
    // the web: no further piece starts, so that none goes to a file only to be read back; unless the taker
    // waits for a piece that has not come.
    bool held = false;
    while (active.size() < connections && !queue.empty()) {
      const std::size_t index = queue.front();
      // What the pieces under way will still bring, reckoned at the size of those done.
      const std::int64_t coming =
          done > 0 ? doneBytes / static_cast<std::int64_t>(done) * static_cast<std::int64_t>(active.size() + 1) : 0;
      // `coming` counts the piece about to start: 4 done with 8,000,000 bytes and 2 under way give
      // 2,000,000 times 3, so 6,000,000. Before the first is done it is 0.
      if (fetch.arrived && fetch.memory && !fetch.memory->Roomy(coming) && !fetch.memory->Starving()) {
        held = true;
        break;
      }
      queue.pop_front();
      if (!start(index)) return leave(SegmentEnd::Failed, "cannot write " + fetch.files[index].path);
    }
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) return leave(SegmentEnd::Failed, {});
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      Slot* slot = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &slot);
      // Copied now, since `message` is no longer valid once the handle is removed from the multi
      // handle.
      const CURLcode rc = message->data.result;
      const auto found = std::find_if(active.begin(), active.end(), [&](const auto& s) { return s.get() == slot; });
      if (found == active.end()) continue;
      // Taken out of `active` so that `leave` does not remove its handle a second time; the Slot
      // ends with this pass.
      std::unique_ptr<Slot> ended = std::move(*found);
      active.erase(found);
      curl_multi_remove_handle(multi.get(), ended->curl);
      long status = 0;
      curl_easy_getinfo(ended->curl, CURLINFO_RESPONSE_CODE, &status);
      curl_off_t retryAfter = 0;
      curl_easy_getinfo(ended->curl, CURLINFO_RETRY_AFTER, &retryAfter);
      // A write error may first show at close. `fd` is then cleared so the destructor does not
      // close it again.
      const bool closed = ended->fd < 0 || ::close(ended->fd) == 0;
      ended->fd = -1;
      // Asked before `rc`, which holds just a write error after a cut wait.
      if (ended->stopped) return leave(SegmentEnd::Stopped, {});
      if (rc == CURLE_OK && closed && !ended->writeFailed) {
        ++done;
        doneSeconds += fetch.files[ended->index].seconds;
        doneBytes += ended->bytes;
        if (fetch.arrived) {
          // The second value is true when the bytes lie in the file at the piece's path instead of
          // in the string.
          HeldPiece piece{std::move(ended->held), ended->memory == nullptr};
          ended->held.clear();
          ended->memory = nullptr;  // the bytes held are the taker's to give back
          if (!fetch.arrived(ended->index, std::move(piece))) return leave(SegmentEnd::Failed, {});
        }
        continue;
      }
      if (ended->writeFailed || !closed)
        return leave(SegmentEnd::Failed, "cannot write " + fetch.files[ended->index].path);
      if (IsCertificateFailure(rc))
        return leave(SegmentEnd::Untrusted, *ended->errorText ? ended->errorText : curl_easy_strerror(rc));
      const std::size_t index = ended->index;
      // `retries` counts further attempts: 3 allows four in all. A retry begins the piece anew in
      // a fresh Slot, and what this one held is released.
      if (tries[index] < fetch.retries && IsPassingFailure(rc, status)) {
        // Only this piece waits; the others go on meanwhile.
        ++tries[index];
        // Waits grow 1, 2, 4, 8, 16 and then 30 seconds, the sixth being 32 before the cap. A
        // Retry-After goes first, capped in turn: 1000 becomes 300.
        const long seconds = retryAfter > 0 ? std::min<long>(retryAfter, kMaxRetryAfterSeconds)
                                            : std::min(1L << std::min(tries[index] - 1, 5), long{kMaxBackOffSeconds});
        waiting.emplace_back(Clock::now() + std::chrono::seconds(seconds), index);
        continue;
      }
      return leave(SegmentEnd::Failed,
                   rc == CURLE_HTTP_RETURNED_ERROR
                       ? "the server answered " + std::to_string(status)
                       : std::string(*ended->errorText ? ended->errorText : curl_easy_strerror(rc)));
    }
    // A failed piece's bytes drop out of this sum, so it can fall from one report to the next.
    std::int64_t bytes = doneBytes;
    for (const auto& slot : active) bytes += slot->bytes;
    result.bytes = bytes;
    if (fetch.progress && bytes != reported) {
      reported = bytes;
      fetch.progress(done, doneSeconds, bytes);
    }
    if (done < count) curl_multi_poll(multi.get(), nullptr, 0, held ? kHeldPollMs : kPollMs, nullptr);
  }
  if (fetch.progress) fetch.progress(done, doneSeconds, doneBytes);
  result.end = SegmentEnd::Complete;
  result.bytes = doneBytes;
  return result;
}

// Segment 12 at "v/seg.ts?x=1" becomes "s000012.ts".
std::string PieceName(HlsReference::Use use, std::size_t number, const std::string& address) {
  const char kind = use == HlsReference::Use::Key ? 'k' : use == HlsReference::Use::Init ? 'i' : 's';
  char name[32];
  // Six digits keep names of one kind in number order when sorted, up to 999999.
  std::snprintf(name, sizeof name, "%c%06zu", kind, number);
  // The query goes first, so that a slash or dot in it is not taken for the path's.
  std::string path = address.substr(0, address.find_first_of("?#"));
  path = path.substr(path.rfind('/') + 1);
  const std::size_t dot = path.rfind('.');
  std::string extension = dot == std::string::npos ? "" : path.substr(dot);
  // A dot and one to five letters or digits are kept; anything else, such as no extension at all,
  // becomes ".bin".
  const bool plain =
      extension.size() >= 2 && extension.size() <= 6 &&
      std::all_of(extension.begin() + 1, extension.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
  return name + (plain ? extension : std::string(".bin"));
}
