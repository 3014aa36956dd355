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
    const QString skin = ReadSetting("MainSkinIndex");
    const int stored = skin.isEmpty() ? 0 : StoredNumber("MainSkinIndex", skin);
    if (stored < 0 || stored >= kSkinCount) throw SettingsError("Skin index out of range (setting \"MainSkinIndex\")");
    if (state.SkinIndex != stored) {
      state.SkinIndex = stored;
      step.ApplySkin = true;
    }
    // Like the load, an absent value brings back its default.
    const QString clipboard = ReadSetting("URLInClipboard");
    state.AutoAddUrl = clipboard.isEmpty() || StoredNumber("URLInClipboard", clipboard) != 0;
    const QString downloads = ReadSetting("DownloadsFolder");
    state.SavePath = downloads.isEmpty() ? DefaultDownloadsFolder() : downloads;
    const QString converted = ReadSetting("ConverterFolder");
    state.ConverterPath = converted.isEmpty() ? DefaultConverterFolder() : converted;
    state.AutoStartup = GetAutoStart();
    step.ShowState = true;
  }
  return step;
}
