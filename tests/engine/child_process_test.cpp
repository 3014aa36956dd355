// The child process runner with real programs: /bin/sh for what a child is given, the real ffmpeg for the
// way a stop asks it to end.
#include "engine/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/test_server.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Ran {
  ChildProcess::Exit exit;
  std::string out;
  std::string err;
};

// Runs sh -c script (with args as $1...) to its end, collecting both pipes.
Ran RunShell(const std::string& script, std::vector<std::string> args = {}, ChildProcess::Options options = {}) {
  // The options are our own copy: program, arguments and both outputs are set here, while the
  // rest, such as the folder or the signal setting, stays as the caller chose.
  options.program = "/bin/sh";
  // The first "sh" is the program's own name (argv[0]), and the last becomes $0 of the script, so
  // that args start at $1.
  options.arguments = {"sh", "-c", script, "sh"};
  options.arguments.insert(options.arguments.end(), args.begin(), args.end());
  options.output = ChildProcess::Output::Pipe;
  options.error = ChildProcess::Output::Pipe;
  ChildProcess child;
  Ran ran;
  // An ASSERT cannot be used here, as it returns without a value and this function returns a Ran.
  EXPECT_EQ(child.Start(options), ChildProcess::StartResult::Running);
  ChildProcess::Watch watch;
  watch.output = [&](std::string_view bytes) { ran.out.append(bytes); };
  watch.error = [&](std::string_view bytes) { ran.err.append(bytes); };
  ran.exit = child.RunToEnd(watch);
  // Once the child has been collected its id is given up, so a later call cannot signal a process
  // that got the same number.
  EXPECT_EQ(child.Id(), 0);
  return ran;
}

// Members of a process group that have not ended (zombies do not count).
int LiveMembers(pid_t group) {
  int live = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Only the entries of /proc that are all digits are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The program name stands in brackets and may itself contain spaces or brackets, so the fields
    // are counted from the last one. In "12 (a) b) S 1 12" the text two places on reads state S,
    // parent 1, group 12. A process that ended since the listing leaves no text and is skipped.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) continue;
    char state = 0;
    int parent = 0, pgrp = 0;
    if (std::sscanf(text.c_str() + close + 2, "%c %d %d", &state, &parent, &pgrp) == 3 && state != 'Z' && pgrp == group)
      ++live;
  }
  return live;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = Clock::now() + limit;
  // The condition is tried before the clock is looked at, so one that already holds returns at
  // once, without a sleep.
  while (!done()) {
    if (Clock::now() > end) return false;
    usleep(20000);
  }
  return true;
}

TEST(ChildProcess, ArgumentsArriveAsTheyAreAndTheStreamsStayApart) {
  TempDir dir;
  ChildProcess::Options options;
  // Had the shell run one of the touch commands, its file would appear in this folder, which is
  // checked to be empty at the end.
  options.workingDir = dir.Path();
  // Shell characters in arguments are plain text: nothing is run, nothing created.
  const Ran ran =
      RunShell("printf '%s|' \"$@\"; echo problem >&2; exit 3", {"a b", "$(touch x)", ";touch y", ""}, options);
  // printf repeats its format for each argument, so the empty last one still shows, as the second
  // of the two closing bars.
  EXPECT_EQ(ran.out, "a b|$(touch x)|;touch y||");
  EXPECT_EQ(ran.err, "problem\n");
  ASSERT_TRUE(ran.exit.collected);
  EXPECT_FALSE(ran.exit.stopped);
  EXPECT_TRUE(WIFEXITED(ran.exit.status));
  EXPECT_EQ(WEXITSTATUS(ran.exit.status), 3);
  EXPECT_FALSE(ran.exit.Succeeded());
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));

  EXPECT_TRUE(RunShell("exit 0").exit.Succeeded());
  // A child ended by a signal has no exit code. It must still count as collected, but not as a
  // success.
  const Ran killed = RunShell("kill -KILL $$");
  EXPECT_TRUE(killed.exit.collected);
  EXPECT_FALSE(killed.exit.Succeeded());
}

TEST(ChildProcess, BothPipesAreReadWhileTheChildWrites) {
  // More than a pipe holds on each stream, written one after the other: a runner that read only one
  // stream at a time would wait for ever.
  const Ran ran = RunShell("head -c 300000 /dev/zero >&2; head -c 1000000 /dev/zero; head -c 200000 /dev/zero >&2");
  EXPECT_TRUE(ran.exit.Succeeded());
  EXPECT_EQ(ran.out.size(), 1000000u);
  // The 300000 bytes before the output and the 200000 after it.
  EXPECT_EQ(ran.err.size(), 500000u);
}

