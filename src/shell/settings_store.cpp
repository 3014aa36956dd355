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
  if (!ok)
    throw SettingsError(
        QStringLiteral("'%1' is not a valid whole number (setting \"%2\")").arg(text, name).toStdString());
  return n;
}

void LoadSettings(TOptionsState& state) {
  // Each value is applied before the next is read, so a bad one stops the load right there. An absent
  // value brings back its default, so an edit left by Cancel does not outlive the next load.
  QSettings store = Store();
  const TOptionsState defaults;
  const auto text = [&store](const char* name) { return store.value(name).toString(); };
  const auto number = [&text](const char* name, int fallback) {
    const QString s = text(name);
    return s.isEmpty() ? fallback : StoredNumber(name, s);
  };
  state.StatusIndex = number("StatusAs", defaults.StatusIndex);
  state.SizeIndex = number("SizeAs", defaults.SizeIndex);
  state.GetFromIndex = number("GetFrom", defaults.GetFromIndex);
  state.AutoAddUrl = number("URLInClipboard", defaults.AutoAddUrl ? 1 : 0) != 0;
  const QString downloads = text("DownloadsFolder");
  state.SavePath = downloads.isEmpty() ? DefaultDownloadsFolder() : downloads;
  const QString converted = text("ConverterFolder");
  state.ConverterPath = converted.isEmpty() ? DefaultConverterFolder() : converted;
  const int skin = number("MainSkinIndex", 0);
  if (skin < 0 || skin >= kSkinCount)
    throw SettingsError(
        QStringLiteral("Skin index %1 is out of range (setting \"MainSkinIndex\")").arg(skin).toStdString());
  state.SkinIndex = skin;

  const auto ranged = [&number](const char* name, int fallback, int highest) {
    const int n = number(name, fallback);
    if (n < 0 || n > highest)
      throw SettingsError(
          QStringLiteral("%1 is out of range 0 to %2 (setting \"%3\")").arg(n).arg(highest).arg(name).toStdString());
    return n;
  };
  state.KeepList = number("KeepDownloadList", defaults.KeepList ? 1 : 0) != 0;
  state.ContinuePartial = number("ContinueDownloads", defaults.ContinuePartial ? 1 : 0) != 0;
  state.Retries = ranged("RetryCount", defaults.Retries, kMaxRetries);
  state.RateLimitKB = ranged("RateLimitKB", defaults.RateLimitKB, kMaxRateLimitKB);
}

void SaveSettings(const TOptionsState& state, const QString& executablePath) {
  WriteSetting("StatusAs", QString::number(state.StatusIndex));
  WriteSetting("SizeAs", QString::number(state.SizeIndex));
  WriteSetting("GetFrom", QString::number(state.GetFromIndex));
  WriteSetting("URLInClipboard", state.AutoAddUrl ? "1" : "0");
  WriteSetting("DownloadsFolder", state.SavePath);
  WriteSetting("ConverterFolder", state.ConverterPath);
  WriteSetting("MainSkinIndex", QString::number(state.SkinIndex));
  WriteSetting("KeepDownloadList", state.KeepList ? "1" : "0");
  WriteSetting("ContinueDownloads", state.ContinuePartial ? "1" : "0");
  WriteSetting("RetryCount", QString::number(state.Retries));
  WriteSetting("RateLimitKB", QString::number(state.RateLimitKB));
  SetAutoStart(state.AutoStartup, executablePath);
}
