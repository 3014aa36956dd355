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

// Only text closed by a newline counts as a line: "a\nb" gives just "a", a blank line gives an
// empty string, and empty text gives an empty vector. Callers therefore check the size before they
// use front(), back() or an index from the end, which would be undefined on an empty vector.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// The iterator gives entries in no set order, so the names are sorted to compare with a literal
// list. It lists one level only and throws when the folder does not exist, which is why tests that
// clear the folder also create it again.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Bytes that start like a file of each container, long enough to need several reads.
std::string Mp4Bytes(std::size_t size) {
  // The length is given because the literal starts with zero bytes, where a plain C string would
  // end: 4 size bytes and the 8 of "ftypisom" make 12. The literal is split because a hex escape
  // takes every hex digit after it, so "\x20" followed directly by "f" would be read as one longer
  // escape.
  std::string s(
      "\0\0\0\x20"
      "ftypisom",
      12);
  // Filling starts at index 12, with 'm'. The pattern repeats every 23 bytes, which divides no
  // power of two, so blocks of such a size written in the wrong order would show in a byte
  // comparison. A size below 12 still gives the 12 header bytes.
  for (std::size_t i = s.size(); i < size; ++i) s += static_cast<char>('a' + i % 23);
  return s;
}
// Four signature bytes, then capitals with a period of 19. Both differ from what Mp4Bytes makes,
// so a test that saves one video in place of the other fails on the content and not only on the
// name.
std::string WebmBytes(std::size_t size) {
  std::string s("\x1A\x45\xDF\xA3", 4);
  for (std::size_t i = s.size(); i < size; ++i) s += static_cast<char>('A' + i % 19);
  return s;
}

// GoogleTest builds a new fixture for each test, so routes, recorded requests and both folders
// start fresh there, but not between the cases of a loop inside one test. Such loops clear the
// request log, and empty the folder where a case saves something, before each run; otherwise the
// exact comparisons would also see the previous case.
class WebPages : public ::testing::Test {
 protected:
  TestServer server;
  TempDir dir;
  // Given to the program as XDG_CONFIG_HOME, so settings of whoever runs the tests stay out of the
  // result. It is apart from dir, whose listing must show nothing but downloads.
  TempDir config;

  // Runs the program through the shell and returns its status, output and error text. Every part
  // is quoted except options, which goes in raw so that "--all --subs" becomes two arguments; a
  // value with spaces in it would have to be quoted by the caller. no_proxy='*' keeps a proxy set
  // in the environment from taking the loopback requests.
  Result Get(const std::string& address, const std::string& name = "clip", const std::string& options = "") {
    return RunCommand("env XDG_CONFIG_HOME=" + Quote(config.Path()) + " no_proxy='*' " + Quote(ZELVO_GET) +
                      " --events -q -o " + Quote(dir.Path()) + " -n " + Quote(name) + " " + options + " " +
                      Quote(address));
  }

  // remove_all deletes the folder itself too, so it has to be made again at the same path: FilesIn
  // would throw without it. Recorded requests are untouched; a test that compares them calls
  // ClearRequests as well.
  void EmptyFolder() {
    std::filesystem::remove_all(dir.Path());
    std::filesystem::create_directories(dir.Path());
  }

  // A short HLS stream made by ffmpeg, served under /hls/.
  void ServeHls(TempDir& hls, int seconds = 3) {
    // At 10 frames a second, -g 10 puts a key frame at each second, and -hls_time 1 can then cut
    // there, so the stream has several segments and a download that loses one comes out clearly
    // shorter.
    Result made =
        RunCommand("ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=10 -f lavfi -i sine=frequency=440 -t " +
                   std::to_string(seconds) +
                   " "
                   "-c:v libx264 -g 10 -c:a aac -f hls -hls_time 1 -hls_playlist_type vod " +
                   Quote(hls.File("index.m3u8")));
    // A failed assertion returns from this helper alone: no route is added and the test is already
    // marked as failed. ASSERT_EQ also requires the function to return void.
    ASSERT_EQ(made.status, 0) << made.err;
    // The playlist and its segments are served from the same folder, so the relative segment names
    // that ffmpeg wrote into index.m3u8 resolve to these routes.
    for (const std::string& name : FilesIn(hls.Path()))
      server.Route("/hls/" + name,
                   {.body = ReadFileBytes(hls.File(name)),
                    .contentType = name.ends_with(".m3u8") ? "application/vnd.apple.mpegurl" : "video/mp2t"});
  }
};

