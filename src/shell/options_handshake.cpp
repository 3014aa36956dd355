#include "shell/options_handshake.h"

#include "shell/autostart.h"
#include "shell/settings_store.h"

THandshakeStep OptionsHandshake(TOptionsMarks& marks, bool dialogShowing, TOptionsState& state) {
  THandshakeStep step;
  if (marks.Tag == TOptionsMarks::kChanged && marks.Accepted) {
    marks.Tag = 0;
    step.RefreshList = true;
  }
  if (marks.SkinTag == TOptionsMarks::kChanged && dialogShowing) {
    step.ApplySkin = true;
    marks.SkinTag = 0;
  } else if (!marks.Accepted && marks.SkinTag == TOptionsMarks::kRevert) {
    // Cleared first: a bad stored value is then reported once, not at every tick.
    marks.SkinTag = 0;
    marks.Accepted = false;
    const int stored = Read(Setting::MainSkinIndex);
    if (state.SkinIndex != stored) {
      state.SkinIndex = stored;
      step.ApplySkin = true;
    }
    // Like the load, an absent value brings back its default.
    state.AutoAddUrl = Read(Setting::URLInClipboard);
    state.SavePath = Read(Setting::DownloadsFolder);
    state.ConverterPath = Read(Setting::ConverterFolder);
    state.AutoStartup = GetAutoStart();
    step.ShowState = true;
  }
  return step;
}
