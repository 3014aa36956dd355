#include "engine/segmented_transfer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "engine/web_request.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadSize = 1024;
// How often the side file is brought up to date while the ranges run; what a kill loses at most.
constexpr auto kNoteEvery = std::chrono::milliseconds(100);

}  // namespace

struct SegmentedTransfer::Connection {
  SegmentedTransfer* owner = nullptr;
  CURL* handle = nullptr;
  bool owned = true;  // the first connection's handle belongs to the caller
  curl_slist* headers = nullptr;
  std::int64_t first = 0;  // where its range began
  std::int64_t pos = 0;    // the next byte it writes
  std::int64_t end = 0;    // where its range ends now; a free connection may have taken the rest
  std::int64_t asked = 0;  // the end it asked the server for
  int tries = 0;           // further tries its range has had
  bool checked = false;    // its answer is the range asked for, of the same version
  bool reachedEnd = false;
  long failedStatus = 0;  // an answer that may pass (a busy server): tried again
};

std::size_t OnRangeHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& c = *static_cast<SegmentedTransfer::Connection*>(user);
  const std::size_t bytes = size * count;
  const bool endOfHeaders = bytes <= 2 && (bytes == 0 || data[0] == '\r' || data[0] == '\n');
  if (c.checked || !endOfHeaders) return bytes;
  return c.owner->CheckAnswer(c) ? bytes : 0;
}

std::size_t OnRangeBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& c = *static_cast<SegmentedTransfer::Connection*>(user);
  if (!c.checked) return 0;
  const std::size_t bytes = size * count;
  return c.owner->Take(c, data, bytes) ? bytes : 0;
}

SegmentedTransfer::SegmentedTransfer(CURLM* multi, int fd, std::string path, ResumeNote note, std::string address,
                                     int connections, int retries, Hooks hooks, CURL* first, std::int64_t from)
    : multi_(multi),
      fd_(fd),
      path_(std::move(path)),
      note_(std::move(note)),
      address_(std::move(address)),
      connections_(std::clamp(connections, 1, kMostConnections)),
      retries_(retries),
      hooks_(std::move(hooks)) {
  const std::int64_t length = note_.length;
  done_ = JoinSpans(note_.whole.value_or(std::vector<ByteSpan>{}));
  received_ = SpanBytes(done_);
  std::vector<ByteSpan> missing = MissingSpans(done_, length);
  const auto now = Clock::now();
  begun_ = now;
  receivedAtBegin_ = received_;
  // The first connection goes on with the span it is answering; it is shared out after the first look.
  auto own = std::find_if(missing.begin(), missing.end(), [from](const ByteSpan& s) { return s.first == from; });
  ByteSpan mine = own != missing.end() ? *own : ByteSpan{from, from};
  if (own != missing.end()) missing.erase(own);
  for (const ByteSpan& s : missing) waiting_.push_back({s, 0, now});

  auto c = std::make_unique<Connection>();
  c->owner = this;
  c->handle = first;
  c->owned = false;
  c->first = c->pos = mine.first;
  c->end = mine.end;
  c->asked = length;
  c->checked = true;
  c->reachedEnd = mine.first >= mine.end;
  active_.push_back(std::move(c));
  // Before any byte lands past the first span, the side file says that the bytes are in spans.
  WriteNote();
}

SegmentedTransfer::~SegmentedTransfer() {
  while (!active_.empty()) {
    Close(*active_.back());
    active_.pop_back();
  }
}

bool SegmentedTransfer::TakeFirst(const char* data, std::size_t bytes) {
  for (auto& c : active_)
    if (!c->owned) return Take(*c, data, bytes);
  return false;
}

bool SegmentedTransfer::Take(Connection& c, const char* data, std::size_t bytes) {
  if (end_ != End::Running) return false;
  const std::size_t usable =
      static_cast<std::size_t>(std::clamp<std::int64_t>(c.end - c.pos, 0, static_cast<std::int64_t>(bytes)));
  std::size_t taken = 0;
  while (taken < usable) {
    const std::size_t count = std::min(kReadSize, usable - taken);
    if (!hooks_.take(static_cast<std::int64_t>(count))) {
      Finish(End::Stopped);
      break;
    }
    taken += count;
    received_ += static_cast<std::int64_t>(count);
    hooks_.progress(received_);
  }
  for (std::size_t written = 0; written < taken;) {
    const ssize_t n = ::pwrite(fd_, data + written, taken - written, c.pos);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      systemError_ = n < 0 ? errno : ENOSPC;
      Finish(End::WriteFailed);
      return false;
    }
    written += static_cast<std::size_t>(n);
    c.pos += n;
  }
  if (c.pos >= c.end) c.reachedEnd = true;
  return end_ == End::Running && taken == bytes;
}