// The answer to the page request is the video: it is written straight to the target as the stream.
TEST_F(WebPages, DirectMediaAnswersAreTheStream) {
  // The cases set path, Content-Type and bytes against each other to fix which one decides. A .m4v
  // path with WebM bytes and a general type is still saved as MP4; without a telling extension the
  // video type decides; with a general type or text/plain the first bytes do. A video type with no
  // container of its own here, video/mp2t, ends as FLV.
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
    // Routes are registered without the query: "/stream?id=4" becomes "/stream". A path with no
    // '?' makes find return npos, and substr then keeps it whole. The request below still uses the
    // full path.
    std::string bare = c.path.substr(0, c.path.find('?'));
    server.Route(bare, {.body = c.body, .contentType = c.contentType});
    // Without this, the count of one request below would include those of earlier cases.
    server.ClearRequests();
    std::filesystem::remove_all(dir.Path());
    std::filesystem::create_directories(dir.Path());
    Result r = Get(server.Url(c.path));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(server.Requests().size(), 1u) << "one request, no second one for the stream";
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{c.file}) << "no page file";
    EXPECT_EQ(ReadFileBytes(dir.File(c.file)), c.body);
    auto lines = Lines(r.out);
    // Three lines are the least the checks below need: the length first, "finish" next to last and
    // "done" last. For the first case the opening line is "length 5000 0"; its last digit is 0
    // here and 1 in the tests where a page has to be parsed.
    ASSERT_GE(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines.front(), "length " + std::to_string(c.body.size()) + " 0") << "not parsing once known";
    EXPECT_EQ(lines[lines.size() - 2], "finish");
    EXPECT_EQ(lines.back(), "done 1 " + c.type + " " + dir.File(c.file));
  }
}

// A page of each modern rule: the video's address is found, resolved, and requested with the page as
// Referer; the target's extension follows the video's type.
TEST_F(WebPages, PagesOfEachRule) {
  // The types are chosen so that the extension has to come from different places: ld-stream has
  // none in its path and gets .webm from its Content-Type, while meta.webm and hi.mp4 are served
  // as octet-stream and keep the one in their address.
  const std::string video = Mp4Bytes(4000);
  server.Route("/v/element.mp4", {.body = video, .contentType = "video/mp4"});
  server.Route("/v/ld-stream", {.body = WebmBytes(3000), .contentType = "video/webm"});
  server.Route("/v/meta.webm", {.body = WebmBytes(2000), .contentType = "application/octet-stream"});
  server.Route("/v/hi.mp4", {.body = video, .contentType = "application/octet-stream"});
  server.Route("/v/lo.mp4", {.body = "low", .contentType = "video/mp4"});
  // Each page also tests how an address is resolved. From /watch/page, "../v/element.mp4" gives
  // /v/element.mp4; the base "/v/" with "meta.webm" gives /v/meta.webm; the JSON text
  // "\/v\/ld-stream" loses its backslashes. Where there is a choice, contentUrl is taken over
  // embedUrl, and 720p over the 360p listed before it.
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
    // Every case reuses this path, so relative addresses resolve from the same place each time.
    // The test relies on a second Route for a path taking the place of the first.
    server.Route("/watch/page", {.body = "<!DOCTYPE html><html>" + c.page + "</html>"});
    server.ClearRequests();
    std::filesystem::remove_all(dir.Path());
    std::filesystem::create_directories(dir.Path());
    Result r = Get(server.Url("/watch/page"));
    EXPECT_EQ(r.status, 0) << r.err;
    // The whole list is compared, order included, so a try at /embed/1 or at the 360p file would
    // fail here even if the right video were saved in the end.
    EXPECT_EQ(server.Requests(), (std::vector<std::string>{server.Url("/watch/page"), server.Url(c.media)}));
    EXPECT_EQ(server.Referers(), (std::vector<std::string>{"", server.Url("/watch/page")}));
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{c.file}) << "the page file is deleted";
    auto lines = Lines(r.out);
    ASSERT_FALSE(lines.empty());
    // The number between is left open; just the word and the closing flag are fixed.
    EXPECT_EQ(lines.front().substr(0, 7), "length ");
    EXPECT_EQ(lines.front().back(), '1') << "the page is parsed";
    EXPECT_EQ(lines.back(), "done 1 " + c.type + " " + dir.File(c.file));
  }
}

