#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "cli/progress_line.h"
#include "common/test_server.h"

#ifndef ZELVO_GET
#error "ZELVO_GET must name the zelvo-get program"
#endif

namespace {

struct Result {
  int status;
  std::string out;
  std::string err;
};

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs zelvo-get with the given arguments in a private settings folder.
Result RunZelvoGet(const std::vector<std::string>& args, const std::string& configHome) {
  TempDir io;
  std::string cmd = "env XDG_CONFIG_HOME=" + Quote(configHome) + " no_proxy='*' " + Quote(ZELVO_GET);
  for (const auto& a : args) cmd += " " + Quote(a);
  cmd += " >" + Quote(io.File("out")) + " 2>" + Quote(io.File("err")) + " </dev/null";
  int raw = std::system(cmd.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFileBytes(io.File("out")), ReadFileBytes(io.File("err"))};
}

class ZelvoGet : public ::testing::Test {
 protected:
  TestServer server;
  TempDir dir;
  TempDir config;

  void SetUp() override {
    server.Route("/video.flv", {.body = std::string(3000, 'v')});
    server.Route("/page", {.body = "<embed src=\"" + server.Url("/video.flv") + "\">"});
    server.Route("/empty-page", {.body = "<html>no video</html>"});
  }
};

TEST_F(ZelvoGet, DownloadsAndPrintsEventsInOrder) {
  Result r = RunZelvoGet({"--events", "-q", "-o", dir.Path(), "-n", "clip", server.Url("/page")}, config.Path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(dir.File("clip.flv")), std::string(3000, 'v'));
  // the page is <embed src="ADDRESS"> and a line end
  std::string pageLen = std::to_string(server.Url("/video.flv").size() + 14);
  std::string expected = "length " + pageLen + " 1\nprogress " + pageLen + " " + pageLen + "\nprogress " + pageLen +
                         " " + pageLen + "\nfinish\nlength 3000 0\nprogress 1024 3000\nprogress 2048 3000\n"
                         "progress 3000 3000\nprogress 3000 3000\nfinish\ndone 1 FLV " + dir.File("clip.flv") + "\n";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "");
}

TEST_F(ZelvoGet, ExitStatusSaysWhatHappened) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;  // expected on standard error
  } cases[] = {
      {{server.Url("/empty-page")}, 3, "no video found on the page"},
      {{server.Url("/missing")}, 1, "the transfer failed"},
      {{"http://127.0.0.1:1/page"}, 1, "could not open the address"},
      {{}, 2, "no page address given"},
      {{"--bogus", server.Url("/page")}, 2, "unknown option --bogus"},
      {{"-j", "0", server.Url("/page")}, 2, "needs a whole number"},
      {{"-n", "a", server.Url("/page"), server.Url("/page")}, 2, "one address only"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"-q", "-o", dir.Path()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Result r = RunZelvoGet(args, config.Path());
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(ZelvoGet, BatchFileAndParallelJobs) {
  for (int i = 1; i <= 4; ++i) {
    std::string n = std::to_string(i);
    server.Route("/v" + n + ".flv", {.body = std::string(1000 * i, 'a' + i)});
    server.Route("/watch/" + n, {.body = "<embed src=\"" + server.Url("/v" + n + ".flv") + "\">"});
  }
  WriteFileBytes(dir.File("list.txt"), server.Url("/watch/1") + "\r\n\r\n   \n" + server.Url("/watch/2") + "\n" +
                                           server.Url("/watch/3") + "\n");
  Result r = RunZelvoGet({"-q", "-j", "2", "-o", dir.File("out"), "-a", dir.File("list.txt"), server.Url("/watch/4")},
                 config.Path());
  EXPECT_EQ(r.status, 0) << r.err;
  for (int i = 1; i <= 4; ++i)
    EXPECT_EQ(std::filesystem::file_size(dir.File("out/" + std::to_string(i) + ".flv")), 1000 * i) << i;
}

TEST_F(ZelvoGet, DefaultFolderIsTheDownloadsFolderSetting) {
  std::filesystem::create_directories(config.File("TarvaneSolutions"));
  WriteFileBytes(config.File("TarvaneSolutions/Zelvo.conf"), "[General]\nDownloadsFolder=" + dir.File("from settings/") + "\n");
  Result r = RunZelvoGet({"-q", "-n", "clip", server.Url("/page")}, config.Path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(FileExists(dir.File("from settings/clip.flv")));
}

TEST(ProgressLine, ShowsPercentSizeSpeedAndTimeLeft) {
  EXPECT_EQ(FormatProgressLine("clip", 5 * 1024 * 1024, 10 * 1024 * 1024, false, 5.0),
            "clip                      [##########..........]  50%  5.0 MB of 10.0 MB  1.0 MB/s  0:05 left");
  EXPECT_EQ(FormatProgressLine("clip", 2048, 0, false, 2.0),
            "clip                      [????????????????????]  2.0 KB  1.0 KB/s");
  EXPECT_EQ(FormatProgressLine("clip", 100, 0, true, 1.0), "clip                      reading the page... 100 B");
}

}  // namespace
