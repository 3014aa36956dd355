#pragma once
// Running a program through the shell as a test would from a terminal, and reading what it printed.
#include <string>

struct CommandResult {
  int status;  // the exit status; -1 when ended by a signal
  std::string out;
  std::string err;
};

// `s` as one shell word.
std::string Quote(const std::string& s);

// Runs `command` with /bin/sh, standard input empty, its output and errors kept apart.
CommandResult RunCommand(const std::string& command);
