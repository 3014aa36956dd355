// Transfers that survive: continuing a partial file by range, trying again after a passing failure, and
// a limited rate, against the loopback server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "common/test_server.h"
#include "engine/download_thread.h"
#include "engine/job_recorder.h"
#include "engine/resume_note.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Body(std::size_t n, char seed = 'a') {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + (i * 7 + i / 1000) % 26);
  return s;
}

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

class Resilience : public ::testing::Test {
 protected:
  TestServer server;
  TempDir dir;
  ScopedEnv noProxy{"no_proxy", "*"};
  std::string target = dir.File("clip.flv");
  std::string part = target + ".part";  // where a stream is until it is whole

  static constexpr std::size_t kSize = 100 * 1024;
  static constexpr std::size_t kCut = 60 * 1024;  // where the first transfer breaks off

  // A first transfer of `body` that breaks off at 60%, leaving the partial file (and its side file when
  // the answer names its version); the video's own name is not taken yet.
  void BreakOffFirstTransfer(const std::string& body, std::vector<std::pair<std::string, std::string>> headers) {
    std::remove(target.c_str());  // what an earlier case completed
    server.Route("/clip.flv", {.body = body, .contentType = "video/x-flv", .cutAfter = kCut, .headers = headers});
    TestJob first("", target);
    EXPECT_TRUE(first.job->DownloadToFile(target, server.Url("/clip.flv")));
    ASSERT_EQ(first.rec.errors, std::vector<int>{kErrTransferFailed});
    ASSERT_EQ(GetFileSize(part), static_cast<std::int64_t>(kCut));
    ASSERT_FALSE(FileExists(target));
    server.ClearRequests();
  }
};

// A weak ETag cannot name the version of a range: nothing is kept to continue from, so the partial file's
// bytes are not trusted and the whole file is asked for again.
TEST_F(Resilience, APartialFileWithoutAVersionIsFetchedAgainFromZero) {
  const std::string body = Body(kSize);
  const std::vector<std::pair<std::string, std::string>> weak{{"ETag", "W/\"v1\""}};
  BreakOffFirstTransfer(body, weak);
  EXPECT_FALSE(FileExists(ResumeNotePath(part)));
  server.Route("/clip.flv", {.body = body, .headers = weak, .ranges = true});
  TestJob t("", target);
  t.job->ContinuePartial = true;
  EXPECT_TRUE(t.job->DownloadToFile(target, server.Url("/clip.flv")));
  EXPECT_TRUE(ReadFileBytes(target) == body);
  EXPECT_FALSE(FileExists(part));
  EXPECT_EQ(server.RangeHeaders(), std::vector<std::string>{""});
  EXPECT_EQ(server.IfRangeHeaders(), std::vector<std::string>{""});
  EXPECT_TRUE(t.rec.errors.empty());
  EXPECT_EQ(t.item->Completed.load(), 1);
}

