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

  // Beyond the seven: the default keeps the old behaviour (the list forgotten at exit).
  bool KeepList = false;  // cbKeepList: the list is saved and comes back at the next start
};
