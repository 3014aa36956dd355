#include "app/exit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>

namespace {

constexpr std::array kSignals = {SIGTERM, SIGINT, SIGHUP};

// The handler can reach nothing but these.
int g_readEnd = -1;
int g_writeEnd = -1;
struct sigaction g_previous[kSignals.size()];

void OnSignal(int signal) {
  const int savedErrno = errno;
  const char number = static_cast<char>(signal);
  // A full pipe already holds a request: this one is not needed.
  [[maybe_unused]] const ssize_t written = write(g_writeEnd, &number, 1);
  errno = savedErrno;
}

}  // namespace

TExitSignals::TExitSignals() {
  if (g_writeEnd >= 0) throw std::logic_error("the exit signals are taken already");
  int ends[2];
  // Without a pipe the signals keep their default actions: the program still runs.
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  g_readEnd = ends[0];
  g_writeEnd = ends[1];
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    sigaction(kSignals[i], nullptr, &g_previous[i]);
    // Started with the signal ignored (nohup, "zelvo &" from a script): the person asked for that.
    if (g_previous[i].sa_handler == SIG_IGN) continue;
    sigaction(kSignals[i], &action, nullptr);
  }
}

TExitSignals::~TExitSignals() {
  if (g_writeEnd < 0) return;
  for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  notifier_.reset();
  close(g_readEnd);
  close(g_writeEnd);
  g_readEnd = g_writeEnd = -1;
}

void TExitSignals::Watch(std::function<void()> exit) {
  exit_ = std::move(exit);
  if (g_readEnd < 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(g_readEnd, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
    char numbers[64];
    while (read(g_readEnd, numbers, sizeof numbers) > 0) {
    }
    if (exit_) exit_();
  });
}