bool SegmentedTransfer::CheckAnswer(Connection& c) {
  long status = 0;
  curl_easy_getinfo(c.handle, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || (status >= 300 && status < 400)) return true;  // an interim answer, or a redirect
  if (status == 206) {
    // Only the very range asked for, of the file's length, of the version whose other spans are here.
    const std::optional<ContentRange> range = ParseContentRange(HeaderValue(c.handle, "Content-Range"));
    const std::string expected =
        "bytes " + std::to_string(c.pos) + "-" + std::to_string(c.asked - 1) + "/" + std::to_string(note_.length);
    const bool byEtag = !note_.etag.empty() && note_.Validator() == note_.etag;
    const bool sameVersion = byEtag ? HeaderValue(c.handle, "ETag") == note_.etag
                                    : HeaderValue(c.handle, "Last-Modified") == note_.lastModified;
    if (range && range->first == c.pos && range->length == note_.length &&
        HeaderValue(c.handle, "Content-Range") == expected && sameVersion) {
      c.checked = true;
      return true;
    }
  } else if (IsPassingStatus(status)) {
    c.failedStatus = status;
    return false;
  }
  Finish(End::FallBack);
  return false;
}

void SegmentedTransfer::Done(CURL* handle, CURLcode rc) {
  auto it = std::find_if(active_.begin(), active_.end(), [handle](const auto& c) { return c->handle == handle; });
  if (it == active_.end() || end_ != End::Running) return;
  // A connection ended by a stop request is no failure.
  if (hooks_.stopRequested()) {
    Finish(End::Stopped);
    return;
  }
  Connection& c = **it;
  if (c.pos > c.first) done_.push_back({c.first, c.pos});
  const bool whole = c.reachedEnd || (rc == CURLE_OK && c.pos >= c.end);
  if (!whole) {
    const ByteSpan rest{c.pos, c.end};
    // A body that ended short of its range, a broken connection or a busy server may pass: the range is
    // tried again on its own while the others go on.
    const bool passing = c.failedStatus != 0 || rc == CURLE_OK || IsPassingCode(rc);
    if (!passing) {
      Finish(End::FallBack);
    } else if (c.tries < retries_) {
      curl_off_t retryAfter = 0;
      curl_easy_getinfo(c.handle, CURLINFO_RETRY_AFTER, &retryAfter);
      hooks_.retrying(c.tries + 1, retries_);
      waiting_.push_back({rest, c.tries + 1, Clock::now() + hooks_.retryDelay(c.tries + 1, retryAfter)});
    } else if (active_.size() > 1) {
      // Out of tries while others still run: the server may not want so many connections; the range
      // waits for one of them.
      waiting_.push_back({rest, c.tries, Clock::now()});
      connections_ = std::max(1, static_cast<int>(active_.size()) - 1);
    } else {
      detail_ = c.failedStatus ? "the server answered " + std::to_string(c.failedStatus)
                               : std::string(curl_easy_strerror(rc));
      Finish(End::Failed);
    }
  }
  Close(c);
  active_.erase(it);
}

void SegmentedTransfer::StartRange(ByteSpan span, int tries) {
  curl_slist* headers = nullptr;
  CURL* h = hooks_.newHandle(headers);
  if (!h) {
    curl_slist_free_all(headers);
    detail_ = "no connection could be made";
    Finish(End::Failed);
    return;
  }
  auto c = std::make_unique<Connection>();
  c->owner = this;
  c->handle = h;
  c->first = c->pos = span.first;
  c->end = c->asked = span.end;
  c->tries = tries;
  // Where the first answer came from, after its redirects; only the same version's bytes are taken.
  curl_easy_setopt(h, CURLOPT_URL, address_.c_str());
  curl_easy_setopt(h, CURLOPT_RANGE, (std::to_string(span.first) + "-" + std::to_string(span.end - 1)).c_str());
  c->headers = curl_slist_append(headers, ("If-Range: " + note_.Validator()).c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, c->headers);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, nullptr);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnRangeHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, c.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnRangeBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, c.get());
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 1L);  // a stop is seen between the rounds and in each read
  if (curl_multi_add_handle(multi_, h) != CURLM_OK) {
    Close(*c);
    detail_ = "no connection could be made";
    Finish(End::Failed);
    return;
  }
  ++started_;
  active_.push_back(std::move(c));
}

