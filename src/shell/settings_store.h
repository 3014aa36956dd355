#pragma once
// The per-user store of named text values (TarvaneSolutions/Zelvo), the documents folder, reading and writing
// the settings declared in setting_keys.h, and the load and save of the live settings.
#include <QString>
#include <stdexcept>

#include "shell/options_state.h"
#include "shell/setting_keys.h"

QString ReadSetting(const QString& name);
void WriteSetting(const QString& name, const QString& text);
// The user's documents folder without a trailing "/"; empty when there is none.
QString GetMyDocumentsDir();

// A stored value that cannot be used; its text is shown by the application-wide error handler.
class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Each setting is read one way: an absent (or empty) value gives its default; a number that is not a whole
// number, or is outside its range, throws SettingsError naming the value and the setting.
int Read(const TNumberSetting& setting);
bool Read(const TFlagSetting& setting);
QString Read(const TFolderSetting& setting);
bool Read(const TMarkSetting& setting);
void Write(const TNumberSetting& setting, int value);
void Write(const TFlagSetting& setting, bool on);
void Write(const TFolderSetting& setting, const QString& folder);
void Write(const TMarkSetting& setting);

// The live settings before any load: every default, with the default folders.
TOptionsState DefaultOptions();

// Reads the stored values into `state` in their fixed order, the seven first, then the list, resume, retry
// and speed values. Each value is applied before the next is read, so a bad one stops the load right there
// (SettingsError) and leaves the later values as they were.
void LoadSettings(TOptionsState& state);

// Writes all seven values and the four beside them, changed or not, then the autostart entry (which may throw).
void SaveSettings(const TOptionsState& state, const QString& executablePath);
