#pragma once
// The window speaks the user's language: Qt's own catalogue (standard buttons, dialogs) and Zelvo's, chosen by
// the system locale (LANGUAGE, LC_ALL, LC_MESSAGES, LANG). A language without a catalogue, or LANG=C, leaves
// the English texts as they are.
#include <QString>

class QCoreApplication;

struct TTranslations {
  bool Qt = false;     // Qt's own catalogue for the language was found and installed
  bool Zelvo = false;  // Zelvo's catalogue for the language was found and installed
};

// Installs both catalogues on the application; they live as long as it does. Called once, before any window
// is made.
TTranslations InstallTranslations(QCoreApplication& app);
