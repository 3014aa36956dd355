#pragma once
// The live settings: what the Options dialog's controls hold between a load and a save. The other pages
// read them here; the dialog is a view of this state. Each starts at its stored setting's default.
#include <QString>

#include "shell/setting_keys.h"

struct TOptionsState {
  int StatusIndex = Setting::StatusAs.Default;        // cbStatus
  int SizeIndex = Setting::SizeAs.Default;            // cbSize
  int GetFromIndex = Setting::GetFrom.Default;        // cbGetFrom
  bool AutoAddUrl = Setting::URLInClipboard.Default;  // cbAutoAddUrl
  bool AutoStartup = false;                           // the autostart entry, not a stored setting
  QString SavePath;                                   // edtSavePath, ends with "/"
  QString ConverterPath;                              // edtConverterPath, ends with "/"
  int SkinIndex = Setting::MainSkinIndex.Default;     // cbSkin

  bool KeepList = Setting::KeepDownloadList.Default;          // cbKeepList
  bool ContinuePartial = Setting::ContinueDownloads.Default;  // cbContinue
  int Retries = Setting::RetryCount.Default;                  // seRetries
  int RateLimitKB = Setting::RateLimitKB.Default;             // seRateLimit
  int MaxDownloads = Setting::MaxDownloads.Default;           // seMaxDownloads
  bool SaveSubtitles = Setting::SaveSubtitles.Default;        // cbSaveSubtitles
  bool NameFromTitle = Setting::NameFromTitle.Default;        // cbNameFromTitle
  bool Notify = Setting::Notifications.Default;               // cbNotify
  int Connections = Setting::Connections.Default;             // seConnections
};
