// The runner both front ends use: at most N jobs at once, stops, and each ended job handed back with its
// outcome, against the loopback server.
#include "engine/job_runner.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "common/test_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// gtest builds a fresh fixture for each test, so the routes and recorded requests of one test are
// not seen by the next.
class JobRunner : public ::testing::Test {
 protected:
  TestServer server;
  TempDir dir;
  // A proxy named in the environment would come between the jobs and the loopback server; "*"
  // exempts all hosts from it.
  ScopedEnv noProxy{"no_proxy", "*"};

  std::shared_ptr<TDownloadThread> Job(const std::string& path, const std::string& name) {
    auto item = std::make_shared<TDownloadItem>();
    item->URL = server.Url(path);
    item->FileName = dir.File(name + ".flv");
    auto job = std::make_shared<TDownloadThread>(item);
    job->URL = item->URL;
    job->FileName = item->FileName;
    // The handler ends the job on its first error. It captures nothing, so the job holds no
    // shared_ptr to itself and can be freed.
    job->OnError = [](TDownloadThread& self, EngineError) { self.Terminate(); };
    return job;
  }

  // Takes ended jobs until `count` have come back or a minute has passed.
  std::vector<TJobRunner::Ended> TakeAll(TJobRunner& runner, std::size_t count) {
    std::vector<TJobRunner::Ended> all;
    const auto deadline = Clock::now() + std::chrono::minutes(1);
    while (all.size() < count && Clock::now() < deadline) {
      // The wait is capped at 100 ms so that the loop comes back to check its own one-minute limit
      // even when no job ends.
      runner.WaitForEnded(Clock::now() + std::chrono::milliseconds(100));
      for (auto& e : runner.TakeEnded()) all.push_back(std::move(e));
    }
    return all;
  }
};

TEST_F(JobRunner, AtMostNRunAndEachEndedJobComesBackWithItsOutcome) {
  server.Route("/slow.flv", {.body = std::string(256 * 1024, 's'), .contentType = "video/x-flv", .chunkDelayMs = 100});
  server.Route("/clip.flv", {.body = std::string(5000, 'c'), .contentType = "video/x-flv"});
  server.Route("/page.html", {.body = "<p>no video</p>"});
  server.Route("/gone.flv", {.status = 404, .body = "gone"});
  TJobRunner runner(2);
  int made = 0;
  // Wraps a ready job in a factory that counts its calls, so made tells how many factories the
  // runner has called so far.
  auto counted = [&](std::shared_ptr<TDownloadThread> job) {
    return [&made, job] {
      ++made;
      return job;
    };
  };
  const std::size_t slow = runner.Enqueue(counted(Job("/slow.flv", "slow")));
  const std::size_t clip = runner.Enqueue(counted(Job("/clip.flv", "clip")));
  const std::size_t page = runner.Enqueue(counted(Job("/page.html", "page")));
  const std::size_t gone = runner.Enqueue(counted(Job("/gone.flv", "gone")));
  // slow and clip take the two slots, which calls their factories; page and gone wait, so theirs
  // are not called yet.
  EXPECT_EQ(made, 2) << "a queued job is made only when its turn comes";
  EXPECT_EQ(runner.RunningJobs().size(), 2u);
  EXPECT_EQ(runner.QueuedCount(), 2u);

  const auto ended = TakeAll(runner, 4);
  ASSERT_EQ(ended.size(), 4u);
  EXPECT_TRUE(runner.Idle());
  // Jobs may end in another order than they were queued, so outcomes are looked up by ticket.
  std::map<std::size_t, JobOutcome> outcomes;
  for (const auto& e : ended) outcomes[e.ticket] = e.outcome;
  EXPECT_EQ(outcomes[slow].kind, JobEnd::Completed);
  EXPECT_EQ(outcomes[slow].received, 256 * 1024);
  EXPECT_EQ(outcomes[clip].kind, JobEnd::Completed);
  EXPECT_EQ(outcomes[clip].path, dir.File("clip.flv"));
  EXPECT_EQ(outcomes[page].kind, JobEnd::NoVideo);
  EXPECT_EQ(outcomes[gone].kind, JobEnd::Failed);
  EXPECT_EQ(outcomes[gone].code, kErrTransferFailed);
  // The slow one held its slot while the others went through the second one.
  EXPECT_EQ(ended.back().ticket, slow);
}

TEST_F(JobRunner, AStoppedJobEndsStoppedAndAQueuedOneNeverStarts) {
  server.Route("/slow.flv", {.body = std::string(4 << 20, 's'), .contentType = "video/x-flv", .chunkDelayMs = 40});
  server.Route("/clip.flv", {.body = std::string(5000, 'c'), .contentType = "video/x-flv"});
  TJobRunner runner(1);
  auto running = Job("/slow.flv", "slow");
  const std::size_t first = runner.Enqueue(running);
  const std::size_t queued = runner.Enqueue(Job("/clip.flv", "clip"));
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  // Stopping waits until 65536 bytes have arrived, so that the stopped job has received a part:
  // more than 0 and less than the 4194304 of the whole.
  while (running->Item->Downloaded.load() < 65536 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The queued job is stopped first, while the slow one still holds the only slot. The other way
  // round, the freed slot could let clip start.
  runner.Stop(queued);
  runner.Stop(first);
  const auto ended = TakeAll(runner, 2);
  ASSERT_EQ(ended.size(), 2u);
  EXPECT_EQ(ended[0].ticket, queued) << "a queued job ends at once";
  // Enqueue was given a ready-made job here, yet a job that did not start comes back as null; the
  // ticket identifies it.
  EXPECT_EQ(ended[0].job, nullptr);
  EXPECT_EQ(ended[0].outcome.kind, JobEnd::Stopped);
  EXPECT_EQ(ended[1].outcome.kind, JobEnd::Stopped);
  EXPECT_GT(ended[1].outcome.received, 0);
  EXPECT_LT(ended[1].outcome.received, 4 << 20);
  EXPECT_FALSE(FileExists(dir.File("clip.flv")));
  for (const std::string& request : server.Requests()) EXPECT_EQ(request.find("clip"), std::string::npos);
}

}  // namespace
