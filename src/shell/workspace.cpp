#include "shell/workspace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <stdexcept>

QString WorkspacePath(const QString& tempRoot) {
  QString root = tempRoot;
  while (root.size() > 1 && root.endsWith('/')) root.chop(1);
  return root + "/zelvotmp-" + QString::number(getuid()) + "/";
}

TWorkspace PrepareWorkspace(const QString& tempRoot) {
  const QString dir = WorkspacePath(tempRoot);
  const QByteArray native = QFile::encodeName(dir.chopped(1));
  QString parent = dir.chopped(1);
  parent.truncate(parent.lastIndexOf('/'));
  QDir().mkpath(parent);
  if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
    return {{},
            QStringLiteral("The workspace folder %1 cannot be created: %2")
                .arg(dir, QString::fromLocal8Bit(strerror(errno)))};
  struct stat st {};
  if (lstat(native.constData(), &st) != 0)
    return {
        {},
        QStringLiteral("The workspace folder %1 cannot be read: %2").arg(dir, QString::fromLocal8Bit(strerror(errno)))};
  if (S_ISLNK(st.st_mode))
    return {{},
            QStringLiteral("The workspace folder %1 is a symbolic link. It is not used; the converter and the player "
                           "are not available.")
                .arg(dir)};
  if (!S_ISDIR(st.st_mode))
    return {{},
            QStringLiteral(
                "The workspace %1 is not a folder. It is not used; the converter and the player are not available.")
                .arg(dir)};
  if (st.st_uid != getuid())
    return {{},
            QStringLiteral("The workspace folder %1 belongs to another user. It is not used; the converter and the "
                           "player are not available.")
                .arg(dir)};
  if ((st.st_mode & 0077) != 0 && chmod(native.constData(), 0700) != 0)
    return {{},
            QStringLiteral("The workspace folder %1 is open to other users and cannot be closed: %2")
                .arg(dir, QString::fromLocal8Bit(strerror(errno)))};
  return {dir, {}};
}

void StageConverter(const QString& workspaceDir) {
  const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
  if (ffmpeg.isEmpty()) throw std::runtime_error("The converter ffmpeg was not found on PATH.");
  const QString target = workspaceDir + kConverterName;
  QFile::remove(target);
  if (!QFile::link(ffmpeg, target)) throw std::runtime_error(("Cannot stage the converter as " + target).toStdString());
}

QStringList WorkspaceCleanupFiles() {
  return {"player.swf", "content.flv", "1/player.swf", "1/content.flv", "cnvrt.exe", "pthreadGC2.dll", "~tmp.bat"};
}

void CleanupWorkspace(const QString& workspaceDir) {
  if (workspaceDir.isEmpty()) return;
  for (const QString& name : WorkspaceCleanupFiles()) {
    const QString path = workspaceDir + name;
    // A dangling link (the converter) counts as existing.
    if (QFileInfo(path).isSymLink() || QFile::exists(path)) QFile::remove(path);
  }
  QDir().rmdir(workspaceDir + "1");
  QDir().rmdir(workspaceDir);
}
