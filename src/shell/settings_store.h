#pragma once
// The per-user store of named text values (TarvaneSolutions/Zelvo), the documents folder, and the load and
// save of the seven settings.
#include <QString>
#include <stdexcept>

#include "shell/options_state.h"

QString ReadSetting(const QString& name);
void WriteSetting(const QString& name, const QString& text);
// The user's documents folder without a trailing "/"; empty when there is none.
QString GetMyDocumentsDir();
// Documents folder + "/" + "Zelvo Downloads/" and + "/" + "Zelvo Converted Video/".
QString DefaultDownloadsFolder();
QString DefaultConverterFolder();

// A stored value that cannot be used; its text is shown by the application-wide error handler.
class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kSkinCount = 5;

// The live settings before any load: item 0 everywhere, clipboard proposal on, default folders.
TOptionsState DefaultOptions();

// Reads the stored values into `state` in their fixed order, the seven first, then the list, resume, retry
// and speed values. An absent (or empty) value gives its default. A stored number that is not a whole
// number, or one outside its range, throws SettingsError and leaves the later values unread.
void LoadSettings(TOptionsState& state);

// Writes all seven values and the four beside them, changed or not, then the autostart entry (which may throw).
void SaveSettings(const TOptionsState& state, const QString& executablePath);

// The whole number a stored text holds; throws SettingsError naming the setting otherwise.
int StoredNumber(const QString& name, const QString& text);
