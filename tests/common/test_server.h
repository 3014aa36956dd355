#pragma once
// A real HTTP server on 127.0.0.1 in the test process. It also answers absolute-form requests, so the
// engine can reach it as its HTTP proxy (http_proxy) and ask for the sites' real host names.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct TestResponse {
  int status = 200;
  std::string body;
  std::string contentType = "text/html";
  bool chunked = false;                      // no Content-Length: the body comes in chunks
  std::size_t cutAfter = std::string::npos;  // announce the whole length, then close after this many bytes
  std::string location;                      // Location header (for redirects)
  int chunkDelayMs = 0;                      // pause between 64 KiB pieces of the body
  std::vector<std::pair<std::string, std::string>> headers;  // further headers, names spelt as given
  bool compress = false;  // compress the body when the client offers it (off by default, as in most servers)
  // Answers "Range: bytes=N-" with a 206 of the rest (a 416 past the end), and "bytes=N-M" with those
  // bytes, unless an If-Range names another version than the ETag or Last-Modified among `headers`. Off:
  // ranges are ignored (a 200).
  bool ranges = false;
  // A "bytes=N-M" range answered with the bytes (and the Content-Range) this far further on.
  std::size_t misplaceRanges = 0;
  // The first `failRangeTimes` "bytes=N-M" ranges that hold byte `failRangeAt` are cut off before their body.
  std::size_t failRangeAt = std::string::npos;
  int failRangeTimes = 0;
};

class TestServer {
 public:
  TestServer();
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int Port() const { return port_; }
  // http://127.0.0.1:PORT + path
  std::string Url(const std::string& path) const;
  // "127.0.0.1:PORT", for http_proxy.
  std::string ProxyAddress() const;

  // key is a path ("/clip.flv", answered for any host) or an absolute address ("http://youtube.com/x").
  void Route(const std::string& key, TestResponse response);
  // Successive requests get successive answers; the last one answers every request after it.
  void RouteSequence(const std::string& key, std::vector<TestResponse> responses);
  // Every request, as an absolute address (the proxy form as sent; direct requests as http://HOST/path).
  std::vector<std::string> Requests() const;
  std::vector<std::string> UserAgents() const;
  std::vector<std::string> Referers() const;  // empty where a request had none
  // The Accept-Encoding header of every request ("" when there was none).
  std::vector<std::string> AcceptEncodings() const;
  // The Range and If-Range headers of every request ("" when there was none).
  std::vector<std::string> RangeHeaders() const;
  std::vector<std::string> IfRangeHeaders() const;
  // Body bytes handed to the connections so far.
  std::uint64_t BodyBytesSent() const;
  void ClearRequests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

// Sets an environment variable for the lifetime of the object and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

// A fresh temporary folder, removed with its content afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
