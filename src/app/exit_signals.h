#pragma once
// SIGTERM, SIGINT and SIGHUP end the window program the way File > Exit does, instead of killing it where it
// stands with the download list unsaved and the converter left running: the handler only writes the
// signal's number into a pipe, and the event loop reads it there.
#include <QSocketNotifier>
#include <functional>
#include <memory>

class TExitSignals {
 public:
  // Takes the three signals; one that comes from now on waits in the pipe until Watch. One at a time.
  TExitSignals();
  // The signals' earlier actions come back.
  ~TExitSignals();
  TExitSignals(const TExitSignals&) = delete;
  TExitSignals& operator=(const TExitSignals&) = delete;

  // `exit` runs from the event loop for a signal, also for one that came before this call; several at once
  // run it once.
  void Watch(std::function<void()> exit);

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> exit_;
};
