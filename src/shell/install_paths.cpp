#include "shell/install_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "shell/web_links.h"

namespace {

QString DataRoot(const QString& programDir) { return programDir + "/" + kDataRootFromProgramDir; }

}  // namespace

QString LocateHelpFile(const QString& programDir, const QLocale& locale) {
  QStringList names;
  if (locale.language() == QLocale::German) names << kGermanHelpFileName;
  names << kHelpFileName;
  // Folder by folder, so that both languages come from one tree and an older install elsewhere does not
  // lend its German page to this build.
  QStringList folders = {programDir, QDir::cleanPath(DataRoot(programDir) + "/" + kDataSubdir)};
  for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
    folders << data + "/" + kDataSubdir;
  for (const QString& folder : folders)
    for (const QString& name : names)
      if (QFileInfo(folder + "/" + name).isFile()) return folder + "/" + name;
  return programDir + "/" + kHelpFileName;
}

bool RunsInstalled(const QString& programPath) {
  const QFileInfo program(programPath);
  const QString entry = DataRoot(program.absolutePath()) + "/applications/" + kApplicationId + ".desktop";
  if (!QFileInfo(entry).isFile()) return false;
  const QString onPath = QStandardPaths::findExecutable(kInstalledExec);
  return !onPath.isEmpty() && QFileInfo(onPath).canonicalFilePath() == program.canonicalFilePath();
}
