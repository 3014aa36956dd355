#include "shell/install_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "shell/web_links.h"

namespace {

QString DataRoot(const QString& programDir) { return programDir + "/" + kDataRootFromProgramDir; }

}  // namespace

QString LocateHelpFile(const QString& programDir) {
  const QString beside = programDir + "/" + kHelpFileName;
  if (QFileInfo(beside).isFile()) return beside;
  const QString relative = QString(kDataSubdir) + "/" + kHelpFileName;
  const QString installed = QDir::cleanPath(DataRoot(programDir) + "/" + relative);
  if (QFileInfo(installed).isFile()) return installed;
  const QString found = QStandardPaths::locate(QStandardPaths::GenericDataLocation, relative);
  return found.isEmpty() ? beside : found;
}

bool RunsInstalled(const QString& programPath) {
  const QFileInfo program(programPath);
  const QString entry = DataRoot(program.absolutePath()) + "/applications/" + kApplicationId + ".desktop";
  if (!QFileInfo(entry).isFile()) return false;
  const QString onPath = QStandardPaths::findExecutable(kInstalledExec);
  return !onPath.isEmpty() && QFileInfo(onPath).canonicalFilePath() == program.canonicalFilePath();
}
