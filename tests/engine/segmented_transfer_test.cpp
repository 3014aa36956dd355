// A large stream fetched in byte ranges over several connections, against the loopback server: whatever the
// server does with the ranges, the file comes out byte for byte, or is fetched again over one connection.
#include "engine/segmented_transfer.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "common/test_server.h"
#include "engine/download_thread.h"
#include "engine/job_recorder.h"
#include "engine/resume_note.h"

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

std::string Body(std::size_t n, char seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + (i * 13 + i / 4093) % 61);
  return s;
}

std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    ::closedir(d);
  }
  return names;
}

bool IsClosedRange(const std::string& header) { return !header.empty() && header.back() != '-'; }

class Segmented : public ::testing::Test {
 protected:
  TestServer server;
  TempDir dir;
  ScopedEnv noProxy{"no_proxy", "*"};
  std::string target = dir.File("clip.mp4");
  // Just large enough to be shared out over four connections.
  static constexpr std::size_t kSize = kSegmentedLeast + 300 * 1024;
  static constexpr int kConnections = 4;
  const Headers v1{{"ETag", "\"v1\""}, {"Accept-Ranges", "bytes"}};
  const Headers v2{{"ETag", "\"v2\""}, {"Accept-Ranges", "bytes"}};

  // The sink's reads stay at most 1024 bytes each, also summed over the connections, and end at the whole.
  static void ExpectReadsOfAtMost1024(const JobRecorder& rec, std::size_t whole) {
    long long last = -1;
    for (const std::string& e : rec.events) {
      if (e.rfind("length", 0) == 0) last = -1;  // a fetch begun anew counts anew
      if (e.rfind("progress ", 0) != 0) continue;
      const long long received = std::stoll(e.substr(9));
      if (last >= 0) {
        EXPECT_GE(received, last) << e;
        EXPECT_LE(received - last, 1024) << e;
      }
      last = received;
    }
    EXPECT_EQ(last, static_cast<long long>(whole));
  }
};

