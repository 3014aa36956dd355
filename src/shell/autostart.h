#pragma once
// Start with the desktop session: an XDG autostart entry named "Zelvo". Its presence is the setting.
#include <QString>

// ~/.config/autostart/Zelvo.desktop (following XDG_CONFIG_HOME).
QString AutostartEntryPath();

// The Exec= value that runs `path` with no arguments, quoted and escaped as desktop entries require.
QString DesktopEntryExec(const QString& path);

// The Exec= value of the entry for `executablePath`: the installed command name when it runs installed,
// else its absolute path.
QString AutostartExec(const QString& executablePath);

// True when the entry exists and names a program to run.
bool GetAutoStart();

// On: writes the entry for `executablePath`, replacing an older one; throws std::runtime_error when it
// cannot be written. Off: removes the entry; a missing entry is fine.
void SetAutoStart(bool on, const QString& executablePath);
