#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/test_server.h"
#include "engine/download_thread.h"
#include "engine/job_recorder.h"
#include "engine/web_address.h"

namespace {

class Generic : public ::testing::Test {
 protected:
  TestServer server;
  TempDir dir;
  ScopedEnv noProxy{"no_proxy", "*"};

  // A job for an address of the local server, which no catalogue row matches.
  TestJob Job(const std::string& page) { return TestJob(server.Url(page), dir.File("clip.flv")); }
};

TEST_F(Generic, FindsTheStreamByEachExtension) {
  struct Case {
    const char* page;
    const char* stream;
    int type;
    const char* target;
  } cases[] = {
      {"<embed src=\"%s/a/clip1.flv\">", "/a/clip1.flv", 0, "clip.flv"},
      {"<a href='%s/b/clip2.wmv'>", "/b/clip2.wmv", 1, "clip.wmv"},
      {"<param value=\"%s/c/clip3.mov\">", "/c/clip3.mov", 2, "clip.mov"},
      {"<param value=\"%s/d/clip4.avi\">", "/d/clip4.avi", 3, "clip.avi"},
      {"<a href=\"%s/e/first.wmv\"></a><embed src=\"%s/e/second.flv\">", "/e/second.flv", 0, "clip.flv"},
  };
  for (const auto& c : cases) {
    std::string base = server.Url("");
    std::string html = c.page;
    for (auto at = html.find("%s"); at != std::string::npos; at = html.find("%s")) html.replace(at, 2, base);
    server.Route("/page", {.body = html});
    server.Route(c.stream, {.body = std::string("stream of ") + c.stream});
    server.ClearRequests();
    TestJob t = Job("/page");
    t.Run();
    EXPECT_EQ(server.Requests(), (std::vector<std::string>{server.Url("/page"), server.Url(c.stream)})) << c.page;
    EXPECT_EQ(ReadFileBytes(dir.File(c.target)), std::string("stream of ") + c.stream) << c.page;
    EXPECT_EQ(t.item->VideoType.load(), c.type) << c.page;
    EXPECT_EQ(t.item->Completed.load(), c.type == 0 ? 1 : 0) << c.page;
    EXPECT_EQ(t.job->FileName, dir.File(c.target));
    EXPECT_EQ(t.item->FileName, dir.File("clip.flv"));  // the item keeps its name
    EXPECT_FALSE(FileExists(dir.File("clip.html"))) << "the page file is deleted";
    EXPECT_TRUE(t.rec.errors.empty());
  }
}

// windowBits 15 + 16 gives a gzip stream, 15 a zlib stream (what servers send as "deflate").
std::string Compress(const std::string& data, int windowBits) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A compressed page is scanned decoded; a stream the server compresses unasked is saved as it came.
TEST_F(Generic, CompressedPagesAreDecodedStreamsAreNot) {
  const std::string stream = Compress(std::string(5000, 'v'), 15 + 16);
  const std::string page = "<embed src=\"" + server.Url("/v/clip.flv") + "\">";
  for (auto [encoding, windowBits] : {std::pair{"gzip", 15 + 16}, std::pair{"deflate", 15}}) {
    server.Route("/page", {.body = Compress(page, windowBits),
                           .contentType = "application/octet-stream",
                           .headers = {{"Content-Encoding", encoding}}});
    server.Route("/v/clip.flv",
                 {.body = stream, .contentType = "video/x-flv", .headers = {{"Content-Encoding", "gzip"}}});
    server.ClearRequests();
    TestJob t = Job("/page");
    t.Run();
    EXPECT_TRUE(t.rec.errors.empty()) << encoding;
    ASSERT_EQ(server.Requests().size(), 2u) << encoding;
    EXPECT_NE(server.AcceptEncodings()[0], "") << "the page request offers compression";
    EXPECT_EQ(server.AcceptEncodings()[1], "") << "the stream request does not";
    EXPECT_EQ(ReadFileBytes(dir.File("clip.flv")), stream) << encoding;
    EXPECT_EQ(t.item->Completed.load(), 1) << encoding;
  }
  // The same with the server choosing the compression it was offered.
  server.Route("/page", {.body = page, .compress = true});
  server.Route("/v/clip.flv", {.body = "plain", .compress = true});
  TestJob t = Job("/page");
  t.Run();
  EXPECT_EQ(server.AcceptEncodings().back(), "");
  EXPECT_EQ(ReadFileBytes(dir.File("clip.flv")), "plain");
  EXPECT_TRUE(t.rec.errors.empty());
}

TEST_F(Generic, UnescapesTheStreamAddress) {
  std::string escaped = "http%3A%2F%2F127.0.0.1:" + std::to_string(server.Port()) + "%2Fv%2fx%5Fy.flv";
  server.Route("/page", {.body = "so.addVariable(\"file\",\"" + escaped + "\");"});
  server.Route("/v/x_y.flv", {.body = "V"});
  TestJob t = Job("/page");
  t.Run();
  EXPECT_EQ(server.Requests().back(), server.Url("/v/x_y.flv"));
  EXPECT_EQ(ReadFileBytes(dir.File("clip.flv")), "V");
}

TEST_F(Generic, FollowsConfigToASecondDocument) {
  server.Route("/page", {.body = "<embed flashvars=\"config=" + server.Url("/cfg?id=1&amp;k=2") + "\">"});
  server.Route("/cfg", {.body = "<config>\n<file url=\"" + server.Url("/media/real.flv") + "\"/>\n</config>"});
  server.Route("/media/real.flv", {.body = "REAL"});
  TestJob t = Job("/page");
  t.Run();
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1], server.Url("/cfg?id=1&k=2"));
  EXPECT_EQ(requests[2], server.Url("/media/real.flv"));
  EXPECT_EQ(ReadFileBytes(dir.File("clip.flv")), "REAL");
  EXPECT_EQ(t.rec.Count("finish"), 3);
  EXPECT_TRUE(t.rec.errors.empty());
}

