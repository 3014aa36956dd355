// Today's addresses through zelvo-get --events against the loopback server: direct media links, pages
// of each modern rule, pages that are too large, and a page naming an HLS stream.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/run_command.h"
#include "common/test_server.h"

#ifndef ZELVO_GET
#error "ZELVO_GET must name the zelvo-get program"
#endif

namespace {

using Result = CommandResult;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Bytes that start like a file of each container, long enough to need several reads.
std::string Mp4Bytes(std::size_t size) {
  std::string s(
      "\0\0\0\x20"
      "ftypisom",
      12);
  for (std::size_t i = s.size(); i < size; ++i) s += static_cast<char>('a' + i % 23);
  return s;
}
std::string WebmBytes(std::size_t size) {
  std::string s("\x1A\x45\xDF\xA3", 4);
  for (std::size_t i = s.size(); i < size; ++i) s += static_cast<char>('A' + i % 19);
  return s;
}

class WebPages : public ::testing::Test {
 protected:
  TestServer server;
  TempDir dir;
  TempDir config;

  Result Get(const std::string& address, const std::string& name = "clip") {
    return RunCommand("env XDG_CONFIG_HOME=" + Quote(config.Path()) + " no_proxy='*' " + Quote(ZELVO_GET) +
                      " --events -q -o " + Quote(dir.Path()) + " -n " + Quote(name) + " " + Quote(address));
  }
};

// The answer to the page request is the video: it is written straight to the target as the stream.
TEST_F(WebPages, DirectMediaAnswersAreTheStream) {
  struct Case {
    const char* name;
    std::string path;
    std::string contentType;
    std::string body;
    std::string file;
    std::string type;
  } cases[] = {
      {"mp4 link", "/media/clip.mp4", "video/mp4", Mp4Bytes(5000), "clip.mp4", "MP4"},
      {"extension wins over type", "/media/clip.m4v", "application/octet-stream", WebmBytes(3000), "clip.mp4", "MP4"},
      {"no extension, Content-Type", "/stream?id=4", "video/webm", WebmBytes(2500), "clip.webm", "WEBM"},
      {"octet-stream WebM by its bytes", "/get/42", "application/octet-stream", WebmBytes(70000), "clip.webm", "WEBM"},
      {"a short answer by its bytes", "/get/43", "binary/octet-stream", Mp4Bytes(300), "clip.mp4", "MP4"},
      {"text/plain FLV by its bytes", "/get/44", "text/plain", "FLV\x01\x05" + std::string(2000, 'f'), "clip.flv",
       "FLV"},
      {"unknown video type", "/live/ts", "video/mp2t", std::string(4000, '\x47'), "clip.flv", "FLV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bare = c.path.substr(0, c.path.find('?'));
    server.Route(bare, {.body = c.body, .contentType = c.contentType});
    server.ClearRequests();
    std::filesystem::remove_all(dir.Path());
    std::filesystem::create_directories(dir.Path());
    Result r = Get(server.Url(c.path));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(server.Requests().size(), 1u) << "one request, no second one for the stream";
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{c.file}) << "no page file";
    EXPECT_EQ(ReadFileBytes(dir.File(c.file)), c.body);
    auto lines = Lines(r.out);
    ASSERT_GE(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines.front(), "length " + std::to_string(c.body.size()) + " 0") << "not parsing once known";
    EXPECT_EQ(lines[lines.size() - 2], "finish");
    EXPECT_EQ(lines.back(), "done 1 " + c.type + " " + dir.File(c.file));
  }
}

// A page of each modern rule: the video's address is found, resolved, and requested with the page as
// Referer; the target's extension follows the video's type.
TEST_F(WebPages, PagesOfEachRule) {
  const std::string video = Mp4Bytes(4000);
  server.Route("/v/element.mp4", {.body = video, .contentType = "video/mp4"});
  server.Route("/v/ld-stream", {.body = WebmBytes(3000), .contentType = "video/webm"});
  server.Route("/v/meta.webm", {.body = WebmBytes(2000), .contentType = "application/octet-stream"});
  server.Route("/v/hi.mp4", {.body = video, .contentType = "application/octet-stream"});
  server.Route("/v/lo.mp4", {.body = "low", .contentType = "video/mp4"});
  struct Case {
    const char* name;
    std::string page;
    std::string media;  // requested second
    std::string file;
    std::string type;
  } cases[] = {
      {"video element", R"(<video controls><source src="../v/element.mp4" type="video/mp4"></video>)", "/v/element.mp4",
       "clip.mp4", "MP4"},
      {"JSON-LD", R"(<script type="application/ld+json">{"@context":"https://schema.org","@graph":[
         {"@type":"VideoObject","embedUrl":"/embed/1","contentUrl":"\/v\/ld-stream"}]}</script>)",
       "/v/ld-stream", "clip.webm", "WEBM"},
      {"meta tag", R"(<head><base href="/v/"><meta content="meta.webm" property="og:video"></head>)", "/v/meta.webm",
       "clip.webm", "WEBM"},
      {"player script", R"(<script>jwplayer("p").setup({sources: [{file: "/v/lo.mp4", label: "360p"},
         {file: "/v/hi.mp4", label: "720p"}]});</script>)",
       "/v/hi.mp4", "clip.mp4", "MP4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Route("/watch/page", {.body = "<!DOCTYPE html><html>" + c.page + "</html>"});
    server.ClearRequests();
    std::filesystem::remove_all(dir.Path());
    std::filesystem::create_directories(dir.Path());
    Result r = Get(server.Url("/watch/page"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(server.Requests(), (std::vector<std::string>{server.Url("/watch/page"), server.Url(c.media)}));
    EXPECT_EQ(server.Referers(), (std::vector<std::string>{"", server.Url("/watch/page")}));
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{c.file}) << "the page file is deleted";
    auto lines = Lines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().substr(0, 7), "length ");
    EXPECT_EQ(lines.front().back(), '1') << "the page is parsed";
    EXPECT_EQ(lines.back(), "done 1 " + c.type + " " + dir.File(c.file));
  }
}

