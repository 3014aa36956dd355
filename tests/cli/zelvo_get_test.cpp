#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "cli/job_names.h"
#include "cli/progress_line.h"
#include "cli/rate_option.h"
#include "cli/terminal_text.h"
#include "common/run_command.h"
#include "common/test_server.h"
#include "engine/download_thread.h"
#include "engine/resume_note.h"
#include "zelvo_version.h"

#ifndef ZELVO_GET
#error "ZELVO_GET must name the zelvo-get program"
#endif

namespace {

using Result = CommandResult;

// Runs zelvo-get with the given arguments in a private settings folder.
Result RunZelvoGet(const std::vector<std::string>& args, const std::string& configHome) {
  std::string cmd = "env XDG_CONFIG_HOME=" + Quote(configHome) + " no_proxy='*' " + Quote(ZELVO_GET);
  for (const auto& a : args) cmd += " " + Quote(a);
  return RunCommand(cmd);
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
                         " " + pageLen +
                         "\nfinish\nlength 3000 0\nprogress 1024 3000\nprogress 2048 3000\n"
                         "progress 3000 3000\nprogress 3000 3000\nfinish\ndone 1 FLV " +
                         dir.File("clip.flv") + "\n";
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
      {{server.Url("/missing")},
       1,
       "the transfer failed (the server answered with an error, or the connection broke): "
       "the server answered 404"},
      {{"http://127.0.0.1:1/page"},
       1,
       "could not open the address (no connection, or a malformed address): "
       "Couldn't connect to server"},
      {{}, 2, "no page address given"},
      {{"--bogus", server.Url("/page")}, 2, "unknown option --bogus"},
      {{"-j", "0", server.Url("/page")}, 2, "needs a whole number"},
      {{"-n", "a", server.Url("/page"), server.Url("/page")}, 2, "one address only"},
      {{"-n", "..", server.Url("/page")}, 2, "the name may not be made of dots only"},
      {{"-n", "...", server.Url("/page")}, 2, "the name may not be made of dots only"},
      {{"-n", "a\nb", server.Url("/page")}, 2, "the name may not contain control characters"},
      {{"-n", "a\x1b[2Jb", server.Url("/page")}, 2, "the name may not contain control characters"},
      {{"-n", "a/b", server.Url("/page")}, 2, "the name may not contain '/'"},
      {{"-R", "-1", server.Url("/page")}, 2, "option -R needs a whole number from 0 to 100"},
      {{"--retries", "many", server.Url("/page")}, 2, "option --retries needs a whole number"},
      {{"--limit-rate", "2X", server.Url("/page")}, 2, "option --limit-rate needs a rate such as 500K or 2M"},
      {{"--limit-rate"}, 2, "option --limit-rate needs a rate"},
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

// Whether the file holds exactly these bytes, read in large blocks.
bool SameBytes(const std::string& path, const std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> block(8 << 20);
  std::size_t at = 0;
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const auto n = static_cast<std::size_t>(in.gcount());
    if (n == 0) break;
    if (at + n > bytes.size() || std::memcmp(block.data(), bytes.data() + at, n) != 0) return false;
    at += n;
  }
  return at == bytes.size();
}

// A busy server is asked again as often as -R allows; --events says each further try.
TEST_F(ZelvoGet, RetriesABusyServer) {
  const TestResponse busy{.status = 503, .headers = {{"Retry-After", "1"}}};
  server.RouteSequence("/busy.flv", {busy, {.body = "FLVDATA", .contentType = "video/x-flv"}});
  Result r =
      RunZelvoGet({"--events", "-q", "-R", "2", "-o", dir.Path(), "-n", "b", server.Url("/busy.flv")}, config.Path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(dir.File("b.flv")), "FLVDATA");
  EXPECT_NE(r.out.find("retry 1 2\nlength 7 0\n"), std::string::npos) << r.out;

  // Without -R one failure is the end.
  server.RouteSequence("/busy.flv", {busy, {.body = "FLVDATA", .contentType = "video/x-flv"}});
  Result once = RunZelvoGet({"-q", "-o", dir.Path(), "-n", "c", server.Url("/busy.flv")}, config.Path());
  EXPECT_EQ(once.status, 1);
  EXPECT_FALSE(FileExists(dir.File("c.flv")));
}

// Starts zelvo-get with the given arguments as a child; everything it needs is made before the fork, as the
// test server's thread runs meanwhile.
pid_t StartZelvoGet(std::vector<std::string> args, const std::string& configHome) {
  args.insert(args.begin(), ZELVO_GET);
  std::vector<std::string> env{"XDG_CONFIG_HOME=" + configHome, "no_proxy=*", "HOME=" + configHome};
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  for (auto& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    ::execve(ZELVO_GET, argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

// Killed half way over one connection, then run again with -c: the file comes out whole and the second run
// moved only the bytes that were missing.
TEST_F(ZelvoGet, AKilledDownloadIsContinued) {
  constexpr std::size_t kSize = 200u * 1024 * 1024;
  TestResponse big{.contentType = "video/x-flv", .headers = {{"ETag", "\"big-1\""}}, .ranges = true};
  big.body.assign(kSize, '\0');
  for (std::size_t i = 0; i < kSize; i += 4096) big.body[i] = static_cast<char>(i / 4096 * 7);
  const std::string body = big.body;
  server.Route("/big.flv", std::move(big));
  const std::string target = dir.File("big.flv"), part = target + ".part";
  auto start = [&](const std::vector<std::string>& options) {
    std::vector<std::string> args{"-q", "-c", "-N", "1", "-o", dir.Path(), "-n", "big"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(server.Url("/big.flv"));
    return StartZelvoGet(args, config.Path());
  };
  // Held to a rate the first time, so that the kill lands near the middle.
  const pid_t first = start({"--limit-rate", "100M"});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (GetFileSize(part) < static_cast<std::int64_t>(kSize / 2) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ::kill(first, SIGKILL);
  int raw = 0;
  ::waitpid(first, &raw, 0);
  ASSERT_TRUE(WIFSIGNALED(raw));
  const std::int64_t kept = GetFileSize(part);
  ASSERT_GE(kept, static_cast<std::int64_t>(kSize / 2));
  ASSERT_LT(kept, static_cast<std::int64_t>(kSize));
  EXPECT_TRUE(FileExists(part + ".zelvo-resume"));
  EXPECT_FALSE(FileExists(target)) << "a partial file does not take the video's name";

  server.ClearRequests();
  const std::uint64_t sentBefore = server.BodyBytesSent();
  const pid_t second = start({});
  ::waitpid(second, &raw, 0);
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0);
  EXPECT_EQ(server.RangeHeaders(), std::vector<std::string>{"bytes=" + std::to_string(kept) + "-"});
  EXPECT_EQ(server.BodyBytesSent() - sentBefore, kSize - static_cast<std::uint64_t>(kept));
  EXPECT_TRUE(SameBytes(target, body)) << "the continued file differs from the source";
  EXPECT_FALSE(FileExists(part));
  EXPECT_FALSE(FileExists(part + ".zelvo-resume"));
}

// A download over several connections killed at random moments, ten times, each time continued with -c:
// every range goes on from where the side file says it was, and the file comes out byte for byte.
TEST_F(ZelvoGet, ARangedDownloadKilledAgainAndAgainIsContinuedWhole) {
  constexpr std::size_t kSize = 24u * 1024 * 1024;
  // Held back by the server, so that a whole run takes some seven seconds and each kill lands mid-way.
  TestResponse big{.contentType = "video/mp4",
                   .chunkDelayMs = 150,
                   .headers = {{"ETag", "\"r-1\""}, {"Accept-Ranges", "bytes"}},
                   .ranges = true};
  big.body.resize(kSize);
  for (std::size_t i = 0; i < kSize; ++i) big.body[i] = static_cast<char>((i * 31 + i / 65521) & 0xff);
  const std::string body = big.body;
  server.Route("/big.mp4", std::move(big));
  const std::string target = dir.File("big.mp4"), part = target + ".part";
  const std::vector<std::string> args{"-q", "-c", "-N", "8", "-o", dir.Path(), "-n", "big", server.Url("/big.mp4")};
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  int spread = 0;  // kills that left ranges apart
  for (int round = 0; round < 10; ++round) {
    const pid_t pid = StartZelvoGet(args, config.Path());
    std::this_thread::sleep_for(std::chrono::milliseconds(400 + random() % 500));
    ::kill(pid, SIGKILL);
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    if (FileExists(target)) break;  // it ended before the kill
    ASSERT_TRUE(WIFSIGNALED(raw)) << "round " << round;
    if (const auto note = ReadResumeNote(part); note && note->whole && note->whole->size() > 1) ++spread;
  }
  const pid_t last = StartZelvoGet(args, config.Path());
  int raw = 0;
  ::waitpid(last, &raw, 0);
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0);
  EXPECT_TRUE(SameBytes(target, body)) << "the continued file differs from the source";
  EXPECT_FALSE(FileExists(part));
  EXPECT_FALSE(FileExists(part + ".zelvo-resume"));
  EXPECT_GT(spread, 0) << "no kill landed while ranges were apart";
}

TEST(RateOption, RatesWithTheirUnits) {
  const struct {
    const char* text;
    std::optional<std::int64_t> bytes;
  } cases[] = {
      {"500K", 512000},
      {"2M", 2097152},
      {"2m", 2097152},
      {"1.5k", 1536},
      {"100", 100},
      {"1G", 1073741824},
      {"0", 0},
      {"", std::nullopt},
      {"K", std::nullopt},
      {"-1", std::nullopt},
      {"2X", std::nullopt},
      {"1.2.3", std::nullopt},
      {"2 M", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"99999999999999999999G", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseRate(c.text), c.bytes) << c.text;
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

// As every command-line downloader: the current folder unless -o says otherwise.
TEST_F(ZelvoGet, DefaultFolderIsTheCurrentFolder) {
  std::filesystem::create_directories(dir.File("here"));
  const Result r =
      RunCommand("cd " + Quote(dir.File("here")) + " && env no_proxy='*' XDG_CONFIG_HOME=" + Quote(config.Path()) +
                 " " + Quote(ZELVO_GET) + " -q -n clip " + Quote(server.Url("/page")));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(FileExists(dir.File("here/clip.flv")));
}

// Options are read as getopt_long reads them.
TEST_F(ZelvoGet, OptionsAsEveryCommandLineToolReadsThem) {
  struct Case {
    const char* what;
    std::string command;  // after "zelvo-get"
    int status;
    const char* file;  // made in dir, when the run downloads
  } cases[] = {
      {"--opt=value",
       "-q --output-dir=" + Quote(dir.File("a")) + " --name=clip --limit-rate=2M " + Quote(server.Url("/page")), 0,
       "a/clip.flv"},
      {"bundled switches, a value glued on", "-qc -o" + Quote(dir.File("b")) + " -nclip " + Quote(server.Url("/page")),
       0, "b/clip.flv"},
      {"-- ends the options", "-q -o " + Quote(dir.File("c")) + " -n clip -- " + Quote(server.Url("/page")), 0,
       "c/clip.flv"},
      {"-a - reads standard input", "-q -o " + Quote(dir.File("d")) + " -a - < " + Quote(dir.File("list.txt")), 0,
       "d/page.flv"},
      {"options after the address", Quote(server.Url("/page")) + " -q -o " + Quote(dir.File("e")) + " -n clip", 0,
       "e/clip.flv"},
  };
  WriteFileBytes(dir.File("list.txt"), "\n  " + server.Url("/page") + "  \n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // In braces, so that a redirection of the case's own wins over the empty standard input of the run.
    const Result r = RunCommand("{ env no_proxy='*' XDG_CONFIG_HOME=" + Quote(config.Path()) + " " + Quote(ZELVO_GET) +
                                " " + c.command + "; }");
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(FileExists(dir.File(c.file)));
  }
  const Result version = RunZelvoGet({"-V"}, config.Path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("zelvo-get ") + kZelvoVersion + "\n");
  const Result missing = RunZelvoGet({"--output-dir"}, config.Path());
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("option --output-dir needs a folder"), std::string::npos) << missing.err;
}

TEST_F(ZelvoGet, NamesTooLongForTheFileSystem) {
  const std::string longPage = "/" + std::string(300, 'L');
  server.Route(longPage, {.body = "<embed src=\"" + server.Url("/video.flv") + "\">"});
  Result made = RunZelvoGet({"-q", "-o", dir.Path(), server.Url(longPage)}, config.Path());
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(FileExists(dir.File(std::string(100, 'L') + ".flv")));

  // The longest name still leaves room for a WebM's side file.
  Result given = RunZelvoGet({"-q", "-o", dir.Path(), "-n", std::string(233, 'g'), server.Url("/page")}, config.Path());
  EXPECT_EQ(given.status, 2);
  EXPECT_NE(given.err.find("the name is too long: at most 232 bytes"), std::string::npos) << given.err;
  Result longest =
      RunZelvoGet({"-q", "-o", dir.Path(), "-n", std::string(232, 'g'), server.Url("/page")}, config.Path());
  EXPECT_EQ(longest.status, 0) << longest.err;
  EXPECT_TRUE(FileExists(dir.File(std::string(232, 'g') + ".flv")));
}

// A file already there is kept unless the user chose to replace it; without -n the title names the file.
TEST_F(ZelvoGet, NamesFromTitlesAndNoFileReplacedUnasked) {
  const std::string video(5000, 'n');
  server.Route("/clip.mp4", {.body = video, .contentType = "video/mp4"});
  server.Route("/watch", {.body = "<meta property=\"og:title\" content=\"Evening: news\"><video src=\"/clip.mp4\">"});
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::vector<std::string> there;  // files there before, each holding "old"
    const char* written;             // the file that gets the video
    const char* said;                // on standard error; "" for nothing
  } cases[] = {
      {"a free name", {"-n", "clip", server.Url("/clip.mp4")}, {}, "clip.mp4", ""},
      {"a taken name",
       {"-n", "clip", server.Url("/clip.mp4")},
       {"clip.mp4"},
       "clip (2).mp4",
       "zelvo-get: clip.mp4 exists; saving as clip (2).mp4\n"},
      {"the next free number",
       {"-n", "clip", server.Url("/clip.mp4")},
       {"clip.mp4", "clip (2).mp4"},
       "clip (3).mp4",
       "zelvo-get: clip.mp4 exists; saving as clip (3).mp4\n"},
      {"--overwrite", {"--overwrite", "-n", "clip", server.Url("/clip.mp4")}, {"clip.mp4"}, "clip.mp4", ""},
      {"the title", {server.Url("/watch")}, {}, "Evening_ news.mp4", ""},
      {"the title, taken",
       {server.Url("/watch")},
       {"Evening_ news.mp4"},
       "Evening_ news (2).mp4",
       "zelvo-get: Evening_ news.mp4 exists; saving as Evening_ news (2).mp4\n"},
      {"the address's name", {server.Url("/clip.mp4")}, {}, "clip.mp4", ""},
  };
  for (const auto& c : cases) {
    TempDir out;
    for (const auto& name : c.there) WriteFileBytes(out.File(name), "old");
    std::vector<std::string> args{"-q", "-o", out.Path()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Result r = RunZelvoGet(args, config.Path());
    EXPECT_EQ(r.status, 0) << c.label << ": " << r.err;
    EXPECT_EQ(r.err, c.said) << c.label;
    EXPECT_TRUE(ReadFileBytes(out.File(c.written)) == video) << c.label;
    bool replaced = false;
    for (const auto& name : c.there) {
      if (name == c.written) {
        replaced = true;
        continue;
      }
      EXPECT_EQ(ReadFileBytes(out.File(name)), "old") << c.label << ": " << name;
    }
    // Nothing else is left behind: no empty file made for a name, no page file.
    const auto files = std::distance(std::filesystem::directory_iterator(out.Path()), {});
    EXPECT_EQ(files, static_cast<long>(c.there.size() + (replaced ? 0 : 1))) << c.label;
  }
}

// A name given at its longest still gets a free number within the file system's limit.
TEST_F(ZelvoGet, AFreeNumberFitsTheLongestName) {
  const std::string name(kMaxGivenName, 'g');
  WriteFileBytes(dir.File(name + ".flv"), "old");
  Result r = RunZelvoGet({"-q", "-o", dir.Path(), "-n", name, server.Url("/page")}, config.Path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(dir.File(name.substr(0, 255 - 18 - 4 - 4) + " (2).flv")), std::string(3000, 'v'));
  EXPECT_EQ(ReadFileBytes(dir.File(name + ".flv")), "old");
}

TEST_F(ZelvoGet, AddressesAreShownWithoutControlBytesOrPasswords) {
  const std::string hostile = "http://user:secret@127.0.0.1:1/\x1b]0;owned\x07\x1b[2Jclip";
  WriteFileBytes(dir.File("list.txt"), hostile + "\n");
  Result r = RunZelvoGet({"-q", "-o", dir.File("out"), "-a", dir.File("list.txt")}, config.Path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("http://user:***@127.0.0.1:1/\\x1B]0;owned\\x07\\x1B[2Jclip: could not open"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("secret"), std::string::npos);
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
  Result option = RunZelvoGet({"--\x1b[2J"}, config.Path());
  EXPECT_EQ(option.status, 2);
  EXPECT_EQ(option.err.find('\x1b'), std::string::npos) << option.err;
}

// Threads of a running process, from /proc.
int ThreadCount(pid_t pid) {
  std::error_code ec;
  int n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    ++n;
  return n;
}

// A file that cannot be written says why, as the system tells it.
TEST_F(ZelvoGet, AWriteFailureNamesTheReason) {
  server.Route("/big.flv", {.body = std::string(512 * 1024, 'b'), .contentType = "video/x-flv"});
  const Result r =
      RunCommand("trap '' XFSZ; ulimit -f 64; env no_proxy='*' XDG_CONFIG_HOME=" + Quote(config.Path()) + " " +
                 Quote(ZELVO_GET) + " -q -o " + Quote(dir.Path()) + " " + Quote(server.Url("/big.flv")));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write the video file (no permission, or the disk is full): " + dir.Path() +
                       ": File too large"),
            std::string::npos)
      << r.err;
}

TEST_F(ZelvoGet, AtMostNJobThreadsRun) {
  // Pages that take seconds: every job is busy while the threads are counted.
  std::string list;
  for (int i = 0; i < 12; ++i) {
    server.Route("/slow/" + std::to_string(i), {.body = std::string(4 * 1024 * 1024, 's'), .chunkDelayMs = 100});
    list += server.Url("/slow/" + std::to_string(i)) + "\n";
  }
  WriteFileBytes(dir.File("list.txt"), list);
  pid_t pid = fork();
  if (pid == 0) {
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    setenv("no_proxy", "*", 1);
    freopen("/dev/null", "w", stderr);
    execl(ZELVO_GET, ZELVO_GET, "-q", "-j", "3", "-o", dir.File("out").c_str(), "-a", dir.File("list.txt").c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int most = 0;
  for (int i = 0; i < 30; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    most = std::max(most, ThreadCount(pid));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_GE(most, 4) << "the main thread and three jobs";
  EXPECT_LE(most, 5) << "never a thread per address";
}

TEST_F(ZelvoGet, AJobWhoseThreadCannotStartFailsClearly) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit in the address space this test allows";
#endif
  // Each thread's stack is the stack limit: with 1 GB of it and 700 MB of address space no job thread fits,
  // while the program itself does.
  std::string cmd = "ulimit -s 1000000 && ulimit -v 700000 && env XDG_CONFIG_HOME=" + Quote(config.Path()) +
                    " no_proxy='*' " + Quote(ZELVO_GET) + " -q -j 2 -o " + Quote(dir.Path()) + " " +
                    Quote(server.Url("/page")) + " " + Quote(server.Url("/page")) + " 2>" + Quote(dir.File("err"));
  int raw = std::system(("sh -c " + Quote(cmd)).c_str());
  ASSERT_TRUE(WIFEXITED(raw)) << "ended by a signal";
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  std::string err = ReadFileBytes(dir.File("err"));
  std::istringstream lines(err);
  int failures = 0;
  for (std::string line; std::getline(lines, line);)
    failures += line.find(server.Url("/page") + ": could not start the job (") == 11;
  EXPECT_EQ(failures, 2) << err;
}

// zelvo-get on a pseudo-terminal of the given size; resize(columns) may change the size while it runs.
struct TerminalRun {
  std::string output;
  int status = -1;
  double seconds = 0;
};

TerminalRun RunOnTerminal(const std::vector<std::string>& args, const std::string& configHome, int columns,
                          const std::function<void(const std::string&, int master)>& onOutput = {}) {
  winsize ws{};
  ws.ws_row = 40;
  ws.ws_col = static_cast<unsigned short>(columns);
  int master = -1;
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    setenv("no_proxy", "*", 1);
    unsetenv("COLUMNS");
    std::vector<char*> argv{const_cast<char*>(ZELVO_GET)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(ZELVO_GET, argv.data());
    _exit(127);
  }
  TerminalRun run;
  char buf[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) break;
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the program has ended
    run.output.append(buf, static_cast<std::size_t>(n));
    if (onOutput) onOutput(run.output, master);
  }
  int raw = 0;
  waitpid(pid, &raw, 0);
  close(master);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

// The lines as the terminal shows them, without the cursor movements; and how many redraws there were.
std::vector<std::string> ShownLines(const std::string& output, int* redraws = nullptr) {
  std::vector<std::string> lines;
  std::string line;
  int runs = 0;
  bool inRun = false;
  for (std::size_t i = 0; i < output.size();) {
    if (output.compare(i, 7, "\x1b[A\x1b[2K") == 0) {
      if (!inRun) ++runs;
      inRun = true;
      i += 7;
      continue;
    }
    inRun = false;
    char c = output[i++];
    if (c == '\r') continue;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (redraws) *redraws = runs;
  return lines;
}

class ZelvoGetOnTerminal : public ZelvoGet {
 protected:
  // Two jobs with long names whose streams take about two seconds.
  std::vector<std::string> SlowJobs() {
    // Each run of a test writes the same files again.
    std::vector<std::string> args{"-j", "2", "--overwrite", "-o", dir.Path()};
    for (int i = 1; i <= 2; ++i) {
      std::string n = std::to_string(i);
      server.Route("/slow" + n + ".flv", {.body = std::string(3 * 1024 * 1024, 'x'), .chunkDelayMs = 40});
      server.Route("/watch/a-video-with-a-name-long-enough-to-be-shortened-" + n,
                   {.body = "<embed src=\"" + server.Url("/slow" + n + ".flv") + "\">"});
      args.push_back(server.Url("/watch/a-video-with-a-name-long-enough-to-be-shortened-" + n));
    }
    return args;
  }
};

TEST_F(ZelvoGetOnTerminal, EachJobIsOneLineWithinTheWidth) {
  for (int columns : {60, 80, 200}) {
    TerminalRun run = RunOnTerminal(SlowJobs(), config.Path(), columns);
    EXPECT_EQ(run.status, 0) << run.output;
    int redraws = 0;
    std::vector<std::string> lines = ShownLines(run.output, &redraws);
    int progress = 0, done = 0;
    for (const auto& line : lines) {
      EXPECT_LT(line.size(), static_cast<std::size_t>(columns)) << columns << ": " << line;
      progress += line.find(" MB") != std::string::npos && line.find("done") == std::string::npos;
      done += line.size() > 6 && line.compare(line.size() - 6, 6, "  done") == 0;
    }
    EXPECT_EQ(done, 2) << run.output;
    EXPECT_GE(progress, 4) << "redraws while the streams come";
    // The stream lines: the whole name on the wide terminal only.
    for (const auto& line : lines) {
      if (line.find(" of ") == std::string::npos || line.find("done") != std::string::npos) continue;
      bool wholeName = line.find("a-video-with-a-name-long-enough-to-be-shortened-") != std::string::npos;
      EXPECT_EQ(wholeName, columns == 200) << line;
    }
    // At most five redraws a second, and one clearing before each job's final line.
    EXPECT_LE(redraws, 5 * run.seconds + 2 + 2) << run.seconds << " s";
  }
}

TEST_F(ZelvoGetOnTerminal, ANarrowedTerminalIsFollowed) {
  bool narrowed = false;
  TerminalRun run = RunOnTerminal(SlowJobs(), config.Path(), 200, [&](const std::string& out, int master) {
    if (narrowed || out.find(" MB") == std::string::npos) return;
    winsize ws{};
    ws.ws_row = 40;
    ws.ws_col = 60;
    ioctl(master, TIOCSWINSZ, &ws);  // the terminal tells the program with SIGWINCH
    narrowed = true;
  });
  EXPECT_EQ(run.status, 0) << run.output;
  std::vector<std::string> lines = ShownLines(run.output);
  ASSERT_GE(lines.size(), 4u);
  std::size_t widest = 0;
  for (const auto& line : lines) widest = std::max(widest, line.size());
  EXPECT_GT(widest, 80u) << "the first lines use the wide terminal";
  // The last redraw and the final lines come well after the change.
  for (std::size_t i = lines.size() - 4; i < lines.size(); ++i) EXPECT_LT(lines[i].size(), 60u) << lines[i];
}

// A German locale writes numbers with a decimal comma; zelvo-get reads and prints its numbers the same under
// every locale, and keeps its English words.
TEST_F(ZelvoGetOnTerminal, NumbersAreTheSameUnderEveryLocale) {
  // Without the C library's German locale this would prove nothing; the setup script makes it.
  locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
  ASSERT_NE(german, static_cast<locale_t>(nullptr)) << "the de_DE.UTF-8 locale is missing (scripts/setup.sh makes it)";
  EXPECT_EQ(std::string(nl_langinfo_l(RADIXCHAR, german)), ",");
  freelocale(german);
  ScopedEnv lang("LANG", "de_DE.UTF-8");
  ScopedEnv all("LC_ALL", "de_DE.UTF-8");

  Result refused = RunZelvoGet({"-q", "-o", dir.Path(), "--limit-rate", "2,5M", server.Url("/page")}, config.Path());
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("option --limit-rate needs a rate such as 500K or 2M"), std::string::npos) << refused.err;
  EXPECT_FALSE(FileExists(dir.File("page.flv")));

  std::vector<std::string> args = SlowJobs();
  args.insert(args.begin(), {"--limit-rate", "2.5M"});
  TerminalRun run = RunOnTerminal(args, config.Path(), 200);
  EXPECT_EQ(run.status, 0) << run.output;
  int speeds = 0;
  for (const std::string& line : ShownLines(run.output)) {
    const std::size_t unit = line.find(" MB/s");
    if (unit == std::string::npos) continue;
    ++speeds;
    // "4.3 MB/s": digits, a point, one digit.
    const std::size_t start = line.rfind(' ', unit - 1) + 1;
    const std::string number = line.substr(start, unit - start);
    EXPECT_TRUE(number.size() >= 3 && number[number.size() - 2] == '.' &&
                number.find_first_not_of("0123456789.") == std::string::npos)
        << line;
    EXPECT_EQ(line.find(','), std::string::npos) << "no decimal comma anywhere: " << line;
  }
  EXPECT_GE(speeds, 2) << run.output;
}

TEST(ProgressLine, ShowsPercentSizeSpeedAndTimeLeft) {
  EXPECT_EQ(FormatProgressLine("clip", 5 * 1024 * 1024, 10 * 1024 * 1024, false, 1024 * 1024),
            "clip                      [##########..........]  50%  5.0 MB of 10.0 MB  1.0 MB/s  0:05 left");
  EXPECT_EQ(FormatProgressLine("clip", 2048, 0, false, 1024),
            "clip                      [????????????????????]  2.0 KB  1.0 KB/s");
  EXPECT_EQ(FormatProgressLine("clip", 100, 0, true, 100), "clip                      reading the page... 100 B");
  // Until the speed is known there is neither a speed nor a time left.
  EXPECT_EQ(FormatProgressLine("clip", 5 * 1024 * 1024, 10 * 1024 * 1024, false, -1),
            "clip                      [##########..........]  50%  5.0 MB of 10.0 MB");
}

// Sizes past 32 bits, and totals that the received count has passed (a server's wrong length).
TEST(ProgressLine, LargeSizesAndTotalsSmallerThanReceived) {
  constexpr std::int64_t GiB = 1024LL * 1024 * 1024;
  struct Case {
    std::int64_t received, total;
    const char* expected;
  } cases[] = {
      {3 * GiB, 4 * GiB, "  [###############.....]  75%  3.00 GB of 4.00 GB  1.0 KB/s  17476:16 left"},
      {4 * GiB, 4 * GiB, "  [####################] 100%  4.00 GB of 4.00 GB  1.0 KB/s"},
      {5 * GiB, 2 * GiB, "  [????????????????????]  5.00 GB  1.0 KB/s"},
      {LLONG_MAX / 2, LLONG_MAX, "  [#########...........]  49%  4294967296.00 GB of 8589934592.00 GB  1.0 KB/s  "},
  };
  for (const auto& c : cases) {
    std::string line = FormatProgressLine("big", c.received, c.total, false, 1024);
    EXPECT_EQ(line.substr(24).rfind(c.expected, 0), 0u) << line;
  }
}

// Each width gets one line per job, shorter than the width; the name gives way before the bar and the
// figures, and what does not fit is left out rather than wrapped.
TEST(ProgressLine, FitsTheTerminalWidth) {
  const std::string name = "a-rather-long-video-name-from-the-address";
  constexpr std::int64_t MiB = 1024 * 1024;
  for (int width : {200, 100, 80, 60, 40, 20, 8}) {
    for (bool parsing : {false, true}) {
      std::string line = FormatProgressLine(name, 12 * MiB + 345678, 27 * MiB, parsing, 3.2 * MiB, width);
      EXPECT_LT(line.size(), static_cast<std::size_t>(width)) << width << ": " << line;
      EXPECT_EQ(line.find('\n'), std::string::npos);
      if (width >= 60) {
        EXPECT_NE(line.find(parsing ? "reading the page" : "12.3 MB"), std::string::npos) << line;
      }
    }
  }
  std::string wide = FormatProgressLine(name, 12 * MiB, 27 * MiB, false, 3 * MiB, 200);
  std::string at80 = FormatProgressLine(name, 12 * MiB, 27 * MiB, false, 3 * MiB, 80);
  std::string at60 = FormatProgressLine(name, 12 * MiB, 27 * MiB, false, 3 * MiB, 60);
  EXPECT_EQ(wide.rfind(name + "  [", 0), 0u) << "a wide terminal shows the whole name: " << wide;
  EXPECT_NE(at80.find("[##"), std::string::npos) << "the name is shortened first: " << at80;
  EXPECT_NE(at80.find("0:05 left"), std::string::npos) << at80;
  EXPECT_NE(at60.find("0:05 left"), std::string::npos) << at60;
  EXPECT_EQ(at60.rfind("a-rather-", 0), 0u) << at60;
}

// The last line keeps the bar the job's lines had, says "done" where the time left stood, and stays within the
// width; a terminal too narrow for that gives "done" room of its own.
TEST(ProgressLine, TheFinishedLineKeepsTheBar) {
  const std::string name = "a-rather-long-video-name-from-the-address";
  constexpr std::int64_t MiB = 1024 * 1024;
  const auto bar = [](const std::string& line) {
    std::size_t open = line.find("  ["), close = line.find(']', open);
    return open == std::string::npos || close == std::string::npos ? 0 : close - open - 3;
  };
  for (int width : {0, 200, 80, 60, 40, 20}) {
    std::string running = FormatProgressLine(name, 12 * MiB, 27 * MiB, false, 3 * MiB, width);
    std::string done = FormatFinishedLine(name, 27 * MiB, 27 * MiB, 3 * MiB, width);
    SCOPED_TRACE(std::to_string(width) + ": " + running + " | " + done);
    EXPECT_EQ(done.size() > 6 ? done.substr(done.size() - 6) : done, "  done");
    if (width > 0) {
      EXPECT_LT(done.size(), static_cast<std::size_t>(width));
    }
    if (width == 0 || width >= 60) {
      EXPECT_EQ(bar(done), bar(running));
      EXPECT_NE(done.find("100%"), std::string::npos);
      EXPECT_NE(done.find("3.0 MB/s  done"), std::string::npos);
    }
    if (width == 0 || width >= 80) {
      EXPECT_GT(bar(done), 0u);
    }
  }
}

TEST(SpeedMeter, AveragesTheLastThreeSecondsOnly) {
  using std::chrono::milliseconds;
  constexpr std::int64_t MiB = 1024 * 1024;
  Clock::time_point t0{};
  SpeedMeter meter;
  meter.Add(t0, 0, false);
  EXPECT_LT(meter.BytesPerSecond(), 0) << "one sample gives no speed";
  meter.Add(t0 + milliseconds(500), MiB / 2, false);
  EXPECT_LT(meter.BytesPerSecond(), 0) << "half a second is too short";
  meter.Add(t0 + milliseconds(1000), MiB, false);
  EXPECT_NEAR(meter.BytesPerSecond(), MiB, 1);
  // Ten seconds at 1 MiB/s, then four at 4 MiB/s: the speed is the recent one, not the average since the start.
  std::int64_t bytes = MiB;
  for (int ms = 1200; ms <= 10000; ms += 200) meter.Add(t0 + milliseconds(ms), bytes += MiB / 5, false);
  for (int ms = 10200; ms <= 14000; ms += 200) meter.Add(t0 + milliseconds(ms), bytes += 4 * MiB / 5, false);
  EXPECT_NEAR(meter.BytesPerSecond(), 4.0 * MiB, 0.05 * MiB);
  // The next transfer of the job (a fall of the count, or the page giving way to the stream) starts afresh.
  meter.Add(t0 + milliseconds(14200), 1000, false);
  EXPECT_LT(meter.BytesPerSecond(), 0);
  meter.Add(t0 + milliseconds(15400), 2000, true);
  EXPECT_LT(meter.BytesPerSecond(), 0);
}

TEST(JobNames, EachNameOnceLinearInEqualNames) {
  JobNames names;
  std::vector<std::string> got;
  for (const char* base : {"clip", "clip", "clip-2", "clip", "other", "clip-3"}) got.push_back(names.Take(base));
  EXPECT_EQ(got, (std::vector<std::string>{"clip", "clip-2", "clip-2-2", "clip-3", "other", "clip-3-2"}));

  // Made names stay within 100 bytes, the number included.
  const std::string longBase(kMaxDefaultName, 'x');
  EXPECT_EQ(names.Take(longBase), longBase);
  EXPECT_EQ(names.Take(longBase), std::string(kMaxDefaultName - 2, 'x') + "-2");
  // 100,000 equal names are all different (this took minutes when each name tried every number again).
  JobNames many;
  std::set<std::string> seen;
  for (int i = 0; i < 100000; ++i) seen.insert(many.Take("video"));
  EXPECT_EQ(seen.size(), 100000u);
}

TEST(JobNames, NamesFromAddressesAreSafeAndAtMost100Bytes) {
  struct Case {
    std::string address, name;
  } cases[] = {
      {"http://host/watch?v=abc123", "abc123"},
      {"http://host/videos/my%20clip.html", "my clip"},
      {"http://host/vid%C3%A9o%20%C3%BCn%C3%AFcode.flv",
       "vid\xC3\xA9o \xC3\xBCn\xC3\xAF"
       "code"},
      {"http://host/a%2Fb%00c%1b%ff.flv", "a_b_c__"},  // no "/", no control byte, no broken UTF-8
      {"http://host/%20%20spaced%20.mp4", "spaced"},
      {"http://host/" + std::string(99, 'n') + "%C3%A9.flv", std::string(99, 'n')},  // never half a character
      {"http://host/", "host"},
      {"http://host/" + std::string(300, 'n') + ".flv", std::string(100, 'n')},
      {"http://host/\x1b[2J", "__2J"},
  };
  for (const auto& c : cases) EXPECT_EQ(NameFromAddress(c.address), c.name) << c.address;
}

TEST(TerminalText, ControlBytesEscapedPasswordsHidden) {
  struct Case {
    std::string in, out;
  } printable[] = {
      {"http://host/a b", "http://host/a b"},
      {"a\x1b[2Jb", "a\\x1B[2Jb"},
      {"tab\tnl\ncr\rdel\x7f", "tab\\x09nl\\x0Acr\\x0Ddel\\x7F"},
      {"back\\slash", "back\\\\slash"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // UTF-8 stays
      {"csi\xc2\x9b"
       "1m",
       "csi\\xC2\\x9B1m"},               // a C1 control does not
      {"bad\xff\xc3", "bad\\xFF\\xC3"},  // nor broken UTF-8
      {std::string("nul\0x", 5), "nul\\x00x"},
  };
  for (const auto& c : printable) EXPECT_EQ(Printable(c.in), c.out) << c.in;
  struct Case2 {
    std::string in, out;
  } masked[] = {
      {"http://user:pass@host/", "http://user:***@host/"},
      {"https://u:p:q@host:8080/a@b?c=d@e", "https://u:***@host:8080/a@b?c=d@e"},
      {"http://user@host/", "http://user@host/"},
      {"http://host/a:b@c", "http://host/a:b@c"},
      {"http://a:b@c:d@host/", "http://a:***@host/"},
      {"http://alice:pa/ss?w#rd@host/page", "http://alice:***@host/page"},  // not escaped, still a password
      {"alice:S3cret@host/page", "alice:***@host/page"},                    // no scheme
      {"host:8080/page", "host:8080/page"},
      {"no address", "no address"},
  };
  for (const auto& c : masked) EXPECT_EQ(MaskPassword(c.in), c.out) << c.in;
}

}  // namespace

namespace {

// The last line of a job names the file it wrote: the video's title, or the free name beside a file there.
TEST_F(ZelvoGetOnTerminal, TheFinishedLineNamesTheFileWritten) {
  server.Route("/titled", {.body = "<title>Quiet lake</title><embed src=\"" + server.Url("/video.flv") + "\">"});
  WriteFileBytes(dir.File("given.flv"), "old");
  struct Case {
    std::vector<std::string> args;
    const char* shown;
  } cases[] = {
      {{server.Url("/titled")}, "Quiet lake"},
      {{"-n", "given", server.Url("/page")}, "given (2)"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"-o", dir.Path()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    TerminalRun run = RunOnTerminal(args, config.Path(), 120);
    EXPECT_EQ(run.status, 0) << run.output;
    bool found = false;
    for (const auto& line : ShownLines(run.output))
      found = found || (line.rfind(c.shown, 0) == 0 && line.find("done") != std::string::npos);
    EXPECT_TRUE(found) << c.shown << "\n" << run.output;
  }
}

// --limit-rate holds for a stream's pieces too, all connections together: a loopback HLS stream takes at least
// its size over the rate, and comes whole.
TEST_F(ZelvoGet, TheRateLimitHoldsForTheConnectionsOfAStream) {
  TempDir stream;
  const Result made = RunCommand(
      "ffmpeg -v error -f lavfi -i testsrc=size=320x180:rate=25 -f lavfi -i sine=frequency=440 -t 4 -c:v libx264 "
      "-preset ultrafast -g 25 -b:v 800k -c:a aac -f hls -hls_time 1 -hls_playlist_type vod " +
      Quote(stream.File("index.m3u8")));
  ASSERT_EQ(made.status, 0) << made.err;
  std::int64_t bytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(stream.Path())) {
    const std::string name = entry.path().filename().string();
    const bool playlist = name == "index.m3u8";
    if (!playlist) bytes += static_cast<std::int64_t>(entry.file_size());
    server.Route("/hls/" + name, {.body = ReadFileBytes(entry.path().string()),
                                  .contentType = playlist ? "application/vnd.apple.mpegurl" : "video/mp2t"});
  }
  ASSERT_GT(bytes, 200 * 1024);
  // About two seconds' worth, in whole kilobytes.
  const std::int64_t kilobytes = bytes / 2 / 1024;
  const auto start = std::chrono::steady_clock::now();
  const Result r = RunZelvoGet({"-q", "-N", "4", "--limit-rate", std::to_string(kilobytes) + "K", "-o", dir.Path(),
                                "-n", "limited", server.Url("/hls/index.m3u8")},
                               config.Path());
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_GE(elapsed, static_cast<double>(bytes) / static_cast<double>(kilobytes * 1024) - 0.1);
  const Result probe =
      RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 " + Quote(dir.File("limited.mp4")));
  EXPECT_NEAR(std::atof(probe.out.c_str()), 4.0, 0.25) << probe.err;
}

}  // namespace