TEST_F(Generic, APageWithoutMediaEndsSilently) {
  server.Route("/page", {.body = "<html>nothing to see</html>"});
  TestJob t = Job("/page");
  t.Run();
  EXPECT_EQ(t.rec.events, (std::vector<std::string>{"length 27 1", "progress 27 27", "progress 27 27", "finish"}));
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_FALSE(FileExists(dir.File("clip.flv")));
  EXPECT_FALSE(FileExists(dir.File("clip.html")));
}

TEST_F(Generic, FailedPageRequests) {
  TestJob missing = Job("/nothing-here");
  missing.Run();
  EXPECT_EQ(missing.rec.errors, (std::vector<int>{6, 1}));

  TestJob dead("http://127.0.0.1:1/page", dir.File("clip.flv"));
  dead.Run();
  EXPECT_EQ(dead.rec.errors, (std::vector<int>{5, 1}));
  EXPECT_FALSE(FileExists(dir.File("clip.flv")));
}

// A page or document that breaks off is a failed fetch: it is not scanned, and the video of an earlier
// run stays as it was.
TEST_F(Generic, ABrokenPageOrDocumentLeavesAnEarlierVideo) {
  const std::string stream = server.Url("/v/clip.flv");
  const std::string page = "<embed src=\"" + stream + "\">" + std::string(200 * 1024, ' ');
  server.Route("/v/clip.flv", {.body = "NEW"});
  server.Route("/cut-page", {.body = page, .cutAfter = 100 * 1024});
  server.Route("/cut-config",
               {.body = "<file url=\"" + stream + "\">" + std::string(200 * 1024, ' '), .cutAfter = 100 * 1024});
  server.Route("/page-with-config", {.body = "config=" + server.Url("/cut-config") + "\""});
  struct Case {
    const char* page;
    std::vector<int> errors;
  } cases[] = {{"/cut-page", {6, 1}}, {"/page-with-config", {6}}};
  for (const auto& c : cases) {
    WriteFileBytes(dir.File("clip.flv"), "complete earlier video");
    server.ClearRequests();
    TestJob t = Job(c.page);
    t.Run();
    EXPECT_EQ(t.rec.errors, c.errors) << c.page;
    EXPECT_EQ(ReadFileBytes(dir.File("clip.flv")), "complete earlier video") << c.page;
    EXPECT_FALSE(FileExists(dir.File("clip.html"))) << c.page;
    EXPECT_EQ(server.Requests().back().find("/v/clip.flv"), std::string::npos) << c.page;
  }
}