// The classic rules come first: a page with an old-style .flv name and a <video> takes the .flv.
TEST_F(WebPages, GenericRulesComeBeforeTheModernOnes) {
  // The <video> stands before the <embed> in the page, so the .flv wins by its rule and not by its
  // position. Its address is written out in full, as the classic rules need it.
  server.Route("/old.flv", {.body = "FLV-old", .contentType = "video/x-flv"});
  server.Route("/new.mp4", {.body = Mp4Bytes(100), .contentType = "video/mp4"});
  server.Route("/page", {.body = "<video src=\"/new.mp4\"></video><embed src=\"" + server.Url("/old.flv") + "\">"});
  Result r = Get(server.Url("/page"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(server.Requests().back(), server.Url("/old.flv"));
  EXPECT_EQ(ReadFileBytes(dir.File("clip.flv")), "FLV-old");
}

// Status 1 stands for an address that was found but cannot be opened, status 3 for a page that
// names no video. A candidate or a redirect with a scheme other than the web's ends the run after
// the first request, and images in poster or source do not count as videos. The folder is not
// cleared between cases because each one must leave it empty.
TEST_F(WebPages, RefusedAndMissingAddresses) {
  struct Case {
    const char* name;
    std::string page;
    // A whole response and not just a body, so that a case can answer with a redirect in place of
    // a page.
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
  // The only video tag comes after 70 MiB of filler. Reading the page to its end would find
  // /late.mp4 and request it, which the status and the request count below would show.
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
  // The limit is 65536 KiB, or 64 MiB, which is less than the page's 70 MiB: a program that held
  // the whole page in memory could not stay under it.
  EXPECT_LT(peakKiB, 64 * 1024) << "peak memory of zelvo-get in KiB";
}

// An HLS stream named on a page goes to the playlist downloader and becomes an MP4.
TEST_F(WebPages, APageNamingAnHlsStream) {
  TempDir hls;
  ServeHls(hls, 4);
  // The playlist's address is relative to the server, and its type is the HLS one in the older
  // x-mpegURL spelling.
  server.Route("/show", {.body = R"(<video><source src="/hls/index.m3u8" type="application/x-mpegURL"></video>)"});
  Result r = Get(server.Url("/show"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"clip.mp4"});
  auto lines = Lines(r.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "done 1 MP4 " + dir.File("clip.mp4"));
  // Request 0 is the page and request 1 the playlist. at() throws if the playlist was never asked
  // for, where an index would read past the end.
  EXPECT_EQ(server.Referers().at(1), server.Url("/show")) << "the playlist is asked for with the page as Referer";
  Result probe =
      RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 " + Quote(dir.File("clip.mp4")));
  ASSERT_EQ(probe.status, 0) << probe.err;
  // The tolerance allows for rounding to whole audio and video frames, yet stays well below the
  // one second that a missing segment would take away.
  EXPECT_NEAR(std::stod(probe.out), 4.0, 0.3);

  // Without ffmpeg the same page fails and says what to install.
  TempDir emptyBin;
  // PATH names an empty folder, so ffmpeg cannot be found. env looks up its program with that same
  // PATH, so ZELVO_GET has to be a path and not a bare name. The output name "again" keeps
  // anything left by this run apart from the clip.mp4 of the first, which must be the only file at
  // the end.
  Result without =
      RunCommand("env PATH=" + Quote(emptyBin.Path()) + " XDG_CONFIG_HOME=" + Quote(config.Path()) + " no_proxy='*' " +
                 Quote(ZELVO_GET) + " -q -o " + Quote(dir.Path()) + " -n again " + Quote(server.Url("/show")));
  EXPECT_EQ(without.status, 1);
  EXPECT_NE(without.err.find("this stream needs ffmpeg: install it"), std::string::npos) << without.err;
  EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"clip.mp4"});
}

// Pages that keep their video in their state or in a plug-in: the address is found and requested with the
// page as Referer, the best of several by height.
TEST_F(WebPages, PagesOfTheStateAndEmbedRules) {
  const std::string video = Mp4Bytes(6000);
  server.Route("/v/next.mp4", {.body = video, .contentType = "video/mp4"});
  server.Route("/v/hi.mp4", {.body = video, .contentType = "video/mp4"});
  // Only 100 bytes against 6000 for the taller one, so the body check tells them apart too.
  server.Route("/v/lo.mp4", {.body = Mp4Bytes(100), .contentType = "video/mp4"});
  server.Route("/v/embed.mp4", {.body = video, .contentType = "application/octet-stream"});
  server.Route("/v/object", {.body = WebmBytes(3000), .contentType = "video/webm"});
  // The first page hides the address several objects deep in its JSON. The second lists 240 before
  // 720, so taking the first entry would fail. The embed claims a Flash type but its address ends
  // in .mp4; the object's address has no extension, and its type attribute marks it as a video.
  struct Case {
    const char* name;
    std::string page;
    std::string media;
    std::string file;
    std::string body;
  } cases[] = {
      {"__NEXT_DATA__",
       R"(<script id="__NEXT_DATA__" type="application/json">{"props":{"pageProps":{"clip":{"title":"x",
         "src":"/v/next.mp4"}}}}</script>)",
       "/v/next.mp4", "clip.mp4", video},
      {"best of several by height",
       R"(<script>window.__PLAYER__ = {"renditions":[{"url":"/v/lo.mp4","height":240},
         {"url":"/v/hi.mp4","height":720}]};</script>)",
       "/v/hi.mp4", "clip.mp4", video},
      {"embed", R"(<embed src="/v/embed.mp4" type="application/x-shockwave-flash">)", "/v/embed.mp4", "clip.mp4",
       video},
      {"object data by its type", R"(<object data="/v/object" type="video/webm"></object>)", "/v/object", "clip.webm",
       WebmBytes(3000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Route("/watch/page", {.body = "<!DOCTYPE html><html>" + std::string(c.page) + "</html>"});
    server.ClearRequests();
    EmptyFolder();
    Result r = Get(server.Url("/watch/page"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(server.Requests(), (std::vector<std::string>{server.Url("/watch/page"), server.Url(c.media)}));
    EXPECT_EQ(server.Referers(), (std::vector<std::string>{"", server.Url("/watch/page")}));
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{c.file});
    EXPECT_EQ(ReadFileBytes(dir.File(c.file)), c.body);
  }
}

// An HLS stream named in a window assignment, its slashes escaped as \u002F, is fetched whole by ffmpeg.
TEST_F(WebPages, AnHlsStreamInTheWindowState) {
  TempDir hls;
  ServeHls(hls);
  const std::string escaped =
      "http:\\u002F\\u002F127.0.0.1:" + std::to_string(server.Port()) + "\\u002Fhls\\u002Findex.m3u8";
  server.Route("/show", {.body = "<script>window.__INITIAL_STATE__ = {\"video\":{\"id\":4,\"streams\":{\"hls\":\"" +
                                 escaped + "\"}}};</script>"});
  Result r = Get(server.Url("/show"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"clip.mp4"});
  // Stops the test before at(1) could throw. More than two requests are expected, since the
  // segments follow the playlist.
  ASSERT_GE(server.Requests().size(), 2u);
  EXPECT_EQ(server.Requests().at(1), server.Url("/hls/index.m3u8"));
  Result probe =
      RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 " + Quote(dir.File("clip.mp4")));
  ASSERT_EQ(probe.status, 0) << probe.err;
  EXPECT_NEAR(std::stod(probe.out), 3.0, 0.3);
}

// A page whose player sits in a frame: its frames are read in order with the page as Referer, at most five,
// and the first that names a video gives it, requested with the frame as Referer.
TEST_F(WebPages, PlayersInFrames) {
  const std::string video = Mp4Bytes(5000);
  server.Route("/v/framed.mp4", {.body = video, .contentType = "video/mp4"});
  server.Route("/f/empty", {.body = "<p>an advert</p>"});
  server.Route("/f/missing", {.status = 404, .body = "gone"});
  server.Route("/f/player", {.body = R"(<video><source src="/v/framed.mp4" type="video/mp4"></video>)"});
  // Builds a page that holds nothing but frames, in the order given, so a video can come only from
  // one of them.
  auto frames = [](std::vector<std::string> paths) {
    std::string page = "<h1>Watch</h1>";
    for (const auto& path : paths) page += "<iframe src=\"" + path + "\"></iframe>";
    return page;
  };
  // framesRead is the part of the page's frames that must be requested. In the first case reading
  // stops at the player, so the fourth frame is left alone. In the third, the missing frame uses
  // up the fifth place and the player, as sixth, is not reached: a failed frame counts toward the
  // limit. The "?2" endings make addresses differ while the same route answers them.
  struct Case {
    const char* name;
    std::string page;
    std::vector<std::string> framesRead;
    int status;
  } cases[] = {
      {"the player's frame after others",
       frames({"/f/missing", "/f/empty", "/f/player", "/f/empty"}),
       {"/f/missing", "/f/empty", "/f/player"},
       0},
      {"the fifth frame is read",
       frames({"/f/empty", "/f/missing", "/f/empty?2", "/f/empty?3", "/f/player"}),
       {"/f/empty", "/f/missing", "/f/empty?2", "/f/empty?3", "/f/player"},
       0},
      {"the sixth is not",
       frames({"/f/empty", "/f/empty?2", "/f/empty?3", "/f/empty?4", "/f/missing", "/f/player"}),
       {"/f/empty", "/f/empty?2", "/f/empty?3", "/f/empty?4", "/f/missing"},
       3},
      {"frames of frames are not read", frames({"/f/outer"}), {"/f/outer"}, 3},
  };
  // Its only frame is the player, so following frames one level deeper would save a video and
  // break the last case, which expects status 3.
  server.Route("/f/outer", {.body = frames({"/f/player"})});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Route("/watch", {.body = c.page});
    server.ClearRequests();
    EmptyFolder();
    Result r = Get(server.Url("/watch"));
    EXPECT_EQ(r.status, c.status) << r.err;
    // The two lists run in parallel, one Referer for each request. For the first case they come to
    // the page with none, then missing, empty and player with the page, and last framed.mp4 with
    // /f/player.
    std::vector<std::string> requests{server.Url("/watch")}, referers{""};
    for (const auto& frame : c.framesRead) {
      requests.push_back(server.Url(frame));
      referers.push_back(server.Url("/watch"));
    }
    if (c.status == 0) {
      requests.push_back(server.Url("/v/framed.mp4"));
      referers.push_back(server.Url("/f/player"));
      EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"clip.mp4"});
      EXPECT_EQ(ReadFileBytes(dir.File("clip.mp4")), video);
    } else {
      EXPECT_NE(r.err.find("no video found"), std::string::npos) << r.err;
      EXPECT_TRUE(FilesIn(dir.Path()).empty()) << "no frame is left behind as a page file";
    }
    EXPECT_EQ(server.Requests(), requests);
    EXPECT_EQ(server.Referers(), referers);
  }
}

