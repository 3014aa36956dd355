// How zelvo-get presents itself to sites: the cookies a job keeps across its requests (and a cookie file it
// starts with), the browser name and Referer it sends, and whom it trusts over TLS. Real loopback servers
// (plain and TLS, with certificates made here by openssl), the real zelvo-get, the real ffmpeg.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/run_command.h"
#include "common/test_server.h"

#ifndef ZELVO_GET
#error "ZELVO_GET must name the zelvo-get program"
#endif

namespace fs = std::filesystem;

namespace {

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// What a request carried.
struct Seen {
  std::string path, userAgent, referer, cookie;
};

// A loopback server (TLS when given a certificate) whose handlers see each request's headers; every
// request is recorded.
class Loopback {
 public:
  explicit Loopback(const std::string& certificate = {}, const std::string& key = {}) {
    if (certificate.empty())
      server_ = std::make_unique<httplib::Server>();
    else
      server_ = std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str());
    server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
      std::lock_guard lock(mutex_);
      seen_.push_back({request.path, request.get_header_value("User-Agent"), request.get_header_value("Referer"),
                       request.get_header_value("Cookie")});
      return httplib::Server::HandlerResponse::Unhandled;
    });
  }
  ~Loopback() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
  }
  httplib::Server& Routes() { return *server_; }
  void Start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::string Url(const std::string& path) const {
    return std::string(secure() ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::vector<Seen> Requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    seen_.clear();
  }

 private:
  bool secure() const { return dynamic_cast<httplib::SSLServer*>(server_.get()) != nullptr; }
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<Seen> seen_;
};

// Two seconds of a small picture with sound as HLS, made once.
const std::string& HlsFolder() {
  static TempDir folder;
  static const bool made = [] {
    const CommandResult r = RunCommand(
        "ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=10 -f lavfi -i sine=frequency=440 -t 2 "
        "-c:v libx264 -g 10 -c:a aac -f hls -hls_time 1 -hls_playlist_type vod " +
        Quote(folder.File("index.m3u8")));
    return r.status == 0;
  }();
  EXPECT_TRUE(made);
  return folder.Path();
}

// Serves the HLS stream under /hls/, each file only to a request that passes `allowed`.
void ServeHls(httplib::Server& server, std::function<bool(const httplib::Request&)> allowed) {
  for (const std::string& name : FilesIn(HlsFolder())) {
    const std::string body = ReadFileBytes(HlsFolder() + "/" + name);
    const std::string type = name.ends_with(".m3u8") ? "application/vnd.apple.mpegurl" : "video/mp2t";
    server.Get("/hls/" + name, [=](const httplib::Request& request, httplib::Response& response) {
      if (!allowed(request)) {
        response.status = 403;
        return;
      }
      response.set_content(body, type);
    });
  }
}

double Duration(const std::string& file) {
  const CommandResult probe = RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 " + Quote(file));
  return probe.status == 0 ? std::atof(probe.out.c_str()) : 0;
}

class WebIdentity : public ::testing::Test {
 protected:
  TempDir dir;
  TempDir config;

  // env: options and settings of env(1) for the run.
  CommandResult Get(const std::vector<std::string>& args, const std::string& env = {}) {
    std::string command = "env " + env + " XDG_CONFIG_HOME=" + Quote(config.Path()) + " no_proxy='*' " +
                          Quote(ZELVO_GET) + " -q -o " + Quote(dir.Path()) + " -n clip";
    for (const std::string& a : args) command += " " + Quote(a);
    return RunCommand(command);
  }
};

const std::string kVideo(3000, 'v');

bool HasCookie(const httplib::Request& request, const std::string& pair) {
  const std::string cookies = "; " + request.get_header_value("Cookie") + ";";
  return cookies.find("; " + pair + ";") != std::string::npos;
}

