#include "converter/script_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <csignal>

#include "shell/workspace_files.h"

extern char** environ;

namespace {
// Where the shell finds its script; below the descriptors a shell moves its own files to.
constexpr int kScriptFd = 3;
}  // namespace

bool TScriptProcess::Start(const QString& script, const QString& workingDir, const QString& errorLog) {
  Collect();
  // The shell reads the script we checked, through a descriptor, never a file put in its place.
  const int scriptFd = OpenWorkspaceFile(script);
  if (scriptFd < 0) return false;
  const QByteArray scriptPath = QByteArray("/dev/fd/") + QByteArray::number(kScriptFd);
  const QByteArray dir = QFile::encodeName(workingDir);
  const QByteArray log = QFile::encodeName(errorLog);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (log.isEmpty())
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, log.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW, 0);
  posix_spawn_file_actions_adddup2(&actions, scriptFd, kScriptFd);
  posix_spawn_file_actions_addchdir_np(&actions, dir.constData());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own group (Stop signals the group); default signal handling and an open mask whatever ours are.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  char sh[] = "/bin/sh";
  char* argv[] = {sh, const_cast<char*>(scriptPath.constData()), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, sh, &actions, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  close(scriptFd);
  if (rc != 0) return false;
  pid_ = pid;
  return true;
}

bool TScriptProcess::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  const pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == 0) return true;
  if (r < 0 && errno == EINTR) return true;
  // Someone else collected it (a process that ignores SIGCHLD): the group tells whether the run goes on.
  if (r < 0 && errno == ECHILD && kill(-pid_, 0) == 0) return true;
  pid_ = 0;
  return false;
}

void TScriptProcess::Collect() {
  if (pid_ <= 0) return;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = 0;
}

void TScriptProcess::KillGroup() {
  if (pid_ <= 0) return;
  // The shell is not collected yet, so its id still names this group and no other.
  kill(-pid_, SIGKILL);
  Collect();
}
