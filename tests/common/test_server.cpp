/*
 * Serves scripted HTTP answers on the loopback address from a background thread and logs the
 * headers of each request, beside small helpers for environment variables, temporary folders and
 * whole files. A GET request is logged first, then matched to a route, narrowed to the asked range
 * if the route allows it, and at last sent whole, in chunks, slowed or cut short. The test's
 * thread and the server's threads share routes and logs under one mutex, while the byte counter is
 * atomic because bodies are sent outside that lock.
 */
#include "common/test_server.h"

#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {
constexpr std::size_t kPiece = 64 * 1024;
}  // namespace

struct TestServer::Impl {
  httplib::Server server;
  std::thread thread;
  mutable std::mutex mutex;
  // Shared, never copied: a route may hold a body of hundreds of megabytes.
  std::map<std::string, std::vector<std::shared_ptr<const TestResponse>>> routes;
  std::map<std::string, std::size_t> served;  // per route key: answers given so far
  // Keyed by the answer's address, so each answer in a sequence has its own count of failed
  // ranges.
  std::map<const TestResponse*, int> rangesFailed;
  std::vector<std::string> requests;
  std::vector<std::string> ranges;
  std::vector<std::string> ifRanges;
  std::atomic<std::uint64_t> bodyBytes{0};
  std::vector<std::string> agents;
  std::vector<std::string> referers;
  std::vector<std::string> encodings;

  // Tries the full URL, then the path with its query, then the path alone, so the most specific
  // route wins. Answers are given in order and the last one repeats: with two, the third request
  // has n = 2, and min(2, 1) picks the second again.
  bool Find(const std::string& absolute, const std::string& path, std::shared_ptr<const TestResponse>& out) {
    std::lock_guard lock(mutex);
    std::string bare = path.substr(0, path.find('?'));
    for (const auto& key : {absolute, path, bare}) {
      if (auto it = routes.find(key); it != routes.end()) {
        std::size_t& n = served[key];
        out = it->second[std::min(n, it->second.size() - 1)];
        ++n;
        return true;
      }
    }
    return false;
  }

  void Handle(const httplib::Request& req, httplib::Response& res) {
    std::string target = req.target.empty() ? req.path : req.target;
    std::string absolute, path;
    // A client using this server as a proxy sends the full URL as its target. The search for the
    // path's slash starts after the "//", and a URL with no path counts as "/".
    if (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0) {
      absolute = target;
      auto slash = target.find('/', target.find("//") + 2);
      path = slash == std::string::npos ? "/" : target.substr(slash);
    } else {
      absolute = "http://" + req.get_header_value("Host") + target;
      path = target;
    }
    {
      // Every list grows by one per request, with an empty string for an absent header, so equal
      // indexes mean the same request. The lock must end with this block, since Find takes the
      // same non-recursive mutex.
      std::lock_guard lock(mutex);
      requests.push_back(absolute);
      agents.push_back(req.get_header_value("User-Agent"));
      referers.push_back(req.get_header_value("Referer"));
      encodings.push_back(req.get_header_value("Accept-Encoding"));
      ranges.push_back(req.get_header_value("Range"));
      ifRanges.push_back(req.get_header_value("If-Range"));
    }
    // Ranges are answered here as each route says, never by the library on its own.
    const std::string range = req.get_header_value("Range"), ifRange = req.get_header_value("If-Range");
    const_cast<httplib::Request&>(req).ranges.clear();
    std::shared_ptr<const TestResponse> found;
    if (!Find(absolute, path, found)) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    const TestResponse& r = *found;
    res.status = r.status;
    if (!r.location.empty()) res.set_header("Location", r.location);
    for (const auto& [name, value] : r.headers) res.set_header(name, value);
    const std::string* body = &r.body;  // lives as long as `found`, which each provider holds
    std::size_t start = 0;              // where the answer's part of the body begins
    std::size_t stop = body->size();    // and where it ends
    bool cutRange = false;
    if (r.ranges && r.status == 200 && range.rfind("bytes=", 0) == 0 && range.size() > 7) {
      // Without If-Range the range is honoured; otherwise its value must equal the route's ETag or
      // Last-Modified, or the full body goes out with status 200.
      bool sameVersion = ifRange.empty();
      for (const auto& [name, value] : r.headers)
        if ((name == "ETag" || name == "Last-Modified") && value == ifRange) sameVersion = true;
      // For "bytes=100-199" the dash is at 9, giving from 100 and last 199; "bytes=100-" is open
      // and runs to the body's last byte.
      const std::size_t dash = range.find('-');
      std::size_t from = std::stoull(range.substr(6, dash - 6));
      const bool closed = dash + 1 < range.size();
      std::size_t last =
          closed ? std::min<std::size_t>(std::stoull(range.substr(dash + 1)), body->size() - 1) : body->size() - 1;
      if (sameVersion && from >= body->size()) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(body->size()));
        return;
      }
      if (sameVersion) {
        // Content-Range is built from the shifted values, so the answer agrees with itself but not
        // with the request: a shift of 10 turns 0-99 into 10-109.
        if (closed && r.misplaceRanges) {
          from = std::min(from + r.misplaceRanges, body->size() - 1);
          last = std::min(last + r.misplaceRanges, body->size() - 1);
        }
        if (closed && from <= r.failRangeAt && r.failRangeAt <= last) {
          std::lock_guard lock(mutex);
          // The old count is compared, so failRangeTimes = 2 fails the first two ranges that cover
          // failRangeAt and lets the third through.
          cutRange = rangesFailed[found.get()]++ < r.failRangeTimes;
        }
        start = from;
        // stop is exclusive: 100-199 gives start 100, stop 200 and a size of 100.
        stop = last + 1;
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(last) + "/" +
                                            std::to_string(body->size()));
      }
    }
    if (cutRange) {
      // The full length is announced, then the provider fails before giving a single byte.
      res.set_content_provider(stop - start, r.contentType,
                               [found](std::size_t, std::size_t, httplib::DataSink&) { return false; });
      return;
    }
    const std::size_t size = stop - start;
    int delay = r.chunkDelayMs;
    std::atomic<std::uint64_t>* sent = &bodyBytes;

    // Chunked answers carry no length, so done() must mark the end. This branch comes first, so
    // cutAfter has no effect on them.
    if (r.chunked) {
      res.set_chunked_content_provider(
          r.contentType, [found, body, start, size, delay, sent](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= size) {
              sink.done();
              return true;
            }
            if (delay) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            std::size_t n = std::min(kPiece, size - offset);
            *sent += n;
            return sink.write(body->data() + start + offset, n);
          });
    } else if (r.cutAfter != std::string::npos || delay) {
      // Counted from the start of the part being sent, not of the body. With only a delay set, cut
      // equals size and everything is sent.
      std::size_t cut = std::min(r.cutAfter, size);
      res.set_content_provider(
          size, r.contentType,
          [found, body, start, cut, delay, sent](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            if (offset >= cut) return false;  // drop the connection
            if (delay) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            // Stops exactly at the cut: for 100000 the pieces are 65536 and 34464 bytes, and the
            // next call drops the connection.
            std::size_t n = std::min({length, kPiece, cut - offset});
            *sent += n;
            return sink.write(body->data() + start + offset, n);
          });
    } else if ((r.compress || body->empty()) && start == 0 && stop == body->size()) {
      *sent += body->size();
      // The byte counter has grown by the uncompressed size, whatever goes over the wire.
      res.set_content(*body, r.contentType);  // the server compresses it for a client that asks
    } else {
      res.set_content_provider(
          size, r.contentType,
          [found, body, start, size, sent](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            const std::size_t n = std::min(length, size - offset);
            *sent += n;
            return sink.write(body->data() + start + offset, n);
          });
    }
  }
};