TEST_F(Generic, AFailedConfigDocumentEndsSilently) {
  server.Route("/page", {.body = "config=http://127.0.0.1:1/cfg\""});
  TestJob t = Job("/page");
  t.Run();
  EXPECT_EQ(t.rec.errors, std::vector<int>{5});
  EXPECT_FALSE(FileExists(dir.File("clip.flv")));
}

// A page of some megabytes made to be slow to read: a stop request ends the reading at once, whether it comes
// as the page arrives or while its rules run, and no video is asked for.
TEST_F(Generic, AStopEndsTheReadingOfALongPage) {
  std::string page;
  for (int i = 0; page.size() < 24 * 1024 * 1024; ++i)
    page += "<meta property=\"og:video\" content=\"/v/" + std::to_string(i) + ".mp4\">";
  server.Route("/page", {.body = page});

  TestJob atArrival = Job("/page");
  atArrival.job->OnFinish = [](TDownloadThread& self) { self.Stop(); };
  atArrival.Run();
  EXPECT_EQ(atArrival.job->Outcome().kind, JobEnd::Stopped);
  EXPECT_EQ(server.Requests(), std::vector<std::string>{server.Url("/page")});

  server.ClearRequests();
  TestJob whileReading = Job("/page");
  std::atomic<bool> arrived{false};
  whileReading.job->OnFinish = [&arrived](TDownloadThread&) { arrived = true; };
  whileReading.job->Start();
  const auto waitFrom = std::chrono::steady_clock::now();
  while (!arrived && std::chrono::steady_clock::now() - waitFrom < std::chrono::seconds(60))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(arrived);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // into the page's rules
  const auto stopFrom = std::chrono::steady_clock::now();
  whileReading.job->Stop();
  whileReading.job->WaitFor();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopFrom).count();
  EXPECT_LT(seconds, 5);
  EXPECT_EQ(whileReading.job->Outcome().kind, JobEnd::Stopped);
  EXPECT_EQ(server.Requests(), std::vector<std::string>{server.Url("/page")});
}

TEST_F(Generic, RunsOnAThreadOfItsOwn) {
  server.Route("/page", {.body = "<embed src=\"" + server.Url("/t.flv") + "\">"});
  server.Route("/t.flv", {.body = std::string(5000, 'x')});
  TestJob t = Job("/page");
  t.job->Start();
  t.job->WaitFor();
  EXPECT_TRUE(t.job->Finished());
  EXPECT_TRUE(t.job->LastTransferComplete());
  EXPECT_EQ(GetFileSize(dir.File("clip.flv")), 5000);
}

}  // namespace

namespace {

// A password in the page's address opens the page; it never travels on to the video's requests.
TEST_F(Generic, APasswordInThePageAddressStaysOutOfTheReferer) {
  const std::string withPassword = "http://alice:S3cretPw@127.0.0.1:" + std::to_string(server.Port());
  server.Route("/watch", {.body = "<video src=\"" + server.Url("/v/clip.mp4") + "\"></video>"});
  server.Route("/go", {.status = 302, .location = withPassword + "/watch#top"});
  server.Route("/v/clip.mp4", {.body = std::string(3000, 'm'), .contentType = "video/mp4"});
  const std::pair<std::string, std::string> cases[] = {{withPassword + "/watch#top", server.Url("/watch")},
                                                       {withPassword + "/go", server.Url("/go")}};
  for (const auto& [page, referer] : cases) {
    SCOPED_TRACE(page);
    server.ClearRequests();
    TestJob t(page, dir.File("clip.flv"));
    t.Run();
    EXPECT_EQ(t.job->Outcome().kind, JobEnd::Completed);
    const std::vector<std::string> referers = server.Referers();
    ASSERT_FALSE(referers.empty());
    EXPECT_EQ(referers.back(), referer);
    for (const std::string& sent : referers) EXPECT_EQ(sent.find("S3cret"), std::string::npos) << sent;
  }
  EXPECT_EQ(RefererOf("http://bob:pw@example.test:8080/a/b?c=d#frag"), "http://example.test:8080/a/b?c=d");
  EXPECT_EQ(RefererOf("not an address"), "");
}

}  // namespace
