/*
 * Checks that switching autostart on and off writes and removes a desktop entry, and that the
 * entry's command line is escaped properly. The fixture's tests share one entry path under the
 * configuration folder, so each leaves that place usable for the next. The last test goes through
 * SaveSettings, which stores the settings first and then writes the entry.
 */
#include "shell/autostart.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "shell/settings_store.h"
#include "shell_fixture.h"

namespace {

using Autostart = CleanStore;

// Gives an empty string when the entry cannot be opened, so a missing entry fails the text checks
// instead of stopping the test.
QString EntryText() {
  QFile file(AutostartEntryPath());
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Two layers of escaping add up: the backslash put before a dollar sign, quote, backtick or
// backslash is itself doubled. One backslash in the path thus becomes four, and a percent sign
// becomes two.
TEST(DesktopEntryExec, QuotesAndEscapesThePath) {
  const struct {
    const char* path;
    const char* exec;
  } cases[] = {
      {"/usr/bin/zelvo", R"("/usr/bin/zelvo")"},
      {"/home/a b/zelvo", R"("/home/a b/zelvo")"},
      {"/opt/$HOME/zelvo", R"("/opt/\\$HOME/zelvo")"},
      {"/opt/say\"hi\"/zelvo", R"("/opt/say\\"hi\\"/zelvo")"},
      {"/opt/back`tick`/zelvo", R"("/opt/back\\`tick\\`/zelvo")"},
      {"/opt/back\\slash/zelvo", R"("/opt/back\\\\slash/zelvo")"},
      {"/opt/100%/zelvo", R"("/opt/100%%/zelvo")"},
  };
  for (const auto& c : cases) EXPECT_EQ(DesktopEntryExec(c.path), c.exec) << c.path;
}

TEST_F(Autostart, OnWritesTheEntryOffRemovesIt) {
  EXPECT_EQ(AutostartEntryPath(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/Zelvo.desktop");
  EXPECT_FALSE(GetAutoStart());
  SetAutoStart(true, "/opt/old/zelvo");
  EXPECT_TRUE(GetAutoStart());
  SetAutoStart(true, "/opt/new place/zelvo");
  const QString text = EntryText();
  EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
  EXPECT_TRUE(text.contains("\nType=Application\n"));
  EXPECT_TRUE(text.contains("\nName=Zelvo\n"));
  EXPECT_TRUE(text.contains("\nExec=\"/opt/new place/zelvo\"\n"));
  EXPECT_FALSE(text.contains("/opt/old/zelvo"));
  SetAutoStart(false, "/opt/new place/zelvo");
  EXPECT_FALSE(QFileInfo::exists(AutostartEntryPath()));
  EXPECT_FALSE(GetAutoStart());
  SetAutoStart(false, "/opt/new place/zelvo");  // already off: nothing to do, no error
  EXPECT_FALSE(GetAutoStart());
}

TEST_F(Autostart, EntryWithoutProgramIsOff) {
  QDir().mkpath(QFileInfo(AutostartEntryPath()).absolutePath());
  QFile file(AutostartEntryPath());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("[Desktop Entry]\nType=Application\nExec=\n");
  file.close();
  EXPECT_FALSE(GetAutoStart());
}

TEST_F(Autostart, UnwritableEntryRaisesAfterTheSettingsAreWritten) {
  const QString folder = QFileInfo(AutostartEntryPath()).absolutePath();
  QDir(folder).removeRecursively();
  QDir().mkpath(QFileInfo(folder).absolutePath());
  {
    // With a plain file under the folder's name, the entry's folder cannot be made.
    QFile blocker(folder);  // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  TOptionsState state = DefaultOptions();
  state.SkinIndex = 2;
  state.AutoStartup = true;
  EXPECT_THROW(SaveSettings(state, "/opt/zelvo/zelvo"), std::runtime_error);
  EXPECT_EQ(ReadSetting("MainSkinIndex"), "2");
  EXPECT_FALSE(GetAutoStart());
  // The blocker must go, or later tests could not make the folder.
  QFile::remove(folder);
}

}  // namespace