// A page sets a cookie without which its video is refused: the video is saved whole, whether it is one
// file or an HLS stream whose playlist and segments each ask for the cookie.
TEST_F(WebIdentity, ACookieSetByThePageOpensItsVideo) {
  Loopback site;
  auto withCookie = [](const httplib::Request& r) { return HasCookie(r, "visit=v1"); };
  site.Routes().Get("/video.flv", [&](const httplib::Request& request, httplib::Response& response) {
    if (!withCookie(request)) {
      response.status = 403;
      return;
    }
    response.set_content(kVideo, "video/x-flv");
  });
  ServeHls(site.Routes(), withCookie);
  site.Routes().Get("/page-(\\w+)", [&](const httplib::Request& request, httplib::Response& response) {
    response.set_header("Set-Cookie", "visit=v1; Path=/");
    const std::string kind = request.matches[1];
    response.set_content(kind == "flv"
                             ? "<embed src=\"" + site.Url("/video.flv") + "\">"
                             : R"(<video><source src="/hls/index.m3u8" type="application/x-mpegURL"></video>)",
                         "text/html");
  });
  site.Start();
  struct Case {
    const char* page;
    const char* file;
  } cases[] = {{"/page-flv", "clip.flv"}, {"/page-hls", "clip.mp4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    fs::remove_all(dir.Path());
    fs::create_directories(dir.Path());
    const CommandResult r = Get({site.Url(c.page)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{c.file});
    if (std::string(c.file) == "clip.flv")
      EXPECT_EQ(ReadFileBytes(dir.File(c.file)), kVideo);
    else
      EXPECT_NEAR(Duration(dir.File(c.file)), 2.0, 0.25);
  }
  // Each run kept its own cookies: none reached the first page of a run.
  for (const Seen& s : site.Requests())
    if (s.path.rfind("/page-", 0) == 0) {
      EXPECT_EQ(s.cookie, "") << s.path;
    }
}

// A page that turns old browsers away is read with the default name; a name and a Referer given are sent,
// and the page stays the Referer of the video it names.
TEST_F(WebIdentity, BrowserNameAndReferer) {
  Loopback site;
  auto current = [](const httplib::Request& r) {
    const std::string agent = r.get_header_value("User-Agent");
    return agent.rfind("Mozilla/5.0 ", 0) == 0 && agent.find("MSIE") == std::string::npos;
  };
  site.Routes().Get("/page", [&](const httplib::Request& request, httplib::Response& response) {
    if (!current(request)) {
      response.status = 403;
      response.set_content("Please use a current browser", "text/html");
      return;
    }
    response.set_content(R"(<video><source src="/video.mp4" type="video/mp4"></video>)", "text/html");
  });
  site.Routes().Get("/video.mp4", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(kVideo, "video/mp4");
  });
  site.Start();
  const std::string agent = "Mozilla/5.0 (X11; Linux x86_64) ZelvoTest/2";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string pageReferer;
    std::string agent;  // sent with every request; empty: any current browser's
  } cases[] = {
      {{}, 0, "", ""},
      {{"--user-agent", agent}, 0, "", agent},
      {{"--user-agent", "MSIE6.0"}, 1, "", "MSIE6.0"},
      {{"--referer", "http://127.0.0.1:1/from"}, 0, "http://127.0.0.1:1/from", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "defaults" : c.args[1]);
    fs::remove_all(dir.Path());
    fs::create_directories(dir.Path());
    site.Clear();
    std::vector<std::string> args = c.args;
    args.push_back(site.Url("/page"));
    const CommandResult r = Get(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::vector<Seen> seen = site.Requests();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].referer, c.pageReferer);
    for (const Seen& s : seen) {
      if (c.agent.empty())
        EXPECT_TRUE(s.userAgent.rfind("Mozilla/5.0 ", 0) == 0) << s.userAgent;
      else
        EXPECT_EQ(s.userAgent, c.agent);
    }
    if (c.status == 0) {
      EXPECT_EQ(ReadFileBytes(dir.File("clip.mp4")), kVideo);
      ASSERT_EQ(seen.size(), 2u);
      EXPECT_EQ(seen[1].referer, site.Url("/page"));
    } else {
      EXPECT_NE(r.err.find("the server answered 403"), std::string::npos) << r.err;
      EXPECT_TRUE(FilesIn(dir.Path()).empty());
    }
  }
}

// The cookies of a cookie file are sent beside those the page sets; the file is read and left as it was.
TEST_F(WebIdentity, ACookieFileIsReadAndLeftAlone) {
  Loopback site;
  site.Routes().Get("/page", [&](const httplib::Request&, httplib::Response& response) {
    response.set_header("Set-Cookie", "visit=v1; Path=/");
    response.set_content("<embed src=\"" + site.Url("/video.flv") + "\">", "text/html");
  });
  site.Routes().Get("/video.flv", [&](const httplib::Request& request, httplib::Response& response) {
    if (!HasCookie(request, "visit=v1") || !HasCookie(request, "token=fromfile") ||
        !HasCookie(request, "hidden=httponly")) {
      response.status = 403;
      return;
    }
    response.set_content(kVideo, "video/x-flv");
  });
  site.Start();
  TempDir home;
  const std::string file = home.File("cookies.txt");
  const std::string text =
      "# Netscape HTTP Cookie File\n"
      "\n"
      "127.0.0.1\tFALSE\t/\tFALSE\t0\ttoken\tfromfile\n"
      "#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t0\thidden\thttponly\n"
      "other.test\tTRUE\t/\tFALSE\t0\tforeign\tnever-sent\r\n";
  WriteFileBytes(file, text);
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);

  const CommandResult r = Get({"--cookies", file, site.Url("/page")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(dir.File("clip.flv")), kVideo);
  EXPECT_EQ(ReadFileBytes(file), text);
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(FilesIn(home.Path()), std::vector<std::string>{"cookies.txt"});
  EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"clip.flv"});
  for (const Seen& s : site.Requests()) EXPECT_EQ(s.cookie.find("foreign"), std::string::npos);

  for (const std::string& bad : {home.File("missing.txt"), home.Path()}) {
    const CommandResult refused = Get({"--cookies", bad, site.Url("/page")});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("option --cookies needs a readable cookie file"), std::string::npos) << refused.err;
  }
}