TEST_F(Segmented, RangesAreUsedOnlyAsServedAndTheFileIsAlwaysWhole) {
  const std::string body = Body(kSize, '!'), changed = Body(kSize, '#');
  const std::size_t tail = kSize - 10;  // a byte of the last range
  struct Case {
    const char* name;
    // One after the other, the last for every request after it; the first is held back (see below).
    std::vector<TestResponse> answers;
    int retries;
    bool fallBack;  // fetched again from zero over one connection
    const std::string* expected;
    std::vector<std::string> retried;  // the job's retry events
  } cases[] = {
      {"ranges served",
       {{.body = body, .contentType = "video/mp4", .headers = v1, .ranges = true}},
       0,
       false,
       &body,
       {}},
      {"ranges ignored: a 200 to a range",
       {{.body = body, .contentType = "video/mp4", .headers = v1}},
       0,
       true,
       &body,
       {}},
      {"a range answered with the wrong Content-Range",
       {{.body = body, .contentType = "video/mp4", .headers = v1, .ranges = true, .misplaceRanges = 4096}},
       0,
       true,
       &body,
       {}},
      {"the validator changed mid-way",
       {{.body = body, .contentType = "video/mp4", .headers = v1, .ranges = true},
        {.body = changed, .contentType = "video/mp4", .headers = v2, .ranges = true}},
       0,
       true,
       &changed,
       {}},
      {"one range failing twice is tried again alone",
       {{.body = body,
         .contentType = "video/mp4",
         .headers = v1,
         .ranges = true,
         .failRangeAt = tail,
         .failRangeTimes = 2}},
       2,
       false,
       &body,
       {"1/2", "2/2"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first answer comes slowly, so that more connections are worth it; the others at once.
    std::vector<TestResponse> answers = c.answers;
    if (answers.size() == 1) answers.push_back(answers.front());
    answers.front().chunkDelayMs = 30;
    server.RouteSequence("/clip.mp4", answers);
    server.ClearRequests();
    TestJob t("", target);
    t.job->Connections = kConnections;
    t.job->Retries = c.retries;
    std::vector<std::string> retried;
    t.job->OnRetry = [&](TDownloadThread&, int retry, int of) {
      retried.push_back(std::to_string(retry) + "/" + std::to_string(of));
      t.rec.events.push_back("retry");
    };
    EXPECT_TRUE(t.job->DownloadToFile(target, server.Url("/clip.mp4")));
    EXPECT_TRUE(ReadFileBytes(target) == *c.expected) << "the file differs from the source";
    EXPECT_EQ(FilesIn(dir.Path()), std::set<std::string>{"clip.mp4"});
    EXPECT_TRUE(t.rec.errors.empty());
    EXPECT_EQ(t.item->Completed.load(), 1);
    EXPECT_EQ(retried, c.retried);
    ExpectReadsOfAtMost1024(t.rec, c.expected->size());

    const std::vector<std::string> ranges = server.RangeHeaders();
    ASSERT_FALSE(ranges.empty());
    EXPECT_EQ(ranges.front(), "") << "the first request is the plain one";
    EXPECT_GE(std::count_if(ranges.begin(), ranges.end(), IsClosedRange), kConnections - 1)
        << "the other connections asked for ranges";
    // Falling back, the whole file is asked for once more (the server may log a range sent just before).
    const auto plain = std::count(ranges.begin(), ranges.end(), std::string());
    EXPECT_EQ(plain, c.fallBack ? 2 : 1);
    if (!c.retried.empty()) {
      // The failing range, and only it, asked for again: from where it starts (its end may have moved to a
      // free connection meanwhile).
      const auto failing = std::find_if(ranges.begin(), ranges.end(), [&](const std::string& r) {
        return IsClosedRange(r) && std::stoull(r.substr(6)) <= tail && tail <= std::stoull(r.substr(r.find('-') + 1));
      });
      ASSERT_NE(failing, ranges.end());
      const std::string start = failing->substr(0, failing->find('-') + 1);
      EXPECT_EQ(
          std::count_if(ranges.begin(), ranges.end(), [&](const std::string& r) { return r.rfind(start, 0) == 0; }), 3);
      // The other ranges went on while it waited for its further tries.
      const auto first = std::find(t.rec.events.begin(), t.rec.events.end(), "retry");
      const auto second = std::find(first + 1, t.rec.events.end(), "retry");
      EXPECT_TRUE(std::any_of(first, second, [](const std::string& e) { return e.rfind("progress", 0) == 0; }));
    }
    std::remove(target.c_str());
  }
}

// A file below the threshold, a server that does not say it serves ranges, one connection asked for, or a
// first connection fast enough to finish soon on its own: one plain request.
TEST_F(Segmented, OneConnectionWhereRangesGainNothingOrAreNotOffered) {
  const std::string body = Body(kSize, '%');
  struct Case {
    const char* name;
    TestResponse answer;
    int connections;
  } cases[] = {
      {"below the threshold", {.body = body.substr(0, kSegmentedLeast - 1), .headers = v1, .ranges = true}, 8},
      {"no Accept-Ranges", {.body = body, .headers = {{"ETag", "\"v1\""}}, .ranges = true}, 8},
      {"a weak validator",
       {.body = body, .headers = {{"ETag", "W/\"v1\""}, {"Accept-Ranges", "bytes"}}, .ranges = true},
       8},
      {"one connection asked for", {.body = body, .headers = v1, .ranges = true}, 1},
      {"fast enough alone", {.body = body, .headers = v1, .ranges = true}, 8},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expected = c.answer.body;
    server.Route("/clip.mp4", c.answer);
    server.ClearRequests();
    TestJob t("", target);
    t.job->Connections = c.connections;
    EXPECT_TRUE(t.job->DownloadToFile(target, server.Url("/clip.mp4")));
    EXPECT_TRUE(ReadFileBytes(target) == expected);
    EXPECT_EQ(server.RangeHeaders(), std::vector<std::string>{""});
    std::remove(target.c_str());
  }
}

// Stopped half way, the partial file and its side file are all that is there; the next run continues every
// range and moves only what was missing.
TEST_F(Segmented, AStoppedDownloadLeavesItsPartialFileAndIsContinued) {
  const std::string body = Body(kSize, '&');
  server.Route("/clip.mp4",
               {.body = body, .contentType = "video/mp4", .chunkDelayMs = 30, .headers = v1, .ranges = true});
  TestJob first("", target);
  first.job->Connections = kConnections;
  std::thread stopper([&] {
    while (first.item->Downloaded.load() < static_cast<std::int64_t>(kSize / 3))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    first.job->Stop();
  });
  EXPECT_TRUE(first.job->DownloadToFile(target, server.Url("/clip.mp4")));
  stopper.join();
  EXPECT_FALSE(first.job->LastTransferComplete());
  EXPECT_EQ(first.item->Completed.load(), 0);
  EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"clip.mp4.part", "clip.mp4.part.zelvo-resume"}));
  const std::optional<ResumeNote> note = ReadResumeNote(target + ".part");
  ASSERT_TRUE(note && note->whole);
  EXPECT_EQ(note->length, static_cast<std::int64_t>(kSize));
  const std::int64_t kept = SpanBytes(*note->whole);
  EXPECT_GE(kept, static_cast<std::int64_t>(kSize / 3));
  EXPECT_LT(kept, static_cast<std::int64_t>(kSize));
  EXPECT_GT(note->whole->size(), 1u) << "the ranges lie apart";
  // Every span the side file names is there as sent.
  const std::string partial = ReadFileBytes(target + ".part");
  for (const ByteSpan& s : *note->whole) {
    ASSERT_LE(s.end, static_cast<std::int64_t>(partial.size()));
    EXPECT_TRUE(partial.compare(s.first, s.end - s.first, body, s.first, s.end - s.first) == 0);
  }

  server.ClearRequests();
  const std::uint64_t sentBefore = server.BodyBytesSent();
  TestJob second("", target);
  second.job->Connections = kConnections;
  second.job->ContinuePartial = true;
  EXPECT_TRUE(second.job->DownloadToFile(target, server.Url("/clip.mp4")));
  EXPECT_TRUE(ReadFileBytes(target) == body);
  EXPECT_EQ(FilesIn(dir.Path()), std::set<std::string>{"clip.mp4"});
  EXPECT_EQ(second.item->Completed.load(), 1);
  const std::vector<std::string> ranges = server.RangeHeaders();
  ASSERT_FALSE(ranges.empty());
  EXPECT_EQ(ranges.front(), "bytes=" + std::to_string(MissingSpans(*note->whole, note->length).front().first) + "-");
  EXPECT_EQ(std::count(ranges.begin(), ranges.end(), std::string()), 0) << "nothing was asked for from zero";
  EXPECT_EQ(server.IfRangeHeaders().front(), "\"v1\"");
  // A connection cut short by a free one may have been sent a little more than it wrote.
  EXPECT_LT(server.BodyBytesSent() - sentBefore, static_cast<std::uint64_t>(kSize - kept) + kSize / 10);
  EXPECT_EQ(second.rec.events.front(), "length " + std::to_string(kSize) + " 0");
}

