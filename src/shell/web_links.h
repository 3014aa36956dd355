#pragma once
// Fixed texts and web addresses of the program. The captions are translated where they are shown.
#include <QtGlobal>

#include "zelvo_version.h"

inline constexpr const char* kApplicationTitle = "ZElvo ver." ZELVO_VERSION;
inline constexpr const char* kMainCaption = QT_TRANSLATE_NOOP("TMainFrm", "Zelvo - Flash Video To Desktop Software");
inline constexpr const char* kVersionText = "Version " ZELVO_VERSION;
inline constexpr const char* kHelpFileName = "ZelvoHelp.html";
// The help page in German, beside the English one.
inline constexpr const char* kGermanHelpFileName = "ZelvoHelp.de.html";
inline constexpr const char* kProductHomePage = "https://zelvo.tarvanesolutions.example/";
inline constexpr const char* kOnlineHelpPage = "https://zelvo.tarvanesolutions.example/help/";
inline constexpr const char* kMakerHomePage = "https://www.tarvanesolutions.example/";
inline constexpr const char* kMakerMenuCaption = QT_TRANSLATE_NOOP("TMainFrm", "Goto TarvaneSolutions.com");
