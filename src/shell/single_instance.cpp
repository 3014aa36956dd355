#include "shell/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <cerrno>

#include "shell/runtime_folder.h"

namespace {

// A lock file of ours: a plain file of this user with no other name. Anything else is not a lock.
bool IsOurLockFile(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1;
}

int OpenLockFile(const QByteArray& path) {
  // O_NONBLOCK: a FIFO in its place must not hang the start.
  const int fd = open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd >= 0 && IsOurLockFile(fd)) return fd;
  if (fd >= 0) close(fd);
  // A link, a FIFO, a file of another user: nobody's lock. A fresh file takes its place.
  unlink(path.constData());
  return open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

}  // namespace

TSingleInstance::TSingleInstance(const QString& key, const QString& folder) {
  const QString dir = folder.isEmpty() ? PrepareRuntimeFolder().Dir : folder + "/";
  if (dir.isEmpty()) return;
  // The title holds spaces and dots; a hash keeps the file name plain.
  const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
  path_ = dir + "zelvo-" + QString::fromLatin1(hash) + ".lock";
}

TSingleInstance::~TSingleInstance() {
  // The file stays: removing it could let a start that already opened it and one that makes a new one both
  // hold "the" lock. Closing it lets go of the lock.
  if (fd_ >= 0) close(fd_);
}

bool TSingleInstance::TryAcquire() {
  if (fd_ >= 0) return true;
  if (path_.isEmpty()) return true;
  const int fd = OpenLockFile(QFile::encodeName(path_));
  if (fd < 0) return true;
  // The kernel lets go of the lock when its holder ends, however it ends: only a live process holds it.
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    fd_ = fd;
    return true;
  }
  const int error = errno;
  close(fd);
  return error != EWOULDBLOCK;
}
