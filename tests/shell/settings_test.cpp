/*
 * Checks how the options state travels to and from the settings store. SaveSettings turns fields
 * into text, LoadSettings turns the text back into fields in a fixed order, and a value it can't
 * accept ends the load with a SettingsError while the fields already read keep their new values.
 * The tests share one persistent store through the CleanStore fixture, so stored values carry over
 * between loop passes unless a pass clears or overwrites them. The last test also sends a bad skin
 * through OptionsHandshake and a direct Read, to hold the three ways of reading to the same error
 * text.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <functional>

#include "shell/options_handshake.h"
#include "shell/settings_store.h"
#include "shell_fixture.h"

namespace {

using SettingsStore = CleanStore;

TEST_F(SettingsStore, EmptyStoreGivesTheFirstRunValues) {
  TOptionsState state = DefaultOptions();
  LoadSettings(state);
  EXPECT_EQ(state.StatusIndex, 0);
  EXPECT_EQ(state.SizeIndex, 0);
  EXPECT_EQ(state.GetFromIndex, 0);
  EXPECT_TRUE(state.AutoAddUrl);
  EXPECT_FALSE(state.AutoStartup);
  EXPECT_EQ(state.SkinIndex, 0);
  // With no documents folder configured, the default folders fall under Documents in the home
  // directory. Both end in a slash, unlike the result of GetMyDocumentsDir.
  EXPECT_EQ(state.SavePath, QDir::homePath() + "/Documents/Zelvo Downloads/");
  EXPECT_EQ(state.ConverterPath, QDir::homePath() + "/Documents/Zelvo Converted Video/");
}

TEST_F(SettingsStore, MissingDocumentsFolderIsNamedButNotCreated) {
  // The home directory must start without a Documents folder, or the final check would say nothing
  // about whether the load creates one.
  ASSERT_FALSE(QDir(QDir::homePath() + "/Documents").exists());
  EXPECT_EQ(GetMyDocumentsDir(), QDir::homePath() + "/Documents");
  TOptionsState state = DefaultOptions();
  LoadSettings(state);
  EXPECT_FALSE(QDir(QDir::homePath() + "/Documents").exists());
}

TEST_F(SettingsStore, DocumentsFolderFollowsTheUserDirsFile) {
  const QString dirs = qEnvironmentVariable("XDG_CONFIG_HOME") + "/user-dirs.dirs";
  // Opening a QFile for writing doesn't create parent directories, so the config directory has to
  // exist first.
  QDir().mkpath(qEnvironmentVariable("XDG_CONFIG_HOME"));
  QFile file(dirs);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("XDG_DOCUMENTS_DIR=\"$HOME/Papers/\"\n");
  // Closing flushes the buffered line to disk before GetMyDocumentsDir looks for it.
  file.close();
  // $HOME is expanded and the trailing slash of the entry is dropped, so "$HOME/Papers/" comes
  // back as the home path plus "/Papers".
  EXPECT_EQ(GetMyDocumentsDir(), QDir::homePath() + "/Papers");
  EXPECT_EQ(DefaultDownloadsFolder(), QDir::homePath() + "/Papers/Zelvo Downloads/");
  // If the file stayed, a later test using the same config directory would get Papers instead of
  // Documents.
  QFile::remove(dirs);
}

TEST_F(SettingsStore, SaveWritesAllSevenValuesAsText) {
  TOptionsState state;
  // The seven values set here all differ from the first-run ones (for instance status 2 against 0,
  // clipboard off against on), so the load at the end can't pass by merely leaving defaults in
  // place.
  state.StatusIndex = 2;
  state.SizeIndex = 1;
  state.GetFromIndex = 1;
  state.AutoAddUrl = false;
  state.SavePath = "/data/videos/";
  state.ConverterPath = "/data/converted/";
  state.SkinIndex = 3;
  SaveSettings(state, "/opt/zelvo/zelvo");
  const struct {
    const char* name;
    const char* text;
  } expected[] = {{"StatusAs", "2"},
                  {"SizeAs", "1"},
                  {"GetFrom", "1"},
                  {"URLInClipboard", "0"},
                  {"DownloadsFolder", "/data/videos/"},
                  {"ConverterFolder", "/data/converted/"},
                  {"MainSkinIndex", "3"}};
  for (const auto& e : expected) EXPECT_EQ(ReadSetting(e.name), e.text) << e.name;

  // Unchanged values are written again, and the load gives back what was saved.
  TOptionsState loaded = DefaultOptions();
  LoadSettings(loaded);
  EXPECT_EQ(loaded.StatusIndex, 2);
  EXPECT_EQ(loaded.SizeIndex, 1);
  EXPECT_EQ(loaded.GetFromIndex, 1);
  EXPECT_FALSE(loaded.AutoAddUrl);
  EXPECT_EQ(loaded.SavePath, "/data/videos/");
  EXPECT_EQ(loaded.ConverterPath, "/data/converted/");
  EXPECT_EQ(loaded.SkinIndex, 3);
}

// The stored text is read as a number and compared with zero, so 5 and -2 both turn the option on.
// Text that isn't a number, such as "yes", is an error instead, as the bad-number test shows.
TEST_F(SettingsStore, AnyNonZeroClipboardNumberMeansOn) {
  const struct {
    const char* stored;
    bool on;
  } cases[] = {{"5", true}, {"1", true}, {"0", false}, {"-2", true}};
  for (const auto& c : cases) {
    WriteSetting("URLInClipboard", c.stored);
    TOptionsState state = DefaultOptions();
    // Starts from the opposite of the expected result, so a load that left the field alone would
    // fail.
    state.AutoAddUrl = !c.on;
    LoadSettings(state);
    EXPECT_EQ(state.AutoAddUrl, c.on) << c.stored;
  }
}

// Absent and empty values give the defaults, also over an edit that was never confirmed.
TEST_F(SettingsStore, AbsentOrEmptyValuesGiveTheirDefaults) {
  // An empty number counts as absent and isn't parsed; otherwise it would raise an error as "abc"
  // does.
  WriteSetting("StatusAs", "");
  WriteSetting("DownloadsFolder", "");
  TOptionsState state;
  state.StatusIndex = 2;
  state.SizeIndex = 1;
  state.GetFromIndex = 2;
  state.AutoAddUrl = false;
  state.SavePath = "/cancelled/";
  state.ConverterPath = "/cancelled too/";
  state.SkinIndex = 4;
  LoadSettings(state);
  EXPECT_EQ(state.StatusIndex, 0);
  EXPECT_EQ(state.SizeIndex, 0);
  EXPECT_EQ(state.GetFromIndex, 0);
  EXPECT_TRUE(state.AutoAddUrl);
  EXPECT_EQ(state.SavePath, DefaultDownloadsFolder());
  EXPECT_EQ(state.ConverterPath, DefaultConverterFolder());
  EXPECT_EQ(state.SkinIndex, 0);
}

// A bad value stops the load there: the values before it are loaded, those after it are not.
TEST_F(SettingsStore, BadStoredNumberStopsTheLoadAtThatValue) {
  const struct {
    const char* name;
    const char* text;
  } cases[] = {{"StatusAs", "abc"},    {"SizeAs", "1.5"},      {"GetFrom", "two"},     {"URLInClipboard", "yes"},
               {"MainSkinIndex", "x"}, {"MainSkinIndex", "5"}, {"MainSkinIndex", "-1"}};
  // This is the order in which LoadSettings reads the values, and the checks below depend on it.
  // Moving a setting in the load means moving it here too.
  const QStringList order = {"StatusAs",        "SizeAs",          "GetFrom",      "URLInClipboard",
                             "DownloadsFolder", "ConverterFolder", "MainSkinIndex"};
  for (const auto& c : cases) {
    // Clearing and then storing good, non-default values leaves just one bad entry per pass, so
    // the previous case can't stop the load early.
    CleanStore::Clear();
    WriteSetting("StatusAs", "1");
    WriteSetting("SizeAs", "1");
    WriteSetting("GetFrom", "2");
    WriteSetting("URLInClipboard", "0");
    WriteSetting("DownloadsFolder", "/stored/downloads/");
    WriteSetting("ConverterFolder", "/stored/converted/");
    WriteSetting("MainSkinIndex", "4");
    // Overwrites one of the good values stored above.
    WriteSetting(c.name, c.text);
    TOptionsState state = DefaultOptions();
    EXPECT_THROW(LoadSettings(state), SettingsError) << c.name << "=" << c.text;
    // A field is loaded only if its own position is below the bad one. With GetFrom bad, the index
    // is 2: status (0) and size (1) become 1, while GetFromIndex keeps its default 0 rather than
    // the stored 2.
    const int bad = order.indexOf(c.name);
    EXPECT_EQ(state.StatusIndex, bad > 0 ? 1 : 0) << c.name;
    EXPECT_EQ(state.SizeIndex, bad > 1 ? 1 : 0) << c.name;
    EXPECT_EQ(state.GetFromIndex, bad > 2 ? 2 : 0) << c.name;
    EXPECT_EQ(state.AutoAddUrl, bad > 3 ? false : true) << c.name;
    EXPECT_EQ(state.SavePath, bad > 4 ? "/stored/downloads/" : DefaultDownloadsFolder()) << c.name;
    // The skin is last of the seven, so its stored 4 is never reached in these cases, or is itself
    // replaced by the bad value.
    EXPECT_EQ(state.SkinIndex, 0) << c.name;
  }
}

TEST_F(SettingsStore, ErrorTextNamesTheValueAndTheSetting) {
  WriteSetting("SizeAs", "big");
  TOptionsState state = DefaultOptions();
  try {
    LoadSettings(state);
    FAIL() << "no error";
  } catch (const SettingsError& e) {
    // Only the presence of both parts is checked here; the full wording is pinned for the skin in
    // the last test.
    EXPECT_NE(std::string(e.what()).find("big"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("SizeAs"), std::string::npos);
  }
}

// The values beside the first seven: their defaults when absent (partial files are continued, four
// connections, names from titles), and they round-trip.
TEST_F(SettingsStore, KeepResumeRetryAndSpeedValuesRoundTrip) {
  TOptionsState first = DefaultOptions();
  LoadSettings(first);
  EXPECT_FALSE(first.KeepList);
  EXPECT_TRUE(first.ContinuePartial);
  EXPECT_EQ(first.Retries, 3);
  EXPECT_EQ(first.RateLimitKB, 0);
  EXPECT_TRUE(first.NameFromTitle);
  EXPECT_EQ(first.Connections, 4);

  TOptionsState state = DefaultOptions();
  state.NameFromTitle = false;
  state.KeepList = true;
  state.ContinuePartial = false;
  // Zero retries is a real choice and must survive the round trip, not be taken for an absent
  // value, which would give 3.
  state.Retries = 0;
  state.RateLimitKB = 2048;
  // The highest accepted count: 16 loads, while 17 is refused in the next test.
  state.Connections = 16;
  SaveSettings(state, "/opt/zelvo/zelvo");
  const struct {
    const char* name;
    const char* text;
  } expected[] = {{"KeepDownloadList", "1"}, {"ContinueDownloads", "0"}, {"RetryCount", "0"},
                  {"RateLimitKB", "2048"},   {"NameFromTitle", "0"},     {"Connections", "16"}};
  for (const auto& e : expected) EXPECT_EQ(ReadSetting(e.name), e.text) << e.name;

  TOptionsState loaded = DefaultOptions();
  LoadSettings(loaded);
  EXPECT_TRUE(loaded.KeepList);
  EXPECT_FALSE(loaded.ContinuePartial);
  EXPECT_EQ(loaded.Retries, 0);
  EXPECT_EQ(loaded.RateLimitKB, 2048);
  EXPECT_FALSE(loaded.NameFromTitle);
  EXPECT_EQ(loaded.Connections, 16);
}

TEST_F(SettingsStore, BadRetryOrSpeedValueStopsTheLoadWithTheSettingNamed) {
  const struct {
    const char* name;
    const char* text;
  } cases[] = {{"KeepDownloadList", "on"}, {"RetryCount", "-1"},  {"RetryCount", "11"},  {"RetryCount", "x"},
               {"RateLimitKB", "-5"},      {"RateLimitKB", "2M"}, {"Connections", "17"}, {"Connections", "four"}};
  for (const auto& c : cases) {
    CleanStore::Clear();
    // A good skin other than the default 0 serves as a marker for how far the load got.
    WriteSetting("MainSkinIndex", "2");
    WriteSetting(c.name, c.text);
    TOptionsState state = DefaultOptions();
    try {
      LoadSettings(state);
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << c.name << "=" << c.text << " loaded";
    } catch (const SettingsError& e) {
      EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
    }
    // Seeing 2 here shows that these further settings are read after the skin, so a bad one among
    // them doesn't cost the user the first seven.
    EXPECT_EQ(state.SkinIndex, 2) << "the seven before it are loaded";
  }
}

}  // namespace

namespace {

// The skin is read one way wherever it is read: the load and the revert after Cancel fail alike.
TEST_F(SettingsStore, ABadStoredSkinIsOneErrorWhereverItIsRead) {
  // Parsing comes before the range check: "-1" is a valid whole number and fails on range, while
  // "wood" fails on parsing.
  const struct {
    const char* stored;
    const char* error;
  } cases[] = {{"7", "Skin index 7 is out of range (setting \"MainSkinIndex\")"},
               {"-1", "Skin index -1 is out of range (setting \"MainSkinIndex\")"},
               {"wood", "'wood' is not a valid whole number (setting \"MainSkinIndex\")"}};
  for (const auto& c : cases) {
    WriteSetting("MainSkinIndex", c.stored);
    // Turns the outcome into text, so a read that wrongly succeeds shows up as "no error" in the
    // comparison.
    const auto errorOf = [](const std::function<void()>& read) {
      try {
        read();
      } catch (const SettingsError& e) {
        return std::string(e.what());
      }
      return std::string("no error");
    };
    TOptionsState state = DefaultOptions();
    EXPECT_EQ(errorOf([&] { LoadSettings(state); }), c.error);
    // A revert mark, not accepted and with the dialog closed, is the state in which the handshake
    // rereads the stored settings. Marks are built anew for each case because the handshake
    // changes them.
    TOptionsMarks marks{0, TOptionsMarks::kRevert, false};
    EXPECT_EQ(errorOf([&] { OptionsHandshake(marks, false, state); }), c.error);
    EXPECT_EQ(errorOf([] { Read(Setting::MainSkinIndex); }), c.error);
  }
  // Spaces around the number are ignored, and 4 is the highest valid skin, since 5 is rejected
  // above.
  WriteSetting("MainSkinIndex", " 4 ");
  EXPECT_EQ(Read(Setting::MainSkinIndex), 4);
}

}  // namespace
