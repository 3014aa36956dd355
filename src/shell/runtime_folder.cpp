#include "shell/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <cerrno>
#include <cstring>

namespace {

QString Trimmed(const QString& path) {
  QString trimmed = path;
  while (trimmed.size() > 1 && trimmed.endsWith('/')) trimmed.chop(1);
  return trimmed;
}

// The login's per-user folder counts only when it is an absolute path to a folder of ours that nobody else
// can write into.
bool UsableRuntimeDir(const QString& runtimeDir) {
  if (!runtimeDir.startsWith('/')) return false;
  struct stat st {};
  return stat(QFile::encodeName(runtimeDir).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 0022) == 0;
}

// The machine's name as a file name: anything but letters, digits, '.', '-' and '_' becomes '_'.
QString MachineFolderName() {
  QString name = QSysInfo::machineHostName();
  for (QChar& c : name)
    if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != '.' && c != '-' && c != '_') c = '_';
  return QStringLiteral("runtime-") + (name.isEmpty() ? QStringLiteral("localhost") : name);
}

QString ErrnoText() { return QString::fromLocal8Bit(strerror(errno)); }

// Makes `dir` with mode 0700, or checks the one there: a real folder of ours. One open to others is closed
// (`mayNarrow`) or refused. Returns why it is refused, or an empty string.
QString PrivateFolder(const QString& dir, bool mayNarrow) {
  const QByteArray native = QFile::encodeName(dir);
  if (mkdir(native.constData(), 0700) == 0) {
    // Ours from this moment: only the umask may have narrowed it.
    if (chmod(native.constData(), 0700) == 0) return {};
    return QCoreApplication::translate("Workspace", "The folder %1 cannot be made private: %2").arg(dir, ErrnoText());
  }
  if (errno != EEXIST)
    return QCoreApplication::translate("Workspace", "The folder %1 cannot be created: %2").arg(dir, ErrnoText());
  struct stat st {};
  if (lstat(native.constData(), &st) != 0)
    return QCoreApplication::translate("Workspace", "The folder %1 cannot be read: %2").arg(dir, ErrnoText());
  if (S_ISLNK(st.st_mode))
    return QCoreApplication::translate("Workspace", "The folder %1 is a symbolic link.").arg(dir);
  if (!S_ISDIR(st.st_mode)) return QCoreApplication::translate("Workspace", "%1 is not a folder.").arg(dir);
  if (st.st_uid != geteuid())
    return QCoreApplication::translate("Workspace", "The folder %1 belongs to another user.").arg(dir);
  if ((st.st_mode & 07777) == 0700) return {};
  if (mayNarrow) {
    if (chmod(native.constData(), 0700) == 0) return {};
    return QCoreApplication::translate("Workspace", "The folder %1 cannot be made private: %2").arg(dir, ErrnoText());
  }
  return QCoreApplication::translate(
             "Workspace",
             "The folder %1 has mode %2, not 0700: other users may have put files in it. Remove it "
             "and start Zelvo again.")
      .arg(dir, QString::number(st.st_mode & 07777, 8).rightJustified(4, '0'));
}

}  // namespace

QString UserCacheHome() {
  const QString configured = qEnvironmentVariable("XDG_CACHE_HOME");
  if (configured.startsWith('/')) return Trimmed(configured);
  return QDir::homePath() + QStringLiteral("/.cache");
}

QString RuntimeFolderPath(const QString& cacheHome, const QString& runtimeDir) {
  if (UsableRuntimeDir(runtimeDir)) return Trimmed(runtimeDir) + "/";
  return Trimmed(cacheHome) + "/zelvo/" + MachineFolderName() + "/";
}

TRuntimeFolder PrepareRuntimeFolder(const QString& cacheHome, const QString& runtimeDir) {
  const QString dir = RuntimeFolderPath(cacheHome, runtimeDir);
  if (UsableRuntimeDir(runtimeDir)) return {dir, {}};
  QDir().mkpath(Trimmed(cacheHome));
  // Nothing but our own folders are in "zelvo": closing it again loses nothing, and the machine's folder
  // in it is checked strictly.
  QString error = PrivateFolder(Trimmed(cacheHome) + "/zelvo", true);
  if (error.isEmpty()) error = PrivateFolder(dir.chopped(1), false);
  if (!error.isEmpty()) return {{}, error};
  return {dir, {}};
}

TRuntimeFolder PrepareRuntimeFolder() {
  return PrepareRuntimeFolder(UserCacheHome(), qEnvironmentVariable("XDG_RUNTIME_DIR"));
}
