/*
 * Creates, writes, opens and reads files so that the file checked is the one used. Writing starts
 * with CreateWorkspaceFile, which does not reuse what stands at the path; reading starts with
 * OpenWorkspaceFile, which checks the open descriptor and not the path. The whole-file functions
 * build on these two and close the descriptor themselves, while a direct caller of the two must
 * close it.
 */
#include "shell/workspace_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

namespace {

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

bool WriteAll(int fd, const char* data, qint64 size) {
  while (size > 0) {
    // write may take only part: of 10 bytes it may accept 4, and the next round offers the other
    // 6.
    const ssize_t n = write(fd, data, static_cast<size_t>(size));
    if (n < 0 && errno == EINTR) continue;
    // A zero result ends it as well, or the loop might never finish.
    if (n <= 0) return false;
    data += n;
    size -= n;
  }
  return true;
}

}  // namespace

int CreateWorkspaceFile(const QString& path) {
  const QByteArray native = Native(path);
  if (unlink(native.constData()) != 0 && errno != ENOENT) return -1;
  return open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool WriteWorkspaceFile(const QString& path, const QByteArray& bytes) {
  const int fd = CreateWorkspaceFile(path);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, bytes.constData(), bytes.size());
  // Closed whatever the write gave; some file systems report a failed write only here.
  const bool closed = close(fd) == 0;
  if (written && closed) return true;
  unlink(Native(path).constData());
  return false;
}

int OpenWorkspaceFile(const QString& path) {
  const int fd = open(Native(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  int error = 0;
  if (fstat(fd, &st) != 0)
    error = errno;
  else if (!S_ISREG(st.st_mode))
    error = EINVAL;
  else if (st.st_uid != geteuid())
    error = EPERM;
  else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    error = errno;
  if (error == 0) return fd;
  close(fd);
  // close may have changed errno, which tells the caller the reason.
  errno = error;
  return -1;
}

bool ReadWorkspaceFile(const QString& path, qint64 maxBytes, QByteArray& bytes) {
  bytes.clear();
  const int fd = OpenWorkspaceFile(path);
  if (fd < 0) return false;
  char buffer[65536];
  bool ok = true;
  // With maxBytes 100000 the reads ask for up to 65536 and then 34464 bytes; a longer file is cut
  // there and still gives true.
  while (bytes.size() < maxBytes) {
    const qint64 want = qMin<qint64>(sizeof buffer, maxBytes - bytes.size());
    const ssize_t n = read(fd, buffer, static_cast<size_t>(want));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes.append(buffer, n);
  }
  close(fd);
  return ok;
}

bool MakeWorkspaceFolder(const QString& path) {
  QString trimmed = path;
  while (trimmed.size() > 1 && trimmed.endsWith('/')) trimmed.chop(1);
  const QByteArray native = Native(trimmed);
  if (mkdir(native.constData(), 0700) == 0) return chmod(native.constData(), 0700) == 0;
  if (errno != EEXIST) return false;
  // Inside the private workspace nobody else could have made it: a folder of ours is only closed again.
  struct stat st {};
  // The link test comes before chmod, which would follow a link.
  return lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         ((st.st_mode & 07777) == 0700 || chmod(native.constData(), 0700) == 0);
}