// A page of two videos: --all saves both, each to its own file; without it the first, and a line says so.
TEST_F(WebPages, EveryVideoOfAPage) {
  // Different containers and lengths, so neither file can pass for the other.
  const std::string first = Mp4Bytes(4000), second = WebmBytes(3000);
  server.Route("/v/one.mp4", {.body = first, .contentType = "video/mp4"});
  server.Route("/v/two.webm", {.body = second, .contentType = "video/webm"});
  server.Route("/two", {.body = R"(<video src="/v/one.mp4"></video><p>and</p><video src="/v/two.webm"></video>)"});

  Result one = Get(server.Url("/two"));
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"clip.mp4"});
  EXPECT_EQ(ReadFileBytes(dir.File("clip.mp4")), first);
  // The whole error text is compared, so any further message would fail the test.
  EXPECT_EQ(one.err, "zelvo-get: " + server.Url("/two") + ": The page names 2 videos; --all saves every one.\n");

  EmptyFolder();
  server.ClearRequests();
  Result all = Get(server.Url("/two"), "clip", "--all");
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.err, "");
  const std::vector<std::string> files = FilesIn(dir.Path());
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(ReadFileBytes(dir.File("clip.mp4")), first);
  // The second file's exact name is left open, and it may sort before or after clip.mp4, so it is
  // taken as whichever of the two is not clip.mp4.
  const std::string other = files[0] == "clip.mp4" ? files[1] : files[0];
  EXPECT_TRUE(other.starts_with("clip") && other.ends_with(".webm")) << other;
  EXPECT_EQ(ReadFileBytes(dir.File(other)), second);
  auto lines = Lines(all.out);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("done 1 "); }),
            2);
  EXPECT_EQ(server.Referers().back(), server.Url("/two"))
      << "the second video too is asked for with the page as Referer";

  // With --subs too, each video's tracks go beside that video.
  EmptyFolder();
  server.Route("/subs/one.vtt", {.body = "WEBVTT\n\none", .contentType = "text/vtt"});
  server.Route("/subs/two.vtt", {.body = "WEBVTT\n\ntwo", .contentType = "text/vtt"});
  server.Route("/two-subs", {.body = R"(<video src="/v/one.mp4"><track src="/subs/one.vtt" srclang="en"></video>
      <video src="/v/two.webm"><track src="/subs/two.vtt" srclang="fr"></video>)"});
  Result subs = Get(server.Url("/two-subs"), "clip", "--all --subs");
  EXPECT_EQ(subs.status, 0) << subs.err;
  std::vector<std::string> saved = FilesIn(dir.Path());
  // Two videos and one subtitle track for each.
  ASSERT_EQ(saved.size(), 4u);
  EXPECT_EQ(ReadFileBytes(dir.File("clip.en.vtt")), "WEBVTT\n\none");
  const auto webm = std::find_if(saved.begin(), saved.end(), [](const std::string& f) { return f.ends_with(".webm"); });
  ASSERT_NE(webm, saved.end());
  // The 5 is the length of ".webm". The base must differ from "clip", or the French track could
  // not be shown to sit beside the second video and not the first.
  const std::string base = webm->substr(0, webm->size() - 5);
  EXPECT_NE(base, "clip");
  EXPECT_EQ(ReadFileBytes(dir.File(base + ".fr.vtt")), "WEBVTT\n\ntwo");

  // A page of one video says nothing more with or without --all.
  EmptyFolder();
  // One address named twice counts as one video: no second file is saved and no hint is printed.
  server.Route("/single", {.body = R"(<video src="/v/one.mp4"></video><video src="/v/one.mp4"></video>)"});
  Result single = Get(server.Url("/single"), "clip", "--all");
  EXPECT_EQ(single.status, 0) << single.err;
  EXPECT_EQ(single.err, "");
  EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"clip.mp4"});
}

