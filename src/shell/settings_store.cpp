#include "shell/settings_store.h"

#include <QSettings>
#include <QStandardPaths>

namespace {
QSettings Store() { return QSettings(QSettings::NativeFormat, QSettings::UserScope, "TarvaneSolutions", "Zelvo"); }
}  // namespace

QString ReadSetting(const QString& name) {
  QSettings store = Store();
  return store.value(name).toString();
}

void WriteSetting(const QString& name, const QString& text) {
  QSettings store = Store();
  store.setValue(name, text);
  store.sync();
}

QString GetMyDocumentsDir() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  while (dir.size() > 1 && dir.endsWith('/')) dir.chop(1);
  return dir;
}

QString DefaultDownloadsFolder() { return GetMyDocumentsDir() + "/" + "Zelvo Downloads/"; }
QString DefaultConverterFolder() { return GetMyDocumentsDir() + "/" + "Zelvo Converted Video/"; }
