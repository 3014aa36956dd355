#pragma once
// The live settings: what the Options dialog's controls hold between a load and a save. The other pages
// read them here; the dialog is a view of this state.
#include <QString>

struct TOptionsState {
  int StatusIndex = 0;     // cbStatus: 0 percent, 1 kilobytes, 2 megabytes
  int SizeIndex = 0;       // cbSize: 0 kilobytes, 1 megabytes
  int GetFromIndex = 0;    // cbGetFrom: 0 site name, 1 full address, 2 video ID
  bool AutoAddUrl = true;  // cbAutoAddUrl
  bool AutoStartup = false;
  QString SavePath;       // edtSavePath, ends with "/"
  QString ConverterPath;  // edtConverterPath, ends with "/"
  int SkinIndex = 0;      // cbSkin

  // Beyond the seven. The list is forgotten at exit and a download restarts from zero unless asked
  // otherwise; a passing failure is tried again.
  bool KeepList = false;         // cbKeepList: the list is saved and comes back at the next start
  bool ContinuePartial = false;  // cbContinue: Download on a stopped or failed item continues its file
  int Retries = 3;               // seRetries: further tries of a request that failed for a passing reason
  int RateLimitKB = 0;           // seRateLimit: kilobytes per second per job, 0 for no limit
};

inline constexpr int kMaxRetries = 10;
inline constexpr int kMaxRateLimitKB = 1000000;
