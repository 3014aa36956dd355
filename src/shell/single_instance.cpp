#include "shell/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>

TSingleInstance::TSingleInstance(const QString& key, const QString& folder) {
  QString dir = folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) : folder;
  if (dir.isEmpty()) dir = QDir::tempPath();
  // The title holds spaces and dots; a hash keeps the file name plain.
  const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
  path_ = dir + "/zelvo-" + QString::fromLatin1(hash) + ".lock";
}

bool TSingleInstance::TryAcquire() {
  lock_ = std::make_unique<QLockFile>(path_);
  lock_->setStaleLockTime(0);  // only a dead owner makes a lock stale, never its age
  if (lock_->tryLock(0)) return true;
  lock_.reset();
  return false;
}