// --subs saves each subtitle track beside the video as NAME.LANG.vtt; a track that cannot be had is said and
// the video still comes; without --subs no track is asked for.
TEST_F(WebPages, SubtitlesBesideTheVideo) {
  const std::string video = Mp4Bytes(4000);
  // The CRLF line ends here, against plain ones in the other track, show that a track is stored
  // without its line ends being changed.
  const std::string english = "WEBVTT\r\n\r\n00:00.000 --> 00:01.000\r\nHello\r\n";
  const std::string plain = "WEBVTT\n\n00:00.000 --> 00:01.000\nOla\n";
  server.Route("/v/clip.mp4", {.body = video, .contentType = "video/mp4"});
  server.Route("/subs/en.vtt", {.body = english, .contentType = "text/vtt"});
  server.Route("/subs/pt", {.body = plain, .contentType = "text/vtt"});
  server.Route("/subs/gone.vtt", {.status = 404, .body = "no"});
  // The second track has no srclang and is saved under "und". The chapters track is no subtitle,
  // so it is neither requested nor reported, although its address has no route. The last track
  // answers 404, which costs one line on the error output but neither the video nor the status.
  server.Route("/page", {.body = R"(<video src="/v/clip.mp4">
      <track kind="subtitles" src="/subs/en.vtt" srclang="en" default>
      <track kind="captions" src="/subs/pt">
      <track kind="chapters" src="/subs/chapters.vtt" srclang="en">
      <track kind="subtitles" src="/subs/gone.vtt" srclang="de"></video>)"});

  Result r = Get(server.Url("/page"), "clip", "--subs");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"clip.en.vtt", "clip.mp4", "clip.und.vtt"}));
  EXPECT_EQ(ReadFileBytes(dir.File("clip.en.vtt")), english) << "byte for byte";
  EXPECT_EQ(ReadFileBytes(dir.File("clip.und.vtt")), plain);
  EXPECT_EQ(ReadFileBytes(dir.File("clip.mp4")), video);
  EXPECT_EQ(r.err, "zelvo-get: " + server.Url("/page") + ": could not save the subtitles " +
                       server.Url("/subs/gone.vtt") + "\n");
  const auto requests = server.Requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), server.Url("/subs/chapters.vtt")), 0);
  const auto referers = server.Referers();
  // Starts at 1 because request 0 is the page itself, sent without a Referer. The rest covers the
  // video and every track asked for, the failing one included.
  for (std::size_t i = 1; i < referers.size(); ++i) EXPECT_EQ(referers[i], server.Url("/page"));

  EmptyFolder();
  // The routes stay in place, so this run reads the same page and differs only in the missing
  // option.
  server.ClearRequests();
  Result without = Get(server.Url("/page"));
  EXPECT_EQ(without.status, 0) << without.err;
  EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"clip.mp4"});
  EXPECT_EQ(server.Requests(), (std::vector<std::string>{server.Url("/page"), server.Url("/v/clip.mp4")}));
}