// -c on a file that is whole already, with no partial file beside it: only an answer of its own length
// says so, and nothing writes to it unless a whole new version takes its place; a new version stopped half
// way is left in the partial file.
TEST_F(Resilience, ContinuingAWholeFileLeavesItWhole) {
  const std::string body = Body(kSize), changed = Body(kSize + 500, 'A');
  struct Case {
    const char* name;
    TestResponse answer;
    bool stopMidway;
    const std::string* expected;  // the file afterwards
    bool complete;
  } cases[] = {
      {"ranges served: a 416", {.body = body, .ranges = true}, false, &body, true},
      {"ranges ignored, same length", {.body = body}, false, &body, true},
      {"a new version", {.body = changed, .ranges = true}, false, &changed, true},
      {"a new version, stopped half way", {.body = changed, .chunkDelayMs = 30}, true, &body, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(target, body);
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    server.Route("/clip.flv", c.answer);
    server.ClearRequests();
    TestJob t("", target);
    t.job->ContinuePartial = true;
    t.rec.terminateOnError = false;
    std::thread stopper;
    if (c.stopMidway)
      stopper = std::thread([&] {
        while (t.item->Downloaded.load() < 1024) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        t.job->Stop();
      });
    t.job->DownloadToFile(target, server.Url("/clip.flv"));
    if (stopper.joinable()) stopper.join();
    EXPECT_TRUE(ReadFileBytes(target) == *c.expected);
    EXPECT_EQ(FileExists(part), c.stopMidway);
    EXPECT_TRUE(t.rec.errors.empty());
    EXPECT_EQ(t.job->LastTransferComplete(), c.complete);
    EXPECT_EQ(server.RangeHeaders().front(), "bytes=" + std::to_string(kSize) + "-");
    if (c.expected == &body) {
      struct stat after {};
      ASSERT_EQ(::stat(target.c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino) << "the whole file is the same file";
      EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << "and was never written";
    }
  }
}

// A range answer that contradicts itself or the side file is not appended: the whole file is asked again.
TEST_F(Resilience, ARangeAnswerThatContradictsItselfIsRefused) {
  const std::string body = Body(kSize);
  const std::vector<std::pair<std::string, std::string>> etag{{"ETag", "\"v1\""}};
  const std::string rest = body.substr(kCut);
  const std::string range = "bytes " + std::to_string(kCut) + "-" + std::to_string(kSize - 1) + "/";
  const std::string claims[] = {
      range + std::to_string(kSize + 1000),  // a total that Content-Length and the side file deny
      "bytes " + std::to_string(kCut) + "-" + std::to_string(kSize + 99) + "/" + std::to_string(kSize + 100),
  };
  for (const std::string& claim : claims) {
    SCOPED_TRACE(claim);
    BreakOffFirstTransfer(body, etag);
    TestResponse lying{.status = 206, .body = std::string(rest.size(), 'X'), .contentType = "video/x-flv"};
    lying.headers = {{"ETag", "\"v1\""}, {"Content-Range", claim}};
    server.RouteSequence("/clip.flv", {lying, {.body = body, .contentType = "video/x-flv", .headers = etag}});
    TestJob t("", target);
    t.job->ContinuePartial = true;
    EXPECT_TRUE(t.job->DownloadToFile(target, server.Url("/clip.flv")));
    EXPECT_TRUE(ReadFileBytes(target) == body) << "nothing of the contradicting answer was kept";
    EXPECT_EQ(server.RangeHeaders(), (std::vector<std::string>{"bytes=" + std::to_string(kCut) + "-", ""}));
  }
}

// A side file names the address it was written for: another address's bytes are never continued.
TEST_F(Resilience, ASideFileOfAnotherAddressIsNotContinued) {
  const std::string body = Body(kSize);
  const std::vector<std::pair<std::string, std::string>> etag{{"ETag", "\"v1\""}};
  BreakOffFirstTransfer(body, etag);
  ASSERT_TRUE(ReadResumeNote(part));
  ASSERT_EQ(ReadResumeNote(part)->address, server.Url("/clip.flv"));
  const std::string other = Body(kSize, 'K');
  server.Route("/other.flv", {.body = other, .headers = etag, .ranges = true});
  TestJob t("", target);
  t.job->ContinuePartial = true;
  EXPECT_TRUE(t.job->DownloadToFile(target, server.Url("/other.flv")));
  EXPECT_TRUE(ReadFileBytes(target) == other) << "never spliced onto the first address's bytes";
  EXPECT_EQ(server.IfRangeHeaders().back(), "");
}

// Two downloads of one file: the second leaves it to the first and says why.
TEST_F(Resilience, AFileBeingDownloadedIsLeftToItsDownload) {
  WriteFileBytes(part, "the first download's bytes");
  const int held = ::open(part.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  server.Route("/clip.flv", {.body = Body(kSize), .contentType = "video/x-flv"});
  TestJob t("", target);
  EXPECT_THROW(t.job->DownloadToFile(target, server.Url("/clip.flv")), JobAborted) << "the job ends there";
  ::close(held);
  EXPECT_EQ(t.rec.errors, std::vector<int>{kErrFileBusy});
  EXPECT_EQ(ReadFileBytes(part), "the first download's bytes");
  EXPECT_FALSE(FileExists(target));
}

// The second transfer's answer decides: only a 206 from where the bytes end is appended; anything else
// writes the file anew, and a 416 for a file of the whole length leaves it as it is.
TEST_F(Resilience, APartialFileIsContinuedOnlyWithTheRestOfTheSameVersion) {
  const std::string body = Body(kSize), changed = Body(kSize + 500, 'A');
  const std::vector<std::pair<std::string, std::string>> etag{{"ETag", "\"v1\""}};
  const std::vector<std::pair<std::string, std::string>> dated{{"Last-Modified", "Tue, 15 Dec 2026 08:00:00 GMT"}};
  const std::vector<std::pair<std::string, std::string>> weak{{"ETag", "W/\"v1\""}};
  const std::string rest = "bytes=" + std::to_string(kCut) + "-";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> firstHeaders;
    TestResponse second;
    bool continuePartial;
    const char* rangeSent;    // the Range header of the second request
    const char* ifRangeSent;  // its If-Range header
    const std::string* expected;
    std::size_t bytesMoved;
  } cases[] = {
      {"same version",
       etag,
       {.body = body, .headers = etag, .ranges = true},
       true,
       rest.c_str(),
       "\"v1\"",
       &body,
       kSize - kCut},
      {"dated version",
       dated,
       {.body = body, .headers = dated, .ranges = true},
       true,
       rest.c_str(),
       "Tue, 15 Dec 2026 08:00:00 GMT",
       &body,
       kSize - kCut},
      {"ranges ignored", etag, {.body = body, .headers = etag}, true, rest.c_str(), "\"v1\"", &body, kSize},
      {"file changed",
       etag,
       {.body = changed, .headers = {{"ETag", "\"v2\""}}, .ranges = true},
       true,
       rest.c_str(),
       "\"v1\"",
       &changed,
       kSize + 500},
      {"continuing not asked for", etag, {.body = body, .headers = etag, .ranges = true}, false, "", "", &body, kSize},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BreakOffFirstTransfer(body, c.firstHeaders);
    server.Route("/clip.flv", c.second);
    const std::uint64_t sentBefore = server.BodyBytesSent();
    TestJob t("", target);
    t.job->ContinuePartial = c.continuePartial;
    EXPECT_TRUE(t.job->DownloadToFile(target, server.Url("/clip.flv")));
    EXPECT_TRUE(ReadFileBytes(target) == *c.expected);
    EXPECT_EQ(server.RangeHeaders(), std::vector<std::string>{c.rangeSent});
    EXPECT_EQ(server.IfRangeHeaders(), std::vector<std::string>{c.ifRangeSent});
    EXPECT_EQ(server.BodyBytesSent() - sentBefore, c.bytesMoved);
    EXPECT_TRUE(t.rec.errors.empty());
    EXPECT_EQ(t.item->Completed.load(), 1);
    EXPECT_FALSE(FileExists(ResumeNotePath(part))) << "the side file goes with completion";
    EXPECT_FALSE(FileExists(part));
    // Progress is the whole file's: a continued transfer starts from the bytes already there.
    const std::string whole = std::to_string(c.expected->size());
    ASSERT_GE(t.rec.events.size(), 3u);
    EXPECT_EQ(t.rec.events[0], "length " + whole + " 0");
    const std::size_t firstRead = c.bytesMoved < c.expected->size() ? kCut + 1024 : 1024;
    EXPECT_EQ(t.rec.events[1], "progress " + std::to_string(firstRead) + " " + whole);
    EXPECT_EQ(t.rec.events.back(), "finish");
  }
}

TEST_F(Resilience, AFileThatIsWholeAlreadyIsCompleteOnA416) {
  const std::string body = Body(kSize);
  // An earlier transfer wrote every byte but was ended before it could say so.
  BreakOffFirstTransfer(body, {{"ETag", "\"v1\""}});
  WriteFileBytes(part, body);
  server.Route("/clip.flv", {.body = body, .headers = {{"ETag", "\"v1\""}}, .ranges = true});
  TestJob t("", target);
  t.job->ContinuePartial = true;
  EXPECT_TRUE(t.job->DownloadToFile(target, server.Url("/clip.flv")));
  EXPECT_EQ(server.RangeHeaders(), std::vector<std::string>{"bytes=102400-"});
  EXPECT_EQ(ReadFileBytes(target), body);
  const std::vector<std::string> expected{"length 102400 0", "progress 102400 102400", "finish"};
  EXPECT_EQ(t.rec.events, expected);
  EXPECT_EQ(t.item->Completed.load(), 1);
  EXPECT_TRUE(t.job->LastTransferComplete());
  EXPECT_FALSE(FileExists(ResumeNotePath(part)));
  EXPECT_FALSE(FileExists(part));
}

// A 206 that does not start where the bytes end, or a 416 for a file that is not whole, cannot be used:
// the same request is made for the whole file, and no further try is spent on it.
TEST_F(Resilience, ARangeAnswerThatDoesNotFitIsAskedForAgainWhole) {
  const std::string body = Body(kSize);
  const std::vector<std::pair<std::string, std::string>> etag{{"ETag", "\"v1\""}};
  const TestResponse misplaced{.status = 206,
                               .body = body.substr(0, 1000),
                               .headers = {{"ETag", "\"v1\""}, {"Content-Range", "bytes 0-999/102400"}}};
  const TestResponse unsatisfiable{.status = 416, .headers = {{"Content-Range", "bytes */500000"}}};
  for (const TestResponse& odd : {misplaced, unsatisfiable}) {
    BreakOffFirstTransfer(body, etag);
    server.RouteSequence("/clip.flv", {odd, {.body = body, .headers = etag}});
    TestJob t("", target);
    t.job->ContinuePartial = true;
    EXPECT_TRUE(t.job->DownloadToFile(target, server.Url("/clip.flv")));
    EXPECT_EQ(server.RangeHeaders(), (std::vector<std::string>{"bytes=61440-", ""})) << odd.status;
    EXPECT_EQ(ReadFileBytes(target), body) << odd.status;
    EXPECT_TRUE(t.rec.errors.empty()) << odd.status;
  }
}

// The generic path's page request of an address that names a video type continues the job's file too.
TEST_F(Resilience, ADirectLinkContinuesThroughThePageRequest) {
  const std::string body = Body(kSize);
  BreakOffFirstTransfer(body, {{"ETag", "\"v1\""}});
  server.Route("/clip.flv",
               {.body = body, .contentType = "video/x-flv", .headers = {{"ETag", "\"v1\""}}, .ranges = true});
  TestJob t(server.Url("/clip.flv"), target);
  t.job->ContinuePartial = true;
  t.Run();
  EXPECT_EQ(server.RangeHeaders(), std::vector<std::string>{"bytes=61440-"});
  EXPECT_EQ(ReadFileBytes(target), body);
  EXPECT_EQ(t.item->Completed.load(), 1);
  EXPECT_EQ(t.item->Parsing.load(), 0);
  EXPECT_TRUE(t.rec.errors.empty());
}

struct RetryRecord {
  std::vector<std::string> retries;
  void Attach(TDownloadThread& job) {
    job.OnRetry = [this](TDownloadThread&, int retry, int of) {
      retries.push_back(std::to_string(retry) + "/" + std::to_string(of));
    };
  }
};

// A busy server's Retry-After is waited for, for pages as for streams; only the last failure is raised.
TEST_F(Resilience, ABusyServerIsTriedAgainAfterTheTimeItAsks) {
  const TestResponse busy{.status = 503, .body = "busy", .headers = {{"Retry-After", "1"}}};
  for (const char* name : {"clip.flv", "page.html"}) {
    SCOPED_TRACE(name);
    server.ClearRequests();
    server.RouteSequence("/x", {busy, busy, {.body = "FLVDATA"}});
    TestJob t("", "");
    RetryRecord r;
    r.Attach(*t.job);
    t.job->Retries = 3;
    const Clock::time_point start = Clock::now();
    EXPECT_TRUE(t.job->DownloadToFile(dir.File(name), server.Url("/x")));
    const double seconds = SecondsSince(start);
    EXPECT_EQ(ReadFileBytes(dir.File(name)), "FLVDATA");
    EXPECT_EQ(server.Requests().size(), 3u);
    EXPECT_EQ(r.retries, (std::vector<std::string>{"1/3", "2/3"}));
    EXPECT_TRUE(t.rec.errors.empty());
    EXPECT_GE(seconds, 1.9);
    EXPECT_LT(seconds, 10.0);
  }

  // Out of tries: the error is raised once, after the last.
  server.ClearRequests();
  server.Route("/x", busy);
  TestJob t("", "");
  t.job->Retries = 1;
  EXPECT_FALSE(t.job->DownloadToFile(target, server.Url("/x")));
  EXPECT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(t.rec.events, std::vector<std::string>{"error 6"});
}

// A connection that breaks off mid-body is followed by a request for the rest, which is appended.
TEST_F(Resilience, ABrokenConnectionIsContinuedByRange) {
  const std::string body = Body(kSize);
  const std::vector<std::pair<std::string, std::string>> etag{{"ETag", "\"v1\""}};
  server.RouteSequence("/clip.flv", {{.body = body, .cutAfter = 40 * 1024, .headers = etag, .ranges = true},
                                     {.body = body, .headers = etag, .ranges = true}});
  TestJob t("", target);
  RetryRecord r;
  r.Attach(*t.job);
  t.job->Retries = 2;  // continuing partial files is off: a further try continues its own bytes
  const Clock::time_point start = Clock::now();
  EXPECT_TRUE(t.job->DownloadToFile(target, server.Url("/clip.flv")));
  EXPECT_GE(SecondsSince(start), 0.9);  // the first back-off is a second
  EXPECT_EQ(ReadFileBytes(target), body);
  EXPECT_EQ(server.RangeHeaders(), (std::vector<std::string>{"", "bytes=40960-"}));
  EXPECT_EQ(server.BodyBytesSent(), kSize);
  EXPECT_EQ(r.retries, std::vector<std::string>{"1/2"});
  EXPECT_TRUE(t.rec.errors.empty());
  EXPECT_EQ(t.rec.Count("finish"), 1);
  EXPECT_EQ(t.item->Completed.load(), 1);
  EXPECT_FALSE(FileExists(ResumeNotePath(part)));
}

// What will answer the same next time is not tried again.
TEST_F(Resilience, APermanentFailureIsTriedOnce) {
  server.Route("/gone", {.status = 410});
  server.Route("/forbidden", {.status = 403});
  for (const char* path : {"/missing", "/gone", "/forbidden"}) {
    server.ClearRequests();
    TestJob t("", "");
    RetryRecord r;
    r.Attach(*t.job);
    t.job->Retries = 3;
    EXPECT_FALSE(t.job->DownloadToFile(target, server.Url(path))) << path;
    EXPECT_EQ(server.Requests().size(), 1u) << path;
    EXPECT_TRUE(r.retries.empty()) << path;
    EXPECT_EQ(t.rec.events, std::vector<std::string>{"error 6"}) << path;
  }
}

// A stop request ends the wait for the next try at once, and the job with it, without an error.
TEST_F(Resilience, StopDuringTheWaitEndsItAtOnce) {
  server.Route("/x", {.status = 503, .headers = {{"Retry-After", "30"}}});
  TestJob t("", "");
  t.job->Retries = 3;
  std::thread stopper;
  t.job->OnRetry = [&](TDownloadThread& job, int, int) {
    stopper = std::thread([&job] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      job.Terminate();
    });
  };
  const Clock::time_point start = Clock::now();
  EXPECT_THROW(t.job->DownloadToFile(target, server.Url("/x")), JobAborted);
  const double seconds = SecondsSince(start);
  stopper.join();
  EXPECT_LT(seconds, 2.0);
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(t.rec.events.empty());
}

// 10 MB at 2 MB/s: five seconds, and no second of it moves much more than its share. Timed on the job's
// own reads; the tolerance is the one stated for the limit (±10%, at most 2.5 MB in any second).
TEST_F(Resilience, ALimitedTransferMovesEvenlyAtItsRate) {
  constexpr std::int64_t kRate = 2 * 1024 * 1024, kTotal = 10 * 1024 * 1024;
  server.Route("/big.flv", {.body = Body(kTotal)});
  TestJob t("", target);
  t.job->RateLimit = kRate;
  std::vector<std::pair<double, std::int64_t>> reads;  // seconds since the start, bytes received
  reads.reserve(kTotal / 1024 + 2);
  Clock::time_point start = Clock::now();
  t.job->OnProgress = [&](TDownloadThread&, const std::string&, std::int64_t, std::int64_t received) {
    reads.emplace_back(SecondsSince(start), received);
  };
  EXPECT_TRUE(t.job->DownloadToFile(target, server.Url("/big.flv")));
  const double seconds = SecondsSince(start);
  EXPECT_EQ(GetFileSize(target), kTotal);
  EXPECT_GE(seconds, 4.5);
  EXPECT_LE(seconds, 5.5);
  std::int64_t most = 0;
  for (std::size_t from = 0, to = 0; from < reads.size(); ++from) {
    while (to < reads.size() && reads[to].first < reads[from].first + 1.0) ++to;
    most = std::max(most, reads[to - 1].second - (from == 0 ? 0 : reads[from - 1].second));
  }
  EXPECT_LE(most, 2'500'000) << "the most moved in one second";
}

}  // namespace
