#include "engine/child_process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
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

namespace {

// In a group of its own a program may start others (the converter's shell starts ffmpeg), which a death
// signal of its own would not reach. So this process stays as the group's leader, runs the program in a child
// and, when our process dies, ends the whole group; otherwise it ends as the program ended. It returns only
// in that child, which goes on to run the program. Only system calls from here on: this is a forked copy
// of a process with threads.
void SuperviseGroup(int report) {
  struct sigaction onOurDeath {};
  onOurDeath.sa_handler = [](int) { ::kill(0, SIGKILL); };
  ::sigaction(SIGUSR2, &onOurDeath, nullptr);
  ::prctl(PR_SET_PDEATHSIG, SIGUSR2);
  const pid_t program = ::fork();
  if (program < 0) {
    const int error = errno;
    [[maybe_unused]] ssize_t n = ::write(report, &error, sizeof error);
    ::_exit(127);
  }
  if (program == 0) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    ::sigaction(SIGUSR2, &byDefault, nullptr);
    return;
  }
  // The program's streams and its report are its own: our copies would keep them open after it ends.
  ::close_range(0, ~0U, 0);
  int status = 0;
  while (::waitpid(program, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    ::sigaction(WTERMSIG(status), &byDefault, nullptr);
    ::kill(::getpid(), WTERMSIG(status));
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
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

  // Everything the child needs is made before the fork: after it, the child may only make system calls.
  sigset_t none, defaults;
  sigemptyset(&none);
  if (options.allSignalsDefault) {
    sigfillset(&defaults);
  } else {
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGQUIT}) sigaddset(&defaults, s);
  }
  int firstClosed = 3;
  for (auto [ours, childs] : options.passed) firstClosed = std::max(firstClosed, childs + 1);
  const int nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const int errorFileFd =
      options.errorFile.empty() ? -1 : ::open(options.errorFile.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  int report[2] = {-1, -1};  // the child's errno when it could not run the program; closed by a good exec
  std::vector<std::string> arguments = options.arguments;
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  // An error file that cannot be opened (or is a link) means the program cannot be run as asked.
  const bool errorFileMissing = !options.errorFile.empty() && errorFileFd < 0;
  if (nullFd < 0 || errorFileMissing || pipe2(report, O_CLOEXEC) != 0) {
    for (int fd : {nullFd, errorFileFd, report[0], report[1]})
      if (fd >= 0) ::close(fd);
    closeTheirs();
    CloseOurs();
    return errorFileMissing ? StartResult::NotStarted : StartResult::NoDescriptors;
  }
  int streams[3];
  for (int fd = 0; fd < 3; ++fd) streams[fd] = theirs[fd] >= 0 ? theirs[fd] : nullFd;
  if (errorFileFd >= 0) streams[2] = errorFileFd;
  const pid_t parent = ::getpid();

  const pid_t pid = ::fork();
  if (pid == 0) {
    // The child dies with us: no ffmpeg goes on writing after we are killed. A parent that is already gone
    // would never send the signal, hence the check after asking for it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    if (options.ownGroup) ::setpgid(0, 0);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
      if (sigismember(&defaults, signal) == 1) ::sigaction(signal, &byDefault, nullptr);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Above every number the child is to get, so that no dup2 overwrites a source still needed.
    int moved[3];
    for (int fd = 0; fd < 3; ++fd) moved[fd] = ::fcntl(streams[fd], F_DUPFD_CLOEXEC, 64);
    std::vector<std::pair<int, int>>::const_iterator passed = options.passed.begin();
    int passedMoved[16];
    std::size_t count = 0;
    for (; passed != options.passed.end() && count < 16; ++passed, ++count)
      passedMoved[count] = ::fcntl(passed->first, F_DUPFD_CLOEXEC, 64);
    for (int fd = 0; fd < 3; ++fd) ::dup2(moved[fd], fd);
    for (std::size_t i = 0; i < count; ++i) ::dup2(passedMoved[i], options.passed[i].second);
    // Sockets and files of other jobs stay with us.
    if (::close_range(static_cast<unsigned>(firstClosed), ~0U, CLOSE_RANGE_CLOEXEC) != 0)
      for (int fd = firstClosed; fd < 4096; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    if (!options.workingDir.empty() && ::chdir(options.workingDir.c_str()) != 0) {
      const int error = errno;
      [[maybe_unused]] ssize_t n = ::write(report[1], &error, sizeof error);
      ::_exit(127);
    }
    if (options.ownGroup) SuperviseGroup(report[1]);
    ::execve(options.program.c_str(), argv.data(), environ);
    const int error = errno;
    [[maybe_unused]] ssize_t n = ::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  for (int fd : {nullFd, errorFileFd, report[1]})
    if (fd >= 0) ::close(fd);
  closeTheirs();
  if (pid < 0) {
    ::close(report[0]);
    CloseOurs();
    return StartResult::NotStarted;
  }
  // The report pipe closes at a good exec; an errno on it means the program could not be run.
  int childError = 0;
  ssize_t n;
  while ((n = ::read(report[0], &childError, sizeof childError)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (n > 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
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
