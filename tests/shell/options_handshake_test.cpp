#include "shell/options_handshake.h"

#include <gtest/gtest.h>

#include "shell/autostart.h"
#include "shell/settings_store.h"
#include "shell_fixture.h"

namespace {

using OptionsHandshakeTest = CleanStore;

// What one timer step does for each combination of marks.
TEST_F(OptionsHandshakeTest, EachMarkIsActedOnOnlyInItsState) {
  const struct {
    int tag, skinTag;
    bool accepted, showing;
    bool refresh, applySkin, showState;
    int tagAfter, skinTagAfter;
    bool acceptedAfter;
  } cases[] = {
      // confirmed settings: refresh once, only after OK
      {111, 0, true, false, true, false, false, 0, 0, true},
      {111, 0, false, false, false, false, false, 111, 0, false},
      // preview: only while the dialog shows; otherwise the mark waits
      {0, 111, false, true, false, true, false, 0, 0, false},
      {0, 111, false, false, false, false, false, 0, 111, false},
      // revert after leaving without OK (the stored skin differs from the previewed one)
      {0, 222, false, false, false, true, true, 0, 0, false},
      {0, 222, true, false, false, false, false, 0, 222, true},
      // nothing marked
      {0, 0, false, true, false, false, false, 0, 0, false},
  };
  WriteSetting("MainSkinIndex", "2");
  for (const auto& c : cases) {
    TOptionsMarks marks{c.tag, c.skinTag, c.accepted};
    TOptionsState state = DefaultOptions();
    state.SkinIndex = 4;
    const THandshakeStep step = OptionsHandshake(marks, c.showing, state);
    SCOPED_TRACE(testing::Message() << c.tag << "/" << c.skinTag << "/" << c.accepted << "/" << c.showing);
    EXPECT_EQ(step.RefreshList, c.refresh);
    EXPECT_EQ(step.ApplySkin, c.applySkin);
    EXPECT_EQ(step.ShowState, c.showState);
    EXPECT_EQ(marks.Tag, c.tagAfter);
    EXPECT_EQ(marks.SkinTag, c.skinTagAfter);
    EXPECT_EQ(marks.Accepted, c.acceptedAfter);
    EXPECT_EQ(state.SkinIndex, c.showState ? 2 : 4);
  }
}

TEST_F(OptionsHandshakeTest, RevertRereadsTheStoredValuesButNotTheDisplayLists) {
  WriteSetting("URLInClipboard", "0");
  WriteSetting("DownloadsFolder", "/stored/downloads/");
  SetAutoStart(true, "/opt/zelvo/zelvo");
  TOptionsMarks marks{0, TOptionsMarks::kRevert, false};
  TOptionsState state = DefaultOptions();
  state.AutoAddUrl = true;
  state.SavePath = "/edited/";
  state.ConverterPath = "/edited too/";
  state.StatusIndex = 2;
  const THandshakeStep step = OptionsHandshake(marks, false, state);
  EXPECT_FALSE(step.ApplySkin);  // stored skin 0 is the one in use
  EXPECT_FALSE(state.AutoAddUrl);
  EXPECT_EQ(state.SavePath, "/stored/downloads/");
  EXPECT_EQ(state.ConverterPath, DefaultConverterFolder());
  EXPECT_TRUE(state.AutoStartup);
  EXPECT_EQ(state.StatusIndex, 2);  // the next activation's load restores it
}

}  // namespace
