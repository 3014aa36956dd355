#include "engine/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace {

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

bool ChildProcess::Exit::Succeeded() const { return collected && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

ChildProcess::~ChildProcess() { CloseOurs(); }

void ChildProcess::CloseOurs() {
  CloseFd(input_);
  CloseFd(output_);
  CloseFd(error_);
}

ChildProcess::StartResult ChildProcess::Start(const Options& options) {
  Wait();
  CloseOurs();
  ownGroup_ = options.ownGroup;

  // The child's ends of the pipes and the socket; ours are close-on-exec, so no child keeps them open.
  int theirs[3] = {-1, -1, -1};
  auto closeTheirs = [&] {
    for (int& fd : theirs) CloseFd(fd);
  };
  int ends[2];
  if (options.input == Input::Socket) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return StartResult::NoDescriptors;
    input_ = ends[0];
    theirs[0] = ends[1];
  }
  for (auto [stream, ours] : {std::pair{options.output, &output_}, std::pair{options.error, &error_}}) {
    if (stream != Output::Pipe) continue;
    if (pipe2(ends, O_CLOEXEC) != 0) {
      closeTheirs();
      CloseOurs();
      return StartResult::NoDescriptors;
    }
    *ours = ends[0];
    theirs[ours == &output_ ? 1 : 2] = ends[1];
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd < 3; ++fd) {
    if (fd == 2 && !options.errorFile.empty())
      posix_spawn_file_actions_addopen(&actions, 2, options.errorFile.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW, 0);
    else if (theirs[fd] >= 0)
      posix_spawn_file_actions_adddup2(&actions, theirs[fd], fd);
    else
      posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  int firstClosed = 3;
  for (auto [ours, childs] : options.passed) {
    posix_spawn_file_actions_adddup2(&actions, ours, childs);
    firstClosed = std::max(firstClosed, childs + 1);
  }
  // Sockets and files of other jobs stay with us.
  posix_spawn_file_actions_addclosefrom_np(&actions, firstClosed);
  if (!options.workingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.workingDir.c_str());

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // An open signal mask whatever ours is.
  sigset_t none, defaults;
  sigemptyset(&none);
  if (options.allSignalsDefault) {
    sigfillset(&defaults);
  } else {
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGQUIT}) sigaddset(&defaults, s);
  }
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.ownGroup) {
    posix_spawnattr_setpgroup(&attributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attributes, flags);

  std::vector<std::string> arguments = options.arguments;
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, options.program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  closeTheirs();
  if (spawned != 0) {
    CloseOurs();
    return StartResult::NotStarted;
  }
  pid_ = pid;
  return StartResult::Running;
}

ChildProcess::Exit ChildProcess::RunToEnd(const Watch& watch) {
  Exit ended;
  if (pid_ <= 0) return ended;
  const bool hadPipes = output_ >= 0 || error_ >= 0;
  auto killAt = std::chrono::steady_clock::time_point::max();
  char buffer[4096];
  auto readFrom = [&](int& fd, short events, const std::function<void(std::string_view)>& to) {
    if (fd < 0 || !(events & (POLLIN | POLLHUP | POLLERR))) return;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      CloseFd(fd);
      return;
    }
    if (to) to(std::string_view(buffer, static_cast<std::size_t>(n)));
  };
  while (true) {
    pollfd fds[2] = {{output_, POLLIN, 0}, {error_, POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(watch.pollInterval.count())) > 0) {
      readFrom(output_, fds[0].revents, watch.output);
      readFrom(error_, fds[1].revents, watch.error);
    }
    if (!ended.stopped && watch.stopRequested && watch.stopRequested()) {
      ended.stopped = true;
      if (watch.quitInput.empty()) {
        Kill();
      } else {
        Send(watch.quitInput);
        killAt = std::chrono::steady_clock::now() + watch.quitGrace;
      }
    }
    if (std::chrono::steady_clock::now() >= killAt) {
      Kill();
      killAt = std::chrono::steady_clock::time_point::max();
    }
    if (output_ >= 0 || error_ >= 0) continue;
    // Both pipes closed: the child is ending. While it is being stopped, the kill deadline still counts.
    int status = 0;
    const pid_t r = waitpid(pid_, &status, ended.stopped || !hadPipes ? WNOHANG : 0);
    if (r == pid_) {
      ended.collected = true;
      ended.status = status;
      pid_ = 0;
      break;
    }
    if (r < 0 && errno != EINTR) {
      pid_ = 0;
      break;
    }
  }
  CloseOurs();
  return ended;
}

bool ChildProcess::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  const pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == 0) return true;
  if (r < 0 && errno == EINTR) return true;
  // Someone else collected it (a process that ignores SIGCHLD): the group tells whether the run goes on.
  if (r < 0 && errno == ECHILD && ownGroup_ && kill(-pid_, 0) == 0) return true;
  pid_ = 0;
  return false;
}

void ChildProcess::Wait() {
  if (pid_ <= 0) return;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = 0;
}

void ChildProcess::Kill() {
  if (pid_ <= 0) return;
  // The child is not collected yet, so its id still names it (and its group) and no other.
  kill(ownGroup_ ? -pid_ : pid_, SIGKILL);
}

bool ChildProcess::Send(std::string_view bytes) {
  if (input_ < 0) return false;
  return send(input_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}
