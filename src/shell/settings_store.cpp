/*
 * Moves settings between the program and the per-user store, where each is kept as text under its
 * name. Numbers, flags and folders take their default when the text is absent or empty, and a
 * number that cannot be used throws SettingsError. Loading and saving the live state both walk one
 * table, kStored, which pairs a setting with its TOptionsState member, so a row added there takes
 * part in both. Autostart stays outside the table: saving passes it on, and loading leaves it
 * alone.
 */
#include "shell/settings_store.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <tuple>

#include "shell/autostart.h"

namespace {

QSettings Store() { return QSettings(QSettings::NativeFormat, QSettings::UserScope, "TarvaneSolutions", "Zelvo"); }

QString Text(const QSettings& store, const char* name) { return store.value(name).toString(); }

// The whole number a stored text holds; throws SettingsError naming the setting otherwise.
int StoredNumber(const char* name, const QString& text) {
  bool ok = false;
  // toInt also fails on overflow, so "12abc" and "99999999999" both throw, while " 7 " gives 7.
  const int n = text.trimmed().toInt(&ok);
  // Both values go in through one arg call, so a "%2" inside the stored text is not replaced in
  // turn.
  if (!ok)
    throw SettingsError(QCoreApplication::translate("Settings", "'%1' is not a valid whole number (setting \"%2\")")
                            .arg(text, QLatin1String(name))
                            .toStdString());
  return n;
}

int Read(const QSettings& store, const TNumberSetting& setting) {
  const QString text = Text(store, setting.Name);
  const int n = text.isEmpty() ? setting.Default : StoredNumber(setting.Name, text);
  // The default passes through the same check as a stored number. For Connections, empty text
  // gives 4 and "17" throws; StatusAs has no Highest, so any whole number passes.
  if (!setting.Highest || (n >= 0 && n <= *setting.Highest)) return n;
  const QString name = QLatin1String(setting.Name);
  if (setting.RangeNoun)
    throw SettingsError(QCoreApplication::translate("Settings", "%1 %2 is out of range (setting \"%3\")")
                            .arg(QCoreApplication::translate("Settings", setting.RangeNoun), QString::number(n), name)
                            .toStdString());
  throw SettingsError(QCoreApplication::translate("Settings", "%1 is out of range 0 to %2 (setting \"%3\")")
                          .arg(n)
                          .arg(*setting.Highest)
                          .arg(name)
                          .toStdString());
}

bool Read(const QSettings& store, const TFlagSetting& setting) {
  const QString text = Text(store, setting.Name);
  // Flags are parsed as numbers: "2" is on, "0" is off and "yes" throws.
  return text.isEmpty() ? setting.Default : StoredNumber(setting.Name, text) != 0;
}

QString Read(const QSettings& store, const TFolderSetting& setting) {
  const QString text = Text(store, setting.Name);
  // Default is a function here, called only when nothing is stored, so the documents folder is
  // looked up at that moment.
  return text.isEmpty() ? setting.Default() : text;
}

// A stored setting beside the live value it holds.
template <typename Setting, typename Value>
struct TStored {
  // Held by reference, so a row must name a constant that outlives the table, as those in
  // namespace Setting do.
  const Setting& setting;
  Value TOptionsState::*value;
};

// The live settings that are stored, in the order they are loaded and saved.
constexpr std::tuple kStored{
    TStored{Setting::StatusAs, &TOptionsState::StatusIndex},
    TStored{Setting::SizeAs, &TOptionsState::SizeIndex},
    TStored{Setting::GetFrom, &TOptionsState::GetFromIndex},
    TStored{Setting::URLInClipboard, &TOptionsState::AutoAddUrl},
    TStored{Setting::DownloadsFolder, &TOptionsState::SavePath},
    TStored{Setting::ConverterFolder, &TOptionsState::ConverterPath},
    TStored{Setting::MainSkinIndex, &TOptionsState::SkinIndex},
    TStored{Setting::KeepDownloadList, &TOptionsState::KeepList},
    TStored{Setting::ContinueDownloads, &TOptionsState::ContinuePartial},
    TStored{Setting::RetryCount, &TOptionsState::Retries},
    TStored{Setting::RateLimitKB, &TOptionsState::RateLimitKB},
    TStored{Setting::MaxDownloads, &TOptionsState::MaxDownloads},
    TStored{Setting::SaveSubtitles, &TOptionsState::SaveSubtitles},
    TStored{Setting::NameFromTitle, &TOptionsState::NameFromTitle},
    TStored{Setting::Notifications, &TOptionsState::Notify},
    TStored{Setting::Connections, &TOptionsState::Connections},
};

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

int Read(const TNumberSetting& setting) { return Read(Store(), setting); }
bool Read(const TFlagSetting& setting) { return Read(Store(), setting); }
QString Read(const TFolderSetting& setting) { return Read(Store(), setting); }
// Compared as text, so a stray value reads as not set where a flag might throw.
bool Read(const TMarkSetting& setting) { return ReadSetting(setting.Name) == QStringLiteral("1"); }

void Write(const TNumberSetting& setting, int value) { WriteSetting(setting.Name, QString::number(value)); }
void Write(const TFlagSetting& setting, bool on) { WriteSetting(setting.Name, on ? "1" : "0"); }
void Write(const TFolderSetting& setting, const QString& folder) { WriteSetting(setting.Name, folder); }
void Write(const TMarkSetting& setting) { WriteSetting(setting.Name, QStringLiteral("1")); }

TOptionsState DefaultOptions() {
  TOptionsState state;
  state.SavePath = Setting::DownloadsFolder.Default();
  state.ConverterPath = Setting::ConverterFolder.Default();
  return state;
}

void LoadSettings(TOptionsState& state) {
  // One store for the whole load. An absent value brings back its default, so an edit left by Cancel does not
  // outlive the next load.
  const QSettings store = Store();
  // The comma fold runs left to right and assigns each value before reading the next. With "9"
  // stored for MainSkinIndex, the six settings before it are loaded, then the exception leaves
  // SkinIndex and everything after it unchanged.
  std::apply([&](const auto&... stored) { ((state.*stored.value = Read(store, stored.setting)), ...); }, kStored);
}

void SaveSettings(const TOptionsState& state, const QString& executablePath) {
  // Each Write opens and syncs a store of its own, and all of them run before SetAutoStart, so an
  // exception there does not undo them.
  std::apply([&](const auto&... stored) { (Write(stored.setting, state.*stored.value), ...); }, kStored);
  SetAutoStart(state.AutoStartup, executablePath);
}