TEST(ChildProcess, GetsItsFolderItsErrorFileAndThePassedDescriptorOnly) {
  TempDir dir;
  const std::string script = dir.File("script.sh");
  // In the test of descriptor 8 the error stream is redirected first, so the shell's complaint
  // about a closed descriptor goes to /dev/null and not into the log, which must hold nothing but
  // "oops".
  WriteFileBytes(script,
                 "pwd > where.txt\necho oops >&2\nif true 2>/dev/null >&8; then echo 8 open; else echo 8 closed; fi\n");
  const std::string log = dir.File("log.txt");
  WriteFileBytes(log, "before\n");
  // Close-on-exec keeps this number out of the child, which gets the script only as descriptor 3
  // through passed.
  const int scriptFd = open(script.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(scriptFd, 0);
  // A descriptor of ours without close-on-exec, at the number the script tries.
  const int stray = open("/dev/null", O_WRONLY);
  ASSERT_GE(stray, 0);
  // dup2 leaves close-on-exec off on the new descriptor, so 8 would reach the child unless the
  // runner closes it.
  ASSERT_EQ(dup2(stray, 8), 8);
  close(stray);

  ChildProcess::Options options;
  options.program = "/bin/sh";
  // The shell reads its script from descriptor 3, so the run works only if that one was really
  // passed on.
  options.arguments = {"sh", "/dev/fd/3"};
  options.workingDir = dir.Path();
  options.output = ChildProcess::Output::Pipe;
  options.errorFile = log;
  // Our number first, then the number the child sees.
  options.passed = {{scriptFd, 3}};
  ChildProcess child;
  ASSERT_EQ(child.Start(options), ChildProcess::StartResult::Running);
  std::string out;
  ChildProcess::Watch watch;
  watch.output = [&](std::string_view bytes) { out.append(bytes); };
  EXPECT_TRUE(child.RunToEnd(watch).Succeeded());
  close(8);
  close(scriptFd);
  EXPECT_EQ(ReadFileBytes(dir.File("where.txt")), std::filesystem::canonical(dir.Path()).string() + "\n");
  // The old line is still there: the error file is appended to, not emptied.
  EXPECT_EQ(ReadFileBytes(log), "before\noops\n");
  EXPECT_EQ(out, "8 closed\n");

  // An error file that is a link is not written through.
  const std::string link = dir.File("link.txt");
  std::filesystem::create_symlink(log, link);
  options.errorFile = link;
  // scriptFd is closed by now, so it must not be passed again. The script comes through -c
  // instead.
  options.passed = {};
  options.arguments = {"sh", "-c", "echo through >&2"};
  EXPECT_EQ(child.Start(options), ChildProcess::StartResult::NotStarted);
  EXPECT_EQ(child.Id(), 0);
  EXPECT_EQ(ReadFileBytes(log), "before\noops\n");
}

TEST(ChildProcess, AMissingProgramIsNotStarted) {
  ChildProcess child;
  ChildProcess::Options options;
  options.program = "/nonexistent/ffmpeg";
  options.arguments = {"ffmpeg"};
  options.input = ChildProcess::Input::Socket;
  options.output = ChildProcess::Output::Pipe;
  // That the program could not be run is told by Start itself, not by a child that starts and then
  // fails.
  EXPECT_EQ(child.Start(options), ChildProcess::StartResult::NotStarted);
  EXPECT_EQ(child.Id(), 0);
  EXPECT_FALSE(child.Running());
  EXPECT_FALSE(child.Send("q"));
}

TEST(ChildProcess, StopAsksThroughTheInputThenKills) {
  struct Case {
    const char* what;
    // With exec, sleep takes the place of the shell, so the kill hits it directly and no
    // grandchild keeps the output pipe open.
    const char* script;
    // What is written to the child's input as the request to end; when empty there is no request,
    // and the child is killed.
    std::string quitInput;
    bool killed;
  };
  const Case cases[] = {
      {"reads the request and ends", "c=$(head -c 1); echo \"asked $c\"", "q", false},
      {"does not read its input", "exec sleep 30", "q", true},
      {"nothing to ask with", "c=$(head -c 1); echo \"asked $c\"", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChildProcess child;
    ChildProcess::Options options;
    options.program = "/bin/sh";
    options.arguments = {"sh", "-c", c.script};
    options.input = ChildProcess::Input::Socket;
    options.output = ChildProcess::Output::Pipe;
    ASSERT_EQ(child.Start(options), ChildProcess::StartResult::Running);
    std::string out;
    int polls = 0;
    ChildProcess::Watch watch;
    watch.output = [&](std::string_view bytes) { out.append(bytes); };
    // True on the third poll only. A runner that went on polling after its answer would raise the
    // count to 4 and fail the check below.
    watch.stopRequested = [&] { return ++polls == 3; };
    watch.quitInput = c.quitInput;
    // Short, so that the child that ignores the request is killed long before its 30 seconds of
    // sleep are over.
    watch.quitGrace = std::chrono::milliseconds(300);
    watch.pollInterval = std::chrono::milliseconds(20);
    const auto start = Clock::now();
    const ChildProcess::Exit exit = child.RunToEnd(watch);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(polls, 3) << "polled again after it said stop";
    ASSERT_TRUE(exit.collected);
    EXPECT_TRUE(exit.stopped);
    // A child that answered the request ended by itself, so the status tells a kill from a normal
    // end even though stopped is true in both.
    EXPECT_EQ(WIFSIGNALED(exit.status) && WTERMSIG(exit.status) == SIGKILL, c.killed);
    EXPECT_EQ(out, c.killed ? "" : "asked q\n");
  }
}

// The test picture has no end and -re holds it to real time, so ffmpeg would run on until
// something stops it.
TEST(ChildProcess, FfmpegEndsWhenAskedWithQ) {
  ChildProcess child;
  ChildProcess::Options options;
  options.program = "/usr/bin/ffmpeg";
  options.arguments = {"ffmpeg",
                       "-hide_banner",
                       "-loglevel",
                       "error",
                       "-progress",
                       "pipe:1",
                       "-f",
                       "lavfi",
                       "-re",
                       "-i",
                       "testsrc=size=160x120:rate=25",
                       "-f",
                       "null",
                       "-"};
  options.input = ChildProcess::Input::Socket;
  options.output = ChildProcess::Output::Pipe;
  options.error = ChildProcess::Output::Pipe;
  ASSERT_EQ(child.Start(options), ChildProcess::StartResult::Running);
  std::string progress;
  ChildProcess::Watch watch;
  watch.output = [&](std::string_view bytes) { progress.append(bytes); };
  // The stop waits for the first progress report, which shows that ffmpeg has got past its start
  // and is at work.
  watch.stopRequested = [&] { return progress.find("progress=continue") != std::string::npos; };
  watch.quitInput = "q";
  // Far more than ffmpeg needs, so that a slow machine does not turn the request into a kill.
  watch.quitGrace = std::chrono::seconds(20);
  const ChildProcess::Exit exit = child.RunToEnd(watch);
  ASSERT_TRUE(exit.collected);
  EXPECT_TRUE(exit.stopped);
  EXPECT_TRUE(WIFEXITED(exit.status)) << "killed instead of ending by itself";
  // ffmpeg writes this in its last report, so it shows both an orderly end and that the output was
  // read up to it.
  EXPECT_NE(progress.find("progress=end"), std::string::npos);
}

TEST(ChildProcess, KillReachesTheGroupOfItsOwn) {
  ChildProcess child;
  ChildProcess::Options options;
  options.program = "/bin/sh";
  options.arguments = {"sh", "-c", "sleep 30 & sleep 30 & wait"};
  options.ownGroup = true;
  ASSERT_EQ(child.Start(options), ChildProcess::StartResult::Running);
  // Taken now because Id() is 0 after Wait, while the group is still looked for below.
  const pid_t group = child.Id();
  ASSERT_GT(group, 0);
  // The child leads its group, so its process id is also the group's number.
  EXPECT_EQ(getpgid(group), group);
  // The shell, its two sleeps, and the process that watches over the group for us.
  ASSERT_TRUE(WaitFor([&] { return LiveMembers(group) == 4; }));
  EXPECT_TRUE(child.Running());
  child.Kill();
  child.Wait();
  EXPECT_EQ(child.Id(), 0);
  EXPECT_FALSE(child.Running());
  // Wait collects only the shell. The others are not our children and end in their own time, hence
  // the polling, and hence LiveMembers leaves zombies out.
  EXPECT_TRUE(WaitFor([&] { return LiveMembers(group) == 0; }));
}

TEST(ChildProcess, RunningAndWaitCollectTheChild) {
  ChildProcess child;
  ChildProcess::Options options;
  options.program = "/bin/sh";
  options.arguments = {"sh", "-c", "sleep 0.3"};
  ASSERT_EQ(child.Start(options), ChildProcess::StartResult::Running);
  const pid_t pid = child.Id();
  EXPECT_TRUE(child.Running());
  // Nobody calls Wait here: the Running() that finds the child ended also collects it.
  EXPECT_TRUE(WaitFor([&] { return !child.Running(); }));
  EXPECT_EQ(child.Id(), 0);
  errno = 0;
  // waitpid has no such child left to report and fails with ECHILD. Had it been left as a zombie,
  // the call would return its pid.
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << "not collected";
  EXPECT_EQ(errno, ECHILD);

  // The same object can start another child once the last one is collected.
  ASSERT_EQ(child.Start(options), ChildProcess::StartResult::Running);
  const auto start = Clock::now();
  child.Wait();
  // Less than the 0.3 s the child sleeps, to leave room for the time between its start and our
  // clock reading.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_EQ(child.Id(), 0);
}

// A signal we ignore or block does not carry over to the child, except an ignored one that does not ask a
// program to end, when the child does not ask for every signal at its default.
TEST(ChildProcess, SignalsTheChildStartsWith) {
  // The child sends the signal to itself. If it is still ignored or blocked there, the script goes
  // on to print "alive"; at its default it ends the shell first. SIGHUP shows the exception:
  // ignored by us it stays ignored, unless allDefault is set.
  struct Case {
    int signal;
    bool ignoredByUs;  // else blocked
    bool allDefault;
    bool survives;
  };
  const Case cases[] = {
      {SIGHUP, true, false, true},    {SIGHUP, true, true, false},   {SIGINT, true, false, false},
      {SIGTERM, false, false, false}, {SIGPIPE, true, false, false}, {SIGUSR1, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.signal) + std::string(c.ignoredByUs ? ", ignored" : ", blocked") +
                 (c.allDefault ? ", all default" : ""));
    struct sigaction ours {
    }, ignore{};
    sigset_t mask, oldMask;
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&mask);
    sigaddset(&mask, c.signal);
    if (c.ignoredByUs)
      ASSERT_EQ(sigaction(c.signal, &ignore, &ours), 0);
    else
      ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &mask, &oldMask), 0);
    ChildProcess::Options options;
    options.allSignalsDefault = c.allDefault;
    const Ran ran = RunShell("kill -" + std::to_string(c.signal) + " $$; echo alive", {}, options);
    // Our own handling is put back before the results are checked, so that the next case starts
    // from the usual state.
    if (c.ignoredByUs)
      sigaction(c.signal, &ours, nullptr);
    else
      pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    EXPECT_EQ(ran.out, c.survives ? "alive\n" : "");
    EXPECT_EQ(WIFSIGNALED(ran.exit.status) && WTERMSIG(ran.exit.status) == c.signal, !c.survives);
  }
}

}  // namespace