// Certificates made for the test: an authority, a server it vouches for, and a stranger vouching for itself.
class Certificates {
 public:
  Certificates() {
    const std::string d = Quote(dir_.Path());
    const CommandResult made = RunCommand(
        "cd " + d +
        " && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Zelvo Test Authority' -keyout ca.key "
        "-out ca.pem 2>&1"
        " && openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout server.key -out server.csr 2>&1"
        " && printf 'subjectAltName=IP:127.0.0.1\\n' > san.ext"
        " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile san.ext "
        "-out server.pem 2>&1"
        " && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout stranger.key -out stranger.pem 2>&1");
    EXPECT_EQ(made.status, 0) << made.out;
  }
  std::string File(const std::string& name) const { return dir_.File(name); }

 private:
  TempDir dir_;
};

// Every request is checked against the same authorities: the page, the video, an HLS playlist and each of
// its segments. A certificate that cannot be verified says so and leaves nothing.
TEST_F(WebIdentity, OnlyTrustedCertificatesAreAccepted) {
  Certificates certificates;
  Loopback site(certificates.File("server.pem"), certificates.File("server.key"));
  Loopback stranger(certificates.File("stranger.pem"), certificates.File("stranger.key"));
  auto always = [](const httplib::Request&) { return true; };
  ServeHls(stranger.Routes(), always);
  stranger.Start();
  ServeHls(site.Routes(), always);
  site.Routes().Get("/video.flv", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(kVideo, "video/x-flv");
  });
  site.Routes().Get("/page", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content("<embed src=\"" + site.Url("/video.flv") + "\">", "text/html");
  });
  // A playlist on the trusted host whose second segment lies on the stranger.
  std::string media = ReadFileBytes(HlsFolder() + "/index.m3u8");
  const std::size_t second = media.find("index1.ts");
  ASSERT_NE(second, std::string::npos);
  media.replace(second, 9, stranger.Url("/hls/index1.ts"));
  site.Routes().Get("/mixed.m3u8", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(media, "application/vnd.apple.mpegurl");
  });
  site.Start();

  const std::string authority = certificates.File("ca.pem");
  const std::string untrusted = "the server's certificate could not be verified (";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string env;
    std::string address;
    const char* file;  // empty: the download fails as untrusted
  } cases[] = {
      {"nobody vouches for the site", {}, "", site.Url("/page"), ""},
      {"--ca-certificate", {"--ca-certificate", authority}, "", site.Url("/page"), "clip.flv"},
      {"SSL_CERT_FILE", {}, "-u CURL_CA_BUNDLE SSL_CERT_FILE=" + Quote(authority), site.Url("/page"), "clip.flv"},
      {"an HLS stream", {"--ca-certificate", authority}, "", site.Url("/hls/index.m3u8"), "clip.mp4"},
      {"a segment on a host nobody vouches for", {"--ca-certificate", authority}, "", site.Url("/mixed.m3u8"), ""},
      {"the stranger's own certificate trusted instead",
       {"--ca-certificate", certificates.File("stranger.pem")},
       "",
       site.Url("/page"),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir.Path());
    fs::create_directories(dir.Path());
    std::vector<std::string> args = c.args;
    args.push_back(c.address);
    const CommandResult r = Get(args, c.env);
    if (*c.file) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{c.file});
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(untrusted), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("certificate", r.err.find(untrusted) + untrusted.size()), std::string::npos) << r.err;
      EXPECT_TRUE(FilesIn(dir.Path()).empty());
    }
  }
  const CommandResult missing = Get({"--ca-certificate", certificates.File("none.pem"), site.Url("/page")});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("option --ca-certificate needs a readable certificate file"), std::string::npos);
}

}  // namespace
