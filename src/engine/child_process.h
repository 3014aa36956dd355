#pragma once
// One program run as a child process: started from an argument vector (never a shell line) with the
// standard streams it is given, watched until it ends, stopped when asked. The playlist download runs
// ffmpeg with it, the converter its script.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ChildProcess {
 public:
  enum class Input {
    Null,    // /dev/null
    Socket,  // Send writes to it; a child that is gone raises no SIGPIPE in us
  };
  enum class Output {
    Null,  // /dev/null
    Pipe,  // handed to RunToEnd's callbacks as it comes
  };

  struct Options {
    std::string program;                 // run as given, not looked up on PATH
    std::vector<std::string> arguments;  // the whole argument vector, the program's name first
    std::string workingDir;              // empty: ours
    Input input = Input::Null;
    Output output = Output::Null;
    Output error = Output::Null;
    // When not empty, standard error is appended to this existing file instead (never through a link).
    std::string errorFile;
    // Descriptors of ours that the child gets under the given numbers (3 and up); every other one of ours
    // stays with us.
    std::vector<std::pair<int, int>> passed;  // {ours, the child's}
    // A process group of its own, so that Kill reaches everything the child starts.
    bool ownGroup = false;
    // Every signal at its default action in the child. Otherwise only those that ask a program to end
    // (SIGINT, SIGQUIT, SIGTERM, SIGPIPE) are, and another one we ignore stays ignored (as under nohup).
    bool allSignalsDefault = false;
  };

  enum class StartResult {
    Running,
    NoDescriptors,  // the pipes or the socket could not be made
    NotStarted,     // the program could not be run (missing, not executable) or a stream not opened
  };

  // How a run ended, from RunToEnd.
  struct Exit {
    bool collected = false;  // false when waiting for the child failed
    bool stopped = false;    // stopRequested said so
    int status = 0;          // as waitpid gives it
    bool Succeeded() const;  // collected, exited, with code 0
  };

  // What RunToEnd does while the child runs.
  struct Watch {
    std::function<void(std::string_view bytes)> output;  // standard output, in the pieces it comes in
    std::function<void(std::string_view bytes)> error;   // standard error, likewise
    // Polled about every pollInterval until it says true once.
    std::function<bool()> stopRequested;
    // Written to a Socket input to ask the child to end; it is killed when it has not ended after quitGrace.
    // Empty: killed at once.
    std::string quitInput;
    std::chrono::milliseconds quitGrace{2000};
    std::chrono::milliseconds pollInterval{100};
  };

  ChildProcess() = default;
  // A child still running is left to run (and to be collected by nobody): only our descriptors close.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits for an earlier child of this object first.
  StartResult Start(const Options& options);

  // Reads the pipes, polls the stop and collects the child. Once both pipes are closed the child is
  // waited for; while it is being stopped, only until the kill is due.
  Exit RunToEnd(const Watch& watch);

  // Whether the child still runs; collects it once it has ended.
  bool Running();
  // Waits for the child to end and collects it.
  void Wait();
  // SIGKILL to the child, or to its group when it has one; does not wait.
  void Kill();
  // Writes to the Socket input; false when it could not (the child is gone, no socket).
  bool Send(std::string_view bytes);

  // The child's process id, which is also its group's when it has one of its own; 0 when none is known.
  pid_t Id() const { return pid_; }

 private:
  void CloseOurs();

  pid_t pid_ = 0;
  bool ownGroup_ = false;
  int input_ = -1;
  int output_ = -1;
  int error_ = -1;
};
