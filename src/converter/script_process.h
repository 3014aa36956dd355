#pragma once
// One hidden run of the conversion script: /bin/sh in the workspace, in a process group of its own so that
// Stop reaches the converter under it too.
#include <sys/types.h>

#include <QString>

class TScriptProcess {
 public:
  TScriptProcess() = default;
  // A run still going when the program ends is left to finish, as the marker protocol expects.
  ~TScriptProcess() = default;
  TScriptProcess(const TScriptProcess&) = delete;
  TScriptProcess& operator=(const TScriptProcess&) = delete;

  // Runs /bin/sh on the script with workingDir as its folder, no terminal input or output; its error output
  // goes to errorLog when one is given (an existing file, opened for appending). The script must be a
  // regular file of ours (not a link); false when it is not or the shell could not be started.
  bool Start(const QString& script, const QString& workingDir, const QString& errorLog = {});
  // Whether the shell is still running; collects it once it has ended.
  bool Running();
  // Waits for the shell to end.
  void Collect();
  // Ends the shell and everything it started.
  void KillGroup();
  // The process group (the shell's id); 0 when no run is known.
  pid_t Group() const { return pid_; }

 private:
  pid_t pid_ = 0;
};