namespace {

// Whether a process is gone, or only a zombie left for whoever adopted it.
bool Gone(pid_t pid) {
  const std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  // The state letter stands two places after the bracket. Text without a bracket is taken to mean
  // that there is no such process any more.
  return close == std::string::npos || stat.compare(close + 2, 1, "Z") == 0;
}

// A parent killed outright takes its child with it, and a child in a group of its own takes the whole
// group: nothing goes on writing for a program that is gone.
TEST(ChildProcess, DiesWithItsParent) {
  for (const bool ownGroup : {false, true}) {
    SCOPED_TRACE(ownGroup ? "a group of its own" : "in our group");
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Three generations: this test, the fork that plays the parent, and the shell the fork starts.
    // Only the fork is killed by the test, and the shell has to follow.
    const pid_t parent = fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
      ChildProcess child;
      ChildProcess::Options options;
      options.program = "/bin/sh";
      options.arguments = {"sh", "-c", "sleep 60 & wait"};
      options.ownGroup = ownGroup;
      const bool started = child.Start(options) == ChildProcess::StartResult::Running;
      const pid_t id = started ? child.Id() : 0;
      // The id is sent even when the start failed, as 0, so the test fails on its check of the id
      // instead of waiting for one.
      [[maybe_unused]] ssize_t n = write(ends[1], &id, sizeof id);
      // Keeps the parent alive until it is killed. Should a signal wake it, _exit ends it before
      // it could run on into the tests as a second copy.
      pause();
      _exit(0);
    }
    // Our copy of the writing end must go, or it would keep the read waiting should the parent die
    // before it writes.
    close(ends[1]);
    pid_t child = 0;
    ASSERT_EQ(read(ends[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
    close(ends[0]);
    ASSERT_GT(child, 0);
    EXPECT_FALSE(Gone(child));
    if (ownGroup) {
      // The shell, its one sleep and the process watching the group; the kill has to wait until
      // all three are there.
      ASSERT_TRUE(WaitFor([&] { return LiveMembers(child) == 3; }));
    }
    // SIGKILL cannot be caught, so no destructor or handler in the parent gets to end the child.
    kill(parent, SIGKILL);
    waitpid(parent, nullptr, 0);
    // The shell was the parent's child, not ours, so waitpid cannot tell us of its end and /proc
    // is asked instead.
    EXPECT_TRUE(WaitFor([&] { return Gone(child); }));
    if (ownGroup) {
      EXPECT_TRUE(WaitFor([&] { return LiveMembers(child) == 0; }));
    }
    kill(ownGroup ? -child : child, SIGKILL);  // should the test fail, nothing is left behind
  }
}

}  // namespace