// A video the classic rules find takes the page's tracks too: its own element's, and not another video's.
TEST_F(WebPages, SubtitlesBesideAVideoTheClassicRulesFind) {
  const std::string english = "WEBVTT\n\n00:00.000 --> 00:01.000\nOld\n";
  // The .mov is picked by the classic rules, and its extension carries over to clip.mov.
  server.Route("/v/old.mov", {.body = "MOV-old", .contentType = "video/quicktime"});
  server.Route("/subs/en.vtt", {.body = english, .contentType = "text/vtt"});
  server.Route("/subs/other.vtt", {.body = "WEBVTT\n\nother", .contentType = "text/vtt"});
  // The classic rules take the address as written: a whole one.
  server.Route("/page", {.body = "<video src=\"" + server.Url("/v/old.mov") +
                                 R"("><track kind="subtitles" src="/subs/en.vtt" srclang="en"></video>
      <video src="/v/other.mp4"><track kind="subtitles" src="/subs/other.vtt" srclang="fr"></video>)"});
  Result r = Get(server.Url("/page"), "clip", "--subs");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"clip.en.vtt", "clip.mov"}));
  EXPECT_EQ(ReadFileBytes(dir.File("clip.en.vtt")), english);
  EXPECT_EQ(ReadFileBytes(dir.File("clip.mov")), "MOV-old");
  const auto requests = server.Requests();
  // The French track belongs to the second <video>, which is not downloaded, so it must not even
  // be requested.
  EXPECT_EQ(std::count(requests.begin(), requests.end(), server.Url("/subs/other.vtt")), 0);

  // Without --subs the page's tracks are not asked for.
  EmptyFolder();
  server.ClearRequests();
  Result without = Get(server.Url("/page"));
  EXPECT_EQ(without.status, 0) << without.err;
  EXPECT_EQ(server.Requests(), (std::vector<std::string>{server.Url("/page"), server.Url("/v/old.mov")}));
}

