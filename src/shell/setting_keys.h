#pragma once
// Every stored setting, each once: its name in the store, its type and its value when it is absent or empty.
// settings_store.h reads and writes them; the live settings (options_state.h) start from these defaults.
#include <QString>
#include <QtGlobal>
#include <optional>

// A whole number. A stored text that is not one stops the load, and so does a number outside 0 to Highest
// when the setting has a range.
struct TNumberSetting {
  const char* Name;
  int Default = 0;
  std::optional<int> Highest;
  // How the range error names the number ("Skin index 5 is out of range ..."); unset, it names the range.
  const char* RangeNoun = nullptr;
};

// On or off, stored "1" or "0"; any stored whole number but 0 reads as on.
struct TFlagSetting {
  const char* Name;
  bool Default = false;
};

// A folder, stored as its path with a trailing "/"; the default depends on the user's documents folder.
struct TFolderSetting {
  const char* Name;
  QString (*Default)();
};

// Set once and for good, stored "1"; anything else reads as not set.
struct TMarkSetting {
  const char* Name;
};

// The user's documents folder + "/" + "Zelvo Downloads/" and + "/" + "Zelvo Converted Video/".
QString DefaultDownloadsFolder();
QString DefaultConverterFolder();

inline constexpr int kSkinCount = 5;

namespace Setting {
// The first seven, in their load and save order.
inline constexpr TNumberSetting StatusAs{.Name = "StatusAs"};  // 0 percent, 1 kilobytes, 2 megabytes
inline constexpr TNumberSetting SizeAs{.Name = "SizeAs"};      // 0 kilobytes, 1 megabytes
inline constexpr TNumberSetting GetFrom{.Name = "GetFrom"};    // 0 site name, 1 full address, 2 video ID
inline constexpr TFlagSetting URLInClipboard{.Name = "URLInClipboard", .Default = true};
inline constexpr TFolderSetting DownloadsFolder{.Name = "DownloadsFolder", .Default = DefaultDownloadsFolder};
inline constexpr TFolderSetting ConverterFolder{.Name = "ConverterFolder", .Default = DefaultConverterFolder};
inline constexpr TNumberSetting MainSkinIndex{
    .Name = "MainSkinIndex", .Highest = kSkinCount - 1, .RangeNoun = QT_TRANSLATE_NOOP("Settings", "Skin index")};
// Beyond the seven. The list is forgotten at exit unless asked otherwise; a download continues its partial
// file (whose side file names its version, so only the same version is continued), and a passing failure
// is tried again.
inline constexpr TFlagSetting KeepDownloadList{.Name = "KeepDownloadList"};
inline constexpr TFlagSetting ContinueDownloads{.Name = "ContinueDownloads", .Default = true};
inline constexpr TNumberSetting RetryCount{.Name = "RetryCount", .Default = 3, .Highest = 10};
inline constexpr TNumberSetting RateLimitKB{.Name = "RateLimitKB", .Highest = 1000000};  // 0: no limit
// Downloads that run at once; the others wait in turn.
inline constexpr TNumberSetting MaxDownloads{.Name = "MaxDownloads", .Default = 3, .Highest = 20};
// A page's subtitle tracks saved beside its video (NAME.LANG.vtt).
inline constexpr TFlagSetting SaveSubtitles{.Name = "SaveSubtitles"};
// A row whose name the user did not type is named after its video's title once its page is read.
inline constexpr TFlagSetting NameFromTitle{.Name = "NameFromTitle", .Default = true};
// A desktop notification when a download or a conversion ends while the window is out of sight.
inline constexpr TFlagSetting Notifications{.Name = "Notifications", .Default = true};
// Connections one large download may use at once, each for a byte range; 1 for one (a stored 0 reads as 1).
inline constexpr TNumberSetting Connections{.Name = "Connections", .Default = 4, .Highest = 16};
// Outside the Options dialog.
inline constexpr TMarkSetting TrayNoticeShown{.Name = "TrayNoticeShown"};
// The main window's place and size when the program last ended (QWidget::saveGeometry, in Base64).
inline constexpr const char* WindowGeometry = "WindowGeometry";
}  // namespace Setting