// The design's own rules come first: a page with an old-style .flv name and a <video> takes the .flv.
TEST_F(WebPages, GenericRulesComeBeforeTheModernOnes) {
  server.Route("/old.flv", {.body = "FLV-old", .contentType = "video/x-flv"});
  server.Route("/new.mp4", {.body = Mp4Bytes(100), .contentType = "video/mp4"});
  server.Route("/page", {.body = "<video src=\"/new.mp4\"></video><embed src=\"" + server.Url("/old.flv") + "\">"});
  Result r = Get(server.Url("/page"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(server.Requests().back(), server.Url("/old.flv"));
  EXPECT_EQ(ReadFileBytes(dir.File("clip.flv")), "FLV-old");
}

TEST_F(WebPages, RefusedAndMissingAddresses) {
  struct Case {
    const char* name;
    std::string page;
    TestResponse answer;
    int status;
    std::string message;
  } cases[] = {
      {"a candidate of another scheme",
       "/p1",
       {.body = R"(<video src="rtmp://live.test/app/s"></video>)"},
       1,
       "could not open the address"},
      {"a redirect to another scheme",
       "/p2",
       {.status = 302, .location = "file:///etc/passwd"},
       1,
       "could not open the address"},
      {"a page with only a poster",
       "/p3",
       {.body = R"(<video poster="/p.jpg"><source src="/p.png"></video>)"},
       3,
       "no video found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Route(c.page, c.answer);
    server.ClearRequests();
    Result r = Get(server.Url(c.page));
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(server.Requests().size(), 1u) << "nothing further was requested";
    EXPECT_TRUE(FilesIn(dir.Path()).empty());
  }
}

// A page larger than a page can be is dropped unread: code 1, no file, and memory stays small.
TEST_F(WebPages, AHugeNonMediaPageIsNotScanned) {
  std::string page = "<html><body>" + std::string(70 * 1024 * 1024, 'x');
  page += "<video src=\"/late.mp4\"></video></body></html>";
  server.Route("/huge", {.body = std::move(page), .contentType = "text/html"});
  // Timed by /usr/bin/time, which measures zelvo-get itself and not this large test process.
  Result r = RunCommand("env XDG_CONFIG_HOME=" + Quote(config.Path()) + " no_proxy='*' /usr/bin/time -f %M -o " +
                        Quote(config.File("peak")) + " " + Quote(ZELVO_GET) + " --events -q -o " + Quote(dir.Path()) +
                        " -n clip " + Quote(server.Url("/huge")));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("could not find the video's address"), std::string::npos) << r.err;
  auto lines = Lines(r.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "error 1");
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(FilesIn(dir.Path()).empty()) << "the partial page file is removed";
  // The last line is the peak; a line about the exit status may come before it.
  const auto timed = Lines(ReadFileBytes(config.File("peak")));
  ASSERT_FALSE(timed.empty());
  const long peakKiB = std::stol(timed.back());
  EXPECT_LT(peakKiB, 64 * 1024) << "peak memory of zelvo-get in KiB";
}

// An HLS stream named on a page goes to the playlist downloader and becomes an MP4.
TEST_F(WebPages, APageNamingAnHlsStream) {
  TempDir hls;
  Result made = RunCommand(
      "ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=10 -f lavfi -i sine=frequency=440 -t 4 "
      "-c:v libx264 -g 10 -c:a aac -f hls -hls_time 1 -hls_playlist_type vod " +
      Quote(hls.File("index.m3u8")));
  ASSERT_EQ(made.status, 0) << made.err;
  for (const std::string& name : FilesIn(hls.Path()))
    server.Route("/hls/" + name,
                 {.body = ReadFileBytes(hls.File(name)),
                  .contentType = name.ends_with(".m3u8") ? "application/vnd.apple.mpegurl" : "video/mp2t"});
  server.Route("/show", {.body = R"(<video><source src="/hls/index.m3u8" type="application/x-mpegURL"></video>)"});
  Result r = Get(server.Url("/show"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"clip.mp4"});
  auto lines = Lines(r.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "done 1 MP4 " + dir.File("clip.mp4"));
  EXPECT_EQ(server.Referers().at(1), server.Url("/show")) << "the playlist is asked for with the page as Referer";
  Result probe =
      RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 " + Quote(dir.File("clip.mp4")));
  ASSERT_EQ(probe.status, 0) << probe.err;
  EXPECT_NEAR(std::stod(probe.out), 4.0, 0.3);

  // Without ffmpeg the same page fails and says what to install.
  TempDir emptyBin;
  Result without =
      RunCommand("env PATH=" + Quote(emptyBin.Path()) + " XDG_CONFIG_HOME=" + Quote(config.Path()) + " no_proxy='*' " +
                 Quote(ZELVO_GET) + " -q -o " + Quote(dir.Path()) + " -n again " + Quote(server.Url("/show")));
  EXPECT_EQ(without.status, 1);
  EXPECT_NE(without.err.find("this stream needs ffmpeg: install it"), std::string::npos) << without.err;
  EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"clip.mp4"});
}

}  // namespace