TEST(ByteSpans, JoinedMissingAndNoted) {
  EXPECT_EQ(JoinSpans({{10, 20}, {0, 5}, {5, 8}, {15, 30}, {40, 40}}), (std::vector<ByteSpan>{{0, 8}, {10, 30}}));
  EXPECT_EQ(MissingSpans({{10, 20}, {0, 5}}, 30), (std::vector<ByteSpan>{{5, 10}, {20, 30}}));
  EXPECT_EQ(MissingSpans({}, 7), (std::vector<ByteSpan>{{0, 7}}));
  EXPECT_TRUE(MissingSpans({{0, 7}}, 7).empty());

  TempDir dir;
  const std::string file = dir.File("a.mp4.part");
  ResumeNote note;
  note.address = "http://127.0.0.1/a.mp4";
  note.etag = "\"e\"";
  note.length = 100;
  note.whole = std::vector<ByteSpan>{{50, 60}, {0, 10}, {10, 20}};
  ASSERT_TRUE(WriteResumeNote(file, note));
  const std::optional<ResumeNote> back = ReadResumeNote(file);
  ASSERT_TRUE(back && back->whole);
  EXPECT_EQ(*back->whole, (std::vector<ByteSpan>{{0, 20}, {50, 60}}));
  EXPECT_EQ(FilesIn(dir.Path()), std::set<std::string>{"a.mp4.part.zelvo-resume"});
  // Spans that overlap, run backwards or past the length make no note: the file is fetched anew.
  for (const char* spans : {"0-20 10-30", "20-10", "0-200", "a-b", "5-"}) {
    WriteFileBytes(ResumeNotePath(file),
                   std::string("zelvo-resume 1\naddress x\netag \"e\"\nlength 100\nwhole ") + spans + "\n");
    EXPECT_FALSE(ReadResumeNote(file)) << spans;
  }
}

}  // namespace
