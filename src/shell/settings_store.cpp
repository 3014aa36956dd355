#include "shell/settings_store.h"

#include <QSettings>
#include <QStandardPaths>

#include "shell/autostart.h"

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

TOptionsState DefaultOptions() {
  TOptionsState state;
  state.SavePath = DefaultDownloadsFolder();
  state.ConverterPath = DefaultConverterFolder();
  return state;
}

int StoredNumber(const QString& name, const QString& text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  if (!ok) throw SettingsError(QStringLiteral("'%1' is not a valid whole number (setting \"%2\")").arg(text, name).toStdString());
  return n;
}

void LoadSettings(TOptionsState& state) {
  // Each value is applied before the next is read, so a bad one stops the load right there.
  QSettings store = Store();
  const auto text = [&store](const char* name) { return store.value(name).toString(); };
  if (QString s = text("StatusAs"); !s.isEmpty()) state.StatusIndex = StoredNumber("StatusAs", s);
  if (QString s = text("SizeAs"); !s.isEmpty()) state.SizeIndex = StoredNumber("SizeAs", s);
  if (QString s = text("GetFrom"); !s.isEmpty()) state.GetFromIndex = StoredNumber("GetFrom", s);
  if (QString s = text("URLInClipboard"); !s.isEmpty()) state.AutoAddUrl = StoredNumber("URLInClipboard", s) != 0;
  if (QString s = text("DownloadsFolder"); !s.isEmpty()) state.SavePath = s;
  if (QString s = text("ConverterFolder"); !s.isEmpty()) state.ConverterPath = s;
  const QString skin = text("MainSkinIndex");
  const int index = skin.isEmpty() ? 0 : StoredNumber("MainSkinIndex", skin);
  if (index < 0 || index >= kSkinCount)
    throw SettingsError(QStringLiteral("Skin index %1 is out of range (setting \"MainSkinIndex\")").arg(index).toStdString());
  state.SkinIndex = index;
}

void SaveSettings(const TOptionsState& state, const QString& executablePath) {
  WriteSetting("StatusAs", QString::number(state.StatusIndex));
  WriteSetting("SizeAs", QString::number(state.SizeIndex));
  WriteSetting("GetFrom", QString::number(state.GetFromIndex));
  WriteSetting("URLInClipboard", state.AutoAddUrl ? "1" : "0");
  WriteSetting("DownloadsFolder", state.SavePath);
  WriteSetting("ConverterFolder", state.ConverterPath);
  WriteSetting("MainSkinIndex", QString::number(state.SkinIndex));
  SetAutoStart(state.AutoStartup, executablePath);
}
