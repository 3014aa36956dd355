/*
 * Keeps a private folder for the files the program runs and plays. PrepareWorkspace makes or
 * checks it and hands back either its path or the reason for refusing it; StageConverter puts a
 * link to ffmpeg in it, and CleanupWorkspace clears it of a fixed list of files. The last two
 * append names to the path as it stands, so it must end in "/".
 */
#include "shell/workspace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "shell/runtime_folder.h"

namespace {

// The whole sentence per reason, so that a translation can word each as it needs.
QString Refused(const QString& dir, bool link) {
  return (link ? QCoreApplication::translate("Workspace",
                                             "The workspace folder %1 is a symbolic link. It is not used; the "
                                             "converter and the player are not available.")
               : QCoreApplication::translate("Workspace",
                                             "The workspace folder %1 belongs to another user. It is not used; the "
                                             "converter and the player are not available."))
      .arg(dir);
}

}  // namespace

QString WorkspacePath(const QString& cacheHome, const QString& runtimeDir) {
  return RuntimeFolderPath(cacheHome, runtimeDir) + "zelvo/";
}

TWorkspace PrepareWorkspace(const QString& cacheHome, const QString& runtimeDir) {
  const TRuntimeFolder folder = PrepareRuntimeFolder(cacheHome, runtimeDir);
  if (folder.Dir.isEmpty())
    return {{},
            QCoreApplication::translate(
                "Workspace", "%1 The workspace is not made there; the converter and the player are not available.")
                .arg(folder.Error)};
  const QString dir = folder.Dir + "zelvo/";
  // Without the trailing "/": with it, lstat would follow a symbolic link and S_ISLNK could not
  // see it.
  const QByteArray native = QFile::encodeName(dir.chopped(1));
  // Creating comes first, and the checks below are for what is already there: mkdir fails when the
  // name is taken, so no gap lies between looking and making.
  if (mkdir(native.constData(), 0700) == 0) {
    // Ours from this moment: only the umask may have narrowed it.
    if (chmod(native.constData(), 0700) == 0) return {dir, {}};
  } else if (errno != EEXIST) {
    return {{},
            QCoreApplication::translate("Workspace", "The workspace folder %1 cannot be created: %2")
                .arg(dir, QString::fromLocal8Bit(strerror(errno)))};
  }
  struct stat st {};
  if (lstat(native.constData(), &st) != 0)
    return {{},
            QCoreApplication::translate("Workspace", "The workspace folder %1 cannot be read: %2")
                .arg(dir, QString::fromLocal8Bit(strerror(errno)))};
  // Tested before the folder check, which would refuse a link too, but with a less exact reason.
  if (S_ISLNK(st.st_mode)) return {{}, Refused(dir, true)};
  if (!S_ISDIR(st.st_mode))
    return {{},
            QCoreApplication::translate(
                "Workspace",
                "The workspace %1 is not a folder. It is not used; the converter and the player are not available.")
                .arg(dir)};
  if (st.st_uid != geteuid()) return {{}, Refused(dir, false)};
  // A folder that was ever open to others may hold what they planted: it is not narrowed and trusted.
  if ((st.st_mode & 07777) != 0700)
    return {{},
            QCoreApplication::translate(
                "Workspace",
                "The workspace folder %1 has mode %2, not 0700: other users may have put files in it. "
                "It is not used; the converter and the player are not available. Remove the folder "
                "and start Zelvo again.")
                .arg(dir, QString::number(st.st_mode & 07777, 8).rightJustified(4, '0'))};
  // Reached only with exactly 0700: the mask 07777 takes in the set-id and sticky bits, so 02700
  // is refused just as 0755 is.
  return {dir, {}};
}

void StageConverter(const QString& workspaceDir) {
  // Without ffmpeg only converting and HLS/DASH are missing: they say so when used, not at every start.
  const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
  if (ffmpeg.isEmpty()) return;
  const QString target = workspaceDir + kConverterName;
  // QFile::link does not replace an existing file, so an earlier link has to go first; if it
  // cannot be removed, the link fails and the call throws.
  QFile::remove(target);
  if (!QFile::link(ffmpeg, target))
    throw std::runtime_error(
        QCoreApplication::translate("Workspace", "Cannot stage the converter as %1").arg(target).toStdString());
}

// The contents of "1/" are listed too, since rmdir removes only an empty folder.
QStringList WorkspaceCleanupFiles() {
  return {"player.swf", "content.flv", "1/player.swf", "1/content.flv", "cnvrt.exe", "pthreadGC2.dll", "~tmp.bat"};
}

void CleanupWorkspace(const QString& workspaceDir) {
  // With an empty path the names below would be looked up in the current directory and deleted
  // there.
  if (workspaceDir.isEmpty()) return;
  for (const QString& name : WorkspaceCleanupFiles()) {
    const QString path = workspaceDir + name;
    // A dangling link (the converter) counts as existing.
    if (QFileInfo(path).isSymLink() || QFile::exists(path)) QFile::remove(path);
  }
  // The inner folder goes first, as the outer one is not empty while it exists.
  QDir().rmdir(workspaceDir + "1");
  QDir().rmdir(workspaceDir);
}
