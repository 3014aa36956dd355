/*
 * Runs whole transfers of a job against the loopback server and compares what they leave behind:
 * the recorded events, the flags on the item and the bytes on disk. Typically a test gives the
 * server a route, builds a TestJob, whose recorder turns the job's callbacks into strings such as
 * "progress 1024 2500", and then calls DownloadToFile. That call returns true once an answer worth
 * saving was opened, even if the stream then breaks or is terminated; the Completed flag and the
 * name ending in .part tell such a stream from a whole one.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "common/test_server.h"
#include "engine/download_thread.h"
#include "engine/job_recorder.h"

namespace {

class Transfer : public ::testing::Test {
 protected:
  TestServer server;
  TempDir dir;
  ScopedEnv noProxy{"no_proxy", "*"};  // only the proxy tests use one

  std::string Body(std::size_t n) {
    std::string s(n, '\0');
    // Gives a, h, o, v, c and so on, with a period of 26. As 1024 leaves 10 when divided by 26,
    // one read of 1024 bytes lost or written twice shifts the letters after it and shows in the
    // comparison.
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7) % 26);
    return s;
  }
};

TEST_F(Transfer, KnownLengthReportsEveryReadAndTheFinalEmptyOne) {
  const std::string body = Body(2500);
  server.Route("/v.flv", {.body = body, .contentType = "video/x-flv"});
  TestJob t("", dir.File("v.flv"));
  EXPECT_TRUE(t.job->DownloadToFile(dir.File("v.flv"), server.Url("/v.flv")));
  EXPECT_EQ(ReadFileBytes(dir.File("v.flv")), body);
  // The 2500 bytes come as reads of 1024, 1024 and 452. The empty read that ends a body of known
  // length is reported too, hence the last progress line appears twice.
  std::vector<std::string> expected{"length 2500 0",      "progress 1024 2500", "progress 2048 2500",
                                    "progress 2500 2500", "progress 2500 2500", "finish"};
  EXPECT_EQ(t.rec.events, expected);
  EXPECT_EQ(t.item->Completed.load(), 1);
  EXPECT_EQ(t.item->Downloaded.load(), 2500);
  EXPECT_EQ(server.UserAgents().back(), kBrowserUserAgent);
}

TEST_F(Transfer, UnknownLengthReportsOnlyReadsWithData) {
  const std::string body = Body(200 * 1024 + 5);
  server.Route("/c.flv", {.body = body, .chunked = true});
  TestJob t("", dir.File("c.flv"));
  EXPECT_TRUE(t.job->DownloadToFile(dir.File("c.flv"), server.Url("/c.flv")));
  EXPECT_EQ(ReadFileBytes(dir.File("c.flv")), body);
  EXPECT_EQ(t.rec.events.front(), "length 0 0");
  // Reads of at most 1024 bytes, each reported; none for the end of the data.
  std::int64_t last = 0;
  for (std::size_t i = 1; i + 1 < t.rec.events.size(); ++i) {
    // Skips the nine characters of "progress "; stoll stops at the next space, so "progress 1024
    // 0" gives 1024.
    std::int64_t received = std::stoll(t.rec.events[i].substr(9));
    // Strictly greater: an empty read reported at the end would repeat the last count and fail
    // here.
    EXPECT_GT(received, last);
    EXPECT_LE(received - last, 1024);
    EXPECT_EQ(t.rec.events[i].substr(t.rec.events[i].size() - 2), " 0");
    last = received;
  }
  EXPECT_EQ(last, 204805);
  EXPECT_EQ(t.rec.events.back(), "finish");
  EXPECT_EQ(t.item->Completed.load(), 1);
}

TEST_F(Transfer, EmptyBody) {
  server.Route("/empty.flv", {.body = ""});
  server.Route("/empty-chunked.flv", {.body = "", .chunked = true});
  TestJob known("", "");
  EXPECT_TRUE(known.job->DownloadToFile(dir.File("a.flv"), server.Url("/empty.flv")));
  // Both kinds of empty answer announce "length 0 0". Only the single progress event, from the
  // empty read, tells a known length of zero from an unknown one.
  EXPECT_EQ(known.rec.events, (std::vector<std::string>{"length 0 0", "progress 0 0", "finish"}));
  EXPECT_TRUE(FileExists(dir.File("a.flv")));
  EXPECT_EQ(GetFileSize(dir.File("a.flv")), 0);
  EXPECT_EQ(known.item->Completed.load(), 1);

  TestJob unknown("", "");
  // No progress is reported for an empty chunked body, so the 0 expected below cannot come from a
  // report that overwrote this value.
  unknown.item->Downloaded.store(777);  // left by an earlier transfer of the job
  EXPECT_TRUE(unknown.job->DownloadToFile(dir.File("b.flv"), server.Url("/empty-chunked.flv")));
  EXPECT_EQ(unknown.rec.events, (std::vector<std::string>{"length 0 0", "finish"}));
  EXPECT_EQ(unknown.item->Downloaded.load(), 0);
}

TEST_F(Transfer, FollowsRedirects) {
  server.Route("/old", {.status = 302, .location = "/new.flv"});
  server.Route("/new.flv", {.body = "FLVDATA"});
  TestJob t("", "");
  EXPECT_TRUE(t.job->DownloadToFile(dir.File("r.flv"), server.Url("/old")));
  EXPECT_EQ(ReadFileBytes(dir.File("r.flv")), "FLVDATA");
  EXPECT_EQ(t.rec.events.front(), "length 7 0");
}

// The final answer decides; a redirect header in any spelling is libcurl's to follow, and only a 2xx
// with a body is saved. Everything else leaves an earlier file as it was.
TEST_F(Transfer, OnlyAFinalAnswerWithContentIsSaved) {
  server.Route("/ok.flv", {.body = "FLVDATA"});
  // The header is understood and followed, but its target has no route, so the failing answer
  // behind it decides.
  server.Route("/upper", {.status = 302, .headers = {{"LOCATION", "/missing.flv"}}});
  server.Route("/lower", {.status = 301, .headers = {{"location", "/ok.flv"}}});
  server.Route("/mixed", {.status = 307, .headers = {{"LoCaTiOn", "/ok.flv"}}});
  server.Route("/no-target", {.status = 302, .body = "<a>moved</a>"});
  // Leads back to itself, so only a limit on the number of redirects ends it.
  server.Route("/loop", {.status = 302, .location = "/loop"});
  server.Route("/no-content", {.status = 204});
  server.Route("/not-modified", {.status = 304});
  server.Route("/reset", {.status = 205});
  struct Case {
    const char* path;
    const char* saved;  // nullptr: code 6 and the earlier file untouched
  } cases[] = {{"/upper", nullptr}, {"/lower", "FLVDATA"},    {"/mixed", "FLVDATA"},      {"/no-target", nullptr},
               {"/loop", nullptr},  {"/no-content", nullptr}, {"/not-modified", nullptr}, {"/reset", nullptr}};
  for (const auto& c : cases) {
    // Written again for each case, because a case that succeeds replaces it.
    WriteFileBytes(dir.File("clip.flv"), "earlier video");
    TestJob t("", "");
    bool opened = t.job->DownloadToFile(dir.File("clip.flv"), server.Url(c.path));
    if (c.saved) {
      EXPECT_TRUE(opened) << c.path;
      EXPECT_EQ(ReadFileBytes(dir.File("clip.flv")), c.saved) << c.path;
      EXPECT_EQ(t.rec.events.front(), "length 7 0") << c.path;
      EXPECT_EQ(t.item->Completed.load(), 1) << c.path;
    } else {
      EXPECT_FALSE(opened) << c.path;
      // The whole list is compared: a refused answer gives neither a length nor a finish event.
      EXPECT_EQ(t.rec.events, (std::vector<std::string>{"error 6"})) << c.path;
      EXPECT_EQ(ReadFileBytes(dir.File("clip.flv")), "earlier video") << c.path;
    }
  }
}

TEST_F(Transfer, ErrorStatusIsAFailureAndWritesNoFile) {
  TestJob t("", "");
  WriteFileBytes(dir.File("keep.flv"), "old video");
  EXPECT_FALSE(t.job->DownloadToFile(dir.File("keep.flv"), server.Url("/missing.flv")));
  EXPECT_EQ(t.rec.events, (std::vector<std::string>{"error 6"}));
  EXPECT_EQ(ReadFileBytes(dir.File("keep.flv")), "old video");
  EXPECT_FALSE(t.job->DownloadToFile(dir.File("none.flv"), server.Url("/missing.flv")));
  EXPECT_FALSE(FileExists(dir.File("none.flv")));
}

TEST_F(Transfer, AddressesThatCannotBeOpened) {
  // Code 5 stands for an address that could not be opened, code 6 for an answer that failed. The
  // file: address names something that exists on Unix systems, so it would be read if that scheme
  // were let through.
  const std::string addresses[] = {"", "not an address", "file:///etc/passwd", "ftp://127.0.0.1/x",
                                   "http://127.0.0.1:1/closed"};
  for (const auto& address : addresses) {
    TestJob t("", "");
    EXPECT_FALSE(t.job->DownloadToFile(dir.File("x.flv"), address)) << address;
    EXPECT_EQ(t.rec.events, (std::vector<std::string>{"error 5"})) << address;
    EXPECT_FALSE(FileExists(dir.File("x.flv"))) << address;
  }
}

TEST_F(Transfer, ABrokenConnectionIsNotCompleted) {
  const std::string body = Body(300 * 1024);
  server.Route("/cut.flv", {.body = body, .cutAfter = 100 * 1024});
  TestJob t("", "");
  EXPECT_TRUE(t.job->DownloadToFile(dir.File("cut.flv"), server.Url("/cut.flv")));
  EXPECT_EQ(t.item->Completed.load(), 0);
  // Stops the test before size() - 2, which is unsigned, could wrap on a short list.
  ASSERT_GE(t.rec.events.size(), 3u);
  EXPECT_EQ(t.rec.events[t.rec.events.size() - 2], "error 6");
  EXPECT_EQ(t.rec.events.back(), "finish");
  EXPECT_EQ(ReadFileBytes(dir.File("cut.flv.part")), body.substr(0, 100 * 1024));
  EXPECT_FALSE(FileExists(dir.File("cut.flv"))) << "a broken stream does not take the video's name";
}

TEST_F(Transfer, TerminationEndsTheLoopBeforeTheNextRead) {
  for (bool chunked : {false, true}) {
    server.Route("/slow.flv", {.body = Body(1024 * 1024), .chunked = chunked, .chunkDelayMs = 20});
    TestJob t("", "");
    // Takes the place of the recorder's own handler, so it has to push the event that Count looks
    // for.
    t.job->OnProgress = [&](TDownloadThread& s, const std::string&, std::int64_t, std::int64_t received) {
      t.rec.events.push_back("progress " + std::to_string(received));
      // Called from inside the report of the third read, at 3072 bytes. That read must still reach
      // the file and no fourth may follow, which gives three events and a partial file of 3 * 1024
      // bytes. The test counts on full reads of 1024 up to there.
      if (received == 3 * 1024) s.Terminate();
    };
    EXPECT_TRUE(t.job->DownloadToFile(dir.File("slow.flv"), server.Url("/slow.flv")));
    EXPECT_EQ(t.rec.Count("progress"), 3) << chunked;
    EXPECT_EQ(t.rec.events.back(), "finish");
    EXPECT_EQ(GetFileSize(dir.File("slow.flv.part")), 3 * 1024);
    EXPECT_FALSE(FileExists(dir.File("slow.flv")));
    EXPECT_EQ(t.item->Completed.load(), 0);
  }
}

TEST_F(Transfer, ParsingFollowsTheTargetAndOnlyFlvCompletes) {
  // One route with the same body serves every case, so any difference in the flags comes from the
  // extension of the target, compared without regard to case.
  server.Route("/x", {.body = "data"});
  struct Case {
    const char* name;
    int parsing, completed;
  } cases[] = {{"p.html", 1, 0}, {"p.HtMl", 1, 0}, {"v.flv", 0, 1}, {"v.FLV", 0, 1},
               {"v.wmv", 0, 0},  {"v.mov", 0, 0},  {"v.avi", 0, 0}};
  for (const auto& c : cases) {
    TestJob t("", "");
    EXPECT_TRUE(t.job->DownloadToFile(dir.File(c.name), server.Url("/x")));
    EXPECT_EQ(t.item->Parsing.load(), c.parsing) << c.name;
    EXPECT_EQ(t.item->Completed.load(), c.completed) << c.name;
  }
}

TEST_F(Transfer, ATargetThatCannotBeWrittenEndsTheJob) {
  // A path below a regular file cannot be created, even by root.
  server.Route("/x.flv", {.body = "data"});
  WriteFileBytes(dir.File("plain"), "");
  TestJob t("", "");
  EXPECT_THROW(t.job->DownloadToFile(dir.File("plain/v.flv"), server.Url("/x.flv")), JobAborted);
  EXPECT_EQ(t.rec.events, (std::vector<std::string>{"error 8"}));
}

TEST_F(Transfer, AFullDiskEndsTheJob) {
  if (!FileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  server.Route("/big.flv", {.body = Body(1024 * 1024)});
  TestJob t("", "");
  // On Linux this device can be opened but refuses writes with ENOSPC, so the failure comes in the
  // middle of the transfer and not when the target is opened.
  EXPECT_THROW(t.job->DownloadToFile("/dev/full", server.Url("/big.flv")), JobAborted);
  EXPECT_EQ(t.rec.errors, std::vector<int>{8});
  EXPECT_EQ(t.rec.Count("finish"), 0);
}

// A page cut short by a full disk is not left behind as if it were one.
TEST_F(Transfer, APageThatCannotBeWrittenWholeIsRemoved) {
  server.Route("/big.html", {.body = std::string(512 * 1024, 'p')});
  TestJob t("", dir.File("clip.flv"));
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  // The default action of SIGXFSZ ends the process. Ignored, it lets the write past the limit fail
  // with EFBIG, which the job can report.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = previous;
  // Only the soft limit is lowered; with the hard limit kept, the old value can be set again
  // without privileges. The limit holds for the whole process, so it must be restored before other
  // tests write files.
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string text;
  EXPECT_THROW(t.job->FetchDocument(server.Url("/big.html"), text), JobAborted);
  ::setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(t.rec.errors, std::vector<int>{kErrCannotWrite});
  EXPECT_FALSE(FileExists(t.job->PageFileName()));
}

TEST_F(Transfer, UsesTheProxyFromTheEnvironment) {
  ScopedEnv proxy("http_proxy", server.ProxyAddress());
  // The fixture's "*" switches proxies off for every host and would send the request past the
  // server.
  ScopedEnv noProxyOff("no_proxy", "");
  // A client asks a proxy for the full address, so the route is the full address and the host name
  // is never looked up.
  server.Route("http://videos.example.com/clip.flv", {.body = "via proxy"});
  TestJob t("", "");
  EXPECT_TRUE(t.job->DownloadToFile(dir.File("p.flv"), "http://videos.example.com/clip.flv"));
  EXPECT_EQ(ReadFileBytes(dir.File("p.flv")), "via proxy");
  EXPECT_EQ(server.Requests().back(), "http://videos.example.com/clip.flv");
}

TEST(GetFileSize, MissingEmptyAndFull) {
  TempDir dir;
  EXPECT_EQ(GetFileSize(dir.File("none")), -1);
  WriteFileBytes(dir.File("empty"), "");
  EXPECT_EQ(GetFileSize(dir.File("empty")), 0);
  WriteFileBytes(dir.File("five"), "12345");
  EXPECT_EQ(GetFileSize(dir.File("five")), 5);
}

}  // namespace