void SegmentedTransfer::Share(Connection& first) {
  const std::int64_t left = first.end - first.pos;
  const std::int64_t room = static_cast<std::int64_t>(connections_) - static_cast<std::int64_t>(active_.size()) -
                            static_cast<std::int64_t>(waiting_.size()) + 1;
  const std::int64_t pieces = std::max<std::int64_t>(1, std::min(room, left / kLeastSplit));
  const std::int64_t piece = left / pieces;
  const auto now = Clock::now();
  for (std::int64_t i = pieces - 1; i >= 1; --i) {
    const std::int64_t at = first.pos + i * piece;
    waiting_.push_back({{at, first.end}, 0, now});
    first.end = at;
  }
}

void SegmentedTransfer::Pump() {
  if (end_ == End::Running && hooks_.stopRequested()) Finish(End::Stopped);
  const auto now = Clock::now();
  if (end_ == End::Running && !shared_ && now - begun_ >= kFirstLook) {
    shared_ = true;
    const double seconds = std::chrono::duration<double>(now - begun_).count();
    const double pace = static_cast<double>(received_ - receivedAtBegin_) / seconds;
    const double left = static_cast<double>(note_.length - received_);
    if (pace > 0 && left / pace <= static_cast<double>(kWorthSharing.count())) {
      connections_ = 1;
    } else {
      auto first = std::find_if(active_.begin(), active_.end(), [](const auto& c) { return !c->owned; });
      if (first != active_.end() && !(*first)->reachedEnd) Share(**first);
    }
  }
  if (end_ == End::Running) {
    // Until the first look is over, one connection at a time.
    const std::size_t most = shared_ ? static_cast<std::size_t>(connections_) : 1;
    std::sort(waiting_.begin(), waiting_.end(),
              [](const Waiting& a, const Waiting& b) { return a.span.first < b.span.first; });
    for (auto it = waiting_.begin(); it != waiting_.end() && end_ == End::Running && active_.size() < most;) {
      if (it->due > now) {
        ++it;
        continue;
      }
      const Waiting w = *it;
      it = waiting_.erase(it);
      StartRange(w.span, w.tries);
    }
    // A free connection takes the second half of the largest range left, so that no single slow
    // connection has the last seconds to itself; a range whose answer has not come yet is left whole.
    while (end_ == End::Running && shared_ && waiting_.empty() && active_.size() < most) {
      Connection* largest = nullptr;
      for (auto& c : active_)
        if (!c->reachedEnd && c->checked && (!largest || c->end - c->pos > largest->end - largest->pos))
          largest = c.get();
      if (!largest || largest->end - largest->pos < 2 * kLeastSplit) break;
      const std::int64_t middle = largest->pos + (largest->end - largest->pos) / 2;
      const ByteSpan rest{middle, largest->end};
      largest->end = middle;
      StartRange(rest, 0);
    }
    if (end_ == End::Running && active_.empty() && waiting_.empty()) {
      done_ = JoinSpans(done_);
      if (SpanBytes(done_) == note_.length) {
        Finish(End::Whole);
      } else {
        detail_ = "a range of the file is missing";
        Finish(End::Failed);
      }
    }
  }
  if (end_ == End::Running) {
    if (now - noted_ >= kNoteEvery) WriteNote();
    return;
  }
  // Ended: the connections go, and the side file names every span written for a later continuation.
  const bool keep = end_ == End::Stopped || end_ == End::Failed || end_ == End::WriteFailed;
  if (keep) WriteNote();
  while (!active_.empty()) {
    Close(*active_.back());
    active_.pop_back();
  }
}

void SegmentedTransfer::Finish(End end) {
  if (end_ == End::Running) end_ = end;
}

void SegmentedTransfer::Close(Connection& c) {
  if (!c.handle) return;
  curl_multi_remove_handle(multi_, c.handle);
  if (c.owned) curl_easy_cleanup(c.handle);
  curl_slist_free_all(c.headers);
  c.handle = nullptr;
  c.headers = nullptr;
}

std::vector<ByteSpan> SegmentedTransfer::WholeSpans() const {
  std::vector<ByteSpan> spans = done_;
  for (const auto& c : active_) spans.push_back({c->first, c->pos});
  return JoinSpans(std::move(spans));
}

void SegmentedTransfer::WriteNote() {
  note_.whole = WholeSpans();
  WriteResumeNote(path_, note_);
  noted_ = Clock::now();
}