TestServer::TestServer() : impl_(std::make_unique<Impl>()) {
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { impl_->Handle(req, res); };
  impl_->server.Get(".*", handler);
  // Binding before the thread starts makes the port known to Url at once, and a failure throws
  // while there is no thread to join.
  port_ = impl_->server.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server could not bind");
  // The constructor returns only once the server is running, so a test can connect immediately.
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer() {
  // Stopping makes the listening call return, which lets the join finish before the state used by
  // the thread is destroyed.
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string TestServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}
std::string TestServer::ProxyAddress() const { return "http://127.0.0.1:" + std::to_string(port_); }

void TestServer::Route(const std::string& key, TestResponse response) {
  std::vector<TestResponse> one;
  one.push_back(std::move(response));
  RouteSequence(key, std::move(one));
}

void TestServer::RouteSequence(const std::string& key, std::vector<TestResponse> responses) {
  // Find relies on this: size() - 1 would wrap around for an empty list.
  if (responses.empty()) throw std::invalid_argument("a route needs an answer");
  std::lock_guard lock(impl_->mutex);
  // Setting a route again replaces its answers and restarts the sequence, while a body still being
  // sent stays alive through its own shared pointer.
  auto& answers = impl_->routes[key];
  answers.clear();
  for (TestResponse& response : responses) answers.push_back(std::make_shared<const TestResponse>(std::move(response)));
  impl_->served[key] = 0;
}

std::vector<std::string> TestServer::RangeHeaders() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->ranges;
}

std::vector<std::string> TestServer::IfRangeHeaders() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->ifRanges;
}

std::uint64_t TestServer::BodyBytesSent() const { return impl_->bodyBytes.load(); }

std::vector<std::string> TestServer::Requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

std::vector<std::string> TestServer::UserAgents() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->agents;
}

std::vector<std::string> TestServer::Referers() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->referers;
}

std::vector<std::string> TestServer::AcceptEncodings() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->encodings;
}

// Empties the logs only; routes, their positions in a sequence and the count of body bytes carry
// on.
void TestServer::ClearRequests() {
  std::lock_guard lock(impl_->mutex);
  impl_->requests.clear();
  impl_->agents.clear();
  impl_->referers.clear();
  impl_->encodings.clear();
  impl_->ranges.clear();
  impl_->ifRanges.clear();
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  if (const char* old = std::getenv(name)) {
    had_ = true;
    // Copied before setenv, which may invalidate the pointer from getenv.
    old_ = old;
  }
  ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  // A variable that was unset is removed again, not left as an empty one.
  if (had_)
    ::setenv(name_.c_str(), old_.c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "zelvo-test-XXXXXX").string();
  // mkdtemp writes the unique name over the X characters, so it needs a writable buffer.
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken away its own rights to the folder, which would block the removal. Errors
  // go to ec, so the destructor does not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

// A file that can't be opened reads as an empty string.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Links are followed, so a dangling symbolic link counts as missing.
bool FileExists(const std::string& path) { return std::filesystem::exists(path); }
