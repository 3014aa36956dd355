#pragma once
// How the Options dialog tells the main window what happened: two integer marks and the Accepted flag,
// read by the main window's timer.
#include "shell/options_state.h"

struct TOptionsMarks {
  static constexpr int kChanged = 111;  // dialog: settings saved; skin list: another skin picked
  static constexpr int kRevert = 222;   // skin list: left without OK
  int Tag = 0;                          // the dialog's mark
  int SkinTag = 0;                      // the skin list's mark
  bool Accepted = false;
};

struct THandshakeStep {
  bool RefreshList = false;  // the confirmed settings are to be shown by the list
  bool ApplySkin = false;    // make state.SkinIndex the program's skin
  bool ShowState = false;    // the dialog's controls are to show `state` again
};

// The timer's Options step. Reverting re-reads the stored skin, clipboard, folders and autostart into
// `state` (it may throw SettingsError for a bad stored skin index).
THandshakeStep OptionsHandshake(TOptionsMarks& marks, bool dialogShowing, TOptionsState& state);