// The classic rules still come first: a page naming an old-style .flv and a video in its state takes the
// .flv, and no frame is read.
TEST_F(WebPages, GenericRulesComeBeforeStateAndFrames) {
  server.Route("/old.flv", {.body = "FLV-old", .contentType = "video/x-flv"});
  server.Route("/state.mp4", {.body = Mp4Bytes(100), .contentType = "video/mp4"});
  server.Route("/frame", {.body = R"(<video src="/state.mp4"></video>)"});
  // The .flv link stands last, after the state and the frame, and both of those lead to a working
  // video. Only the order of the rules can make the .flv win.
  server.Route("/page", {.body = R"(<script type="application/json">{"src":"/state.mp4"}</script>
      <iframe src="/frame"></iframe><a href=")" +
                                 server.Url("/old.flv") + "\">old</a>"});
  Result r = Get(server.Url("/page"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(server.Requests(), (std::vector<std::string>{server.Url("/page"), server.Url("/old.flv")}));
  EXPECT_EQ(ReadFileBytes(dir.File("clip.flv")), "FLV-old");
}

// The subtitle renditions of an HLS stream named on a page: with --subs each is joined from its segments into
// NAME.LANG.vtt beside the MP4.
TEST_F(WebPages, SubtitlesOfAnHlsStream) {
  TempDir hls;
  ServeHls(hls);
  // Addresses resolve from the playlist that names them: "subs/en.m3u8" here gives
  // /hls/subs/en.m3u8, and "en0.vtt" in that one gives /hls/subs/en0.vtt. The stream entry points
  // to the index.m3u8 that ffmpeg made.
  server.Route(
      "/hls/master.m3u8",
      {.body = "#EXTM3U\n"
               "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",LANGUAGE=\"en\",NAME=\"English\",URI=\"subs/en.m3u8\"\n"
               "#EXT-X-STREAM-INF:BANDWIDTH=200000,RESOLUTION=160x120,SUBTITLES=\"s\"\nindex.m3u8\n",
       .contentType = "application/vnd.apple.mpegurl"});
  server.Route("/hls/subs/en.m3u8", {.body = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nen0.vtt\n#EXTINF:1,\n"
                                             "en1.vtt\n#EXT-X-ENDLIST\n",
                                     .contentType = "application/vnd.apple.mpegurl"});
  server.Route("/hls/subs/en0.vtt", {.body = "WEBVTT\n\n00:00.000 --> 00:01.500\nFirst\n", .contentType = "text/vtt"});
  server.Route("/hls/subs/en1.vtt", {.body = "WEBVTT\n\n00:02.000 --> 00:03.000\nSecond\n", .contentType = "text/vtt"});
  server.Route("/show", {.body = R"(<video src="/hls/master.m3u8"></video>)"});

  Result r = Get(server.Url("/show"), "clip", "--subs");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"clip.en.vtt", "clip.mp4"}));
  // The WEBVTT header of the first segment is kept and that of the second dropped, with a blank
  // line between the cues. The cue times are taken over as they are.
  EXPECT_EQ(ReadFileBytes(dir.File("clip.en.vtt")),
            "WEBVTT\n\n00:00.000 --> 00:01.500\nFirst\n\n00:02.000 --> 00:03.000\nSecond\n");
  Result probe =
      RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 " + Quote(dir.File("clip.mp4")));
  ASSERT_EQ(probe.status, 0) << probe.err;
  EXPECT_NEAR(std::stod(probe.out), 3.0, 0.3);

  // A rendition that cannot be had is said; the video still comes whole.
  EmptyFolder();
  // The first segment can still be had, yet no clip.en.vtt may remain: a track is saved whole or
  // not at all. The message names the rendition's playlist and not the segment that failed.
  server.Route("/hls/subs/en1.vtt", {.status = 404, .body = "gone"});
  Result missing = Get(server.Url("/show"), "clip", "--subs");
  EXPECT_EQ(missing.status, 0) << missing.err;
  EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"clip.mp4"});
  EXPECT_NE(missing.err.find("could not save the subtitles " + server.Url("/hls/subs/en.m3u8")), std::string::npos)
      << missing.err;
}

}  // namespace
