/*
 * Runs a shell command with its output streams redirected into files of a temporary folder, and
 * reads them back before that folder is removed.
 */
#include "common/run_command.h"

#include <sys/wait.h>

#include <cstdlib>

#include "common/test_server.h"

std::string Quote(const std::string& s) {
  std::string q = "'";
  // The word it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

CommandResult RunCommand(const std::string& command) {
  TempDir io;
  const std::string cmd = command + " >" + Quote(io.File("out")) + " 2>" + Quote(io.File("err")) + " </dev/null";
  const int raw = std::system(cmd.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFileBytes(io.File("out")), ReadFileBytes(io.File("err"))};
}
