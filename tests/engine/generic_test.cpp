#include <gtest/gtest.h>

#include "common/test_server.h"
#include "engine/download_thread.h"
#include "engine/job_recorder.h"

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

TEST_F(Generic, AFailedConfigDocumentEndsSilently) {
  server.Route("/page", {.body = "config=http://127.0.0.1:1/cfg\""});
  TestJob t = Job("/page");
  t.Run();
  EXPECT_EQ(t.rec.errors, std::vector<int>{5});
  EXPECT_FALSE(FileExists(dir.File("clip.flv")));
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
