// The libmpv engine without a picture (vo=null): opening the library, loading a slot, duration, seeking,
// the end of the file and a load into the other slot.
#include "player/mpv_player.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <memory>

#include "common/recording_boxes.h"
#include "common/scripted_picker.h"
#include "common/test_server.h"
#include "flv_fixture.h"
#include "player/mpv_library.h"
#include "player/player_slots.h"

namespace {

// An upper limit, not a delay: QTest::qWaitFor processes events while it polls its condition and
// returns as soon as that holds, so only a failing wait takes the full 20 seconds.
constexpr int kWaitMs = 20000;  // generous: a loaded machine must not fail these

// The encoded videos are static and made once for the suite, while gtest builds a new fixture
// object per test, so each test stages its slots in its own temp folder.
class MpvPlayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Must come before the MakeTestFlv calls, since Video() dereferences this pointer.
    videos = new TempDir;
    ASSERT_TRUE(MakeTestFlv(Video("three.flv"), 3));
    ASSERT_TRUE(MakeTestFlv(Video("two.flv"), 2));
  }
  static void TearDownTestSuite() {
    delete videos;
    videos = nullptr;
  }
  static QString Video(const char* name) { return QString::fromStdString(videos->File(name)); }
  QString Dir(const char* sub) const { return QString::fromStdString(temp.File(sub)); }

  static TempDir* videos;
  TempDir temp;
};
TempDir* MpvPlayerTest::videos = nullptr;

using State = TMpvPlayer::State;

TEST(MpvLibrary, OpensTheInstalledLibraryOnceAndNamesWhatIsMissingOtherwise) {
  std::string error;
  const TMpvLibrary* installed = LoadMpvLibrary(kMpvLibraryFile, &error);
  ASSERT_NE(installed, nullptr) << error;
  // Pointer equality shows that a second load hands back the same function table.
  EXPECT_EQ(LoadMpvLibrary(kMpvLibraryFile), installed);
  mpv_handle* handle = installed->create();
  ASSERT_NE(handle, nullptr);
  installed->terminate_destroy(handle);

  struct Case {
    const char* file;
    const char* errorHas;
  };
  // The cases fail at different stages: the first file cannot be opened at all, the second opens
  // but lacks the first function looked up.
  const Case cases[] = {
      {"libmpv-not-installed.so.2", "libmpv-not-installed.so.2"},  // no such library
      {"libc.so.6", "libc.so.6 has no function mpv_create"},       // a library, but not libmpv
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Emptied so that a message left by the previous case cannot satisfy the search below.
    error.clear();
    EXPECT_EQ(LoadMpvLibrary(c.file, &error), nullptr);
    EXPECT_NE(error.find(c.errorHas), std::string::npos) << error;
    TMpvPlayer player(QStringLiteral("null"), nullptr, c.file);
    EXPECT_FALSE(player.IsValid());
    player.Play();  // harmless without the library
    EXPECT_EQ(player.CurrentState(), State::Idle);
  }
}

TEST_F(MpvPlayerTest, PlaysASlotFromASeekToTheEndAndStopsAtTheStart) {
  TMpvPlayer player(QStringLiteral("null"));
  ASSERT_TRUE(player.IsValid());
  int ends = 0;
  QObject::connect(&player, &TMpvPlayer::EndReached, [&] { ++ends; });

  const QString movie = StageSlot(Dir("slot"), Video("three.flv"));
  player.OpenMovie(movie);
  // Opening alone must end in Paused, as Play has not been called yet.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return player.CurrentState() == State::Paused && player.Duration() > 0; }, kWaitMs));
  EXPECT_NEAR(player.Duration(), 3.0, 0.2);
  EXPECT_EQ(player.LoadedPath(), ContentPathOf(movie));

  player.Seek(1.5);
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(player.Position() - 1.5) < 0.1; }, kWaitMs));
  // Seeking must not start playback by itself.
  EXPECT_EQ(player.CurrentState(), State::Paused);

  player.Play();
  ASSERT_TRUE(QTest::qWaitFor([&] { return player.CurrentState() == State::Playing; }, kWaitMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ends == 1; }, kWaitMs));
  // Checked without a wait: the state must already be Stopped once EndReached has been seen. The
  // return to the start may come later, so the position gets its own wait.
  EXPECT_EQ(player.CurrentState(), State::Stopped);
  ASSERT_TRUE(QTest::qWaitFor([&] { return player.Position() < 0.1; }, kWaitMs));

  // From the stopped state, Play starts the video again from its beginning.
  player.Play();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return player.CurrentState() == State::Playing && player.Position() > 0.3; }, kWaitMs));
  // A position past 0.3 shows that playback moves; one below 2.5 shows that it began again near 0
  // and not near the end at 3.0.
  EXPECT_LT(player.Position(), 2.5);
  EXPECT_EQ(ends, 1);
}

TEST_F(MpvPlayerTest, PlayingWritesNothingToTheTerminalUnlessDebugging) {
  // What the process writes to its error output while a player is made and plays (also its sound probing).
  bool played = false;
  // Swaps file descriptor 2 itself, so that direct writes by the C libraries are caught along with
  // stderr. The flush before the swap keeps earlier text out of the capture, and the one after it
  // brings buffered text in. The player's inner scope ends before descriptor 2 is restored, so
  // output from its destruction counts too.
  auto errorOutputWhilePlaying = [&](const char* sub) {
    const std::string capture = temp.File(std::string(sub) + ".err");
    std::fflush(stderr);
    const int saved = dup(2);
    const int file = open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, 2);
    close(file);
    {
      TMpvPlayer player(QStringLiteral("null"));
      player.OpenMovie(StageSlot(Dir(sub), Video("two.flv")));
      player.Play();
      played = QTest::qWaitFor([&] { return player.Position() > 0.5; }, kWaitMs);
    }
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    return ReadFileBytes(capture);
  };
  qunsetenv("ZELVO_DEBUG");
  QuietPlayerLibraries();  // as the program's start does
  EXPECT_EQ(errorOutputWhilePlaying("quiet"), "");
  EXPECT_TRUE(played);
  // Set after QuietPlayerLibraries has run, so the variable must still take effect for a player
  // made later.
  qputenv("ZELVO_DEBUG", "1");
  EXPECT_NE(errorOutputWhilePlaying("debug"), "");  // the same run does have something to say
  qunsetenv("ZELVO_DEBUG");
}

// The page's side of the slots: the engine pointed at each movie the slots write.
struct EngineComponent : IPlayerComponent {
  explicit EngineComponent(TMpvPlayer& p) : player(p) {}
  void SetMovie(const QString& moviePath) override { movie = moviePath; }
  // Play follows OpenMovie with no wait for the load, so the engine has to remember the request
  // until the video is ready.
  void Play() override {
    player.OpenMovie(movie);
    player.Play();
  }
  TMpvPlayer& player;
  QString movie;
};

TEST_F(MpvPlayerTest, ALoadIntoTheOtherSlotReplacesThePlayingVideo) {
  TMpvPlayer player(QStringLiteral("null"));
  ASSERT_TRUE(player.IsValid());
  EngineComponent component(player);
  RecordingMessageBoxes boxes;
  ScriptedFilePicker dialogs;  // never asked
  // Ends in a slash because slot paths are formed by plain concatenation: the first load lands in
  // ws + "1/content.flv", the second in ws + "content.flv".
  const QString ws = Dir("zelvotmp") + "/";
  ASSERT_TRUE(QDir().mkpath(ws));  // the window makes it first
  TPlayerSlots playerSlots(ws, boxes, component, dialogs);
  playerSlots.StageAtStart();

  playerSlots.LoadVideo(Video("three.flv"));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return player.CurrentState() == State::Playing && player.Position() > 0.2; }, kWaitMs));
  EXPECT_EQ(player.LoadedPath(), ws + "1/content.flv");
  EXPECT_NEAR(player.Duration(), 3.0, 0.2);

  playerSlots.LoadVideo(Video("two.flv"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return player.LoadedPath() == ws + "content.flv"; }, kWaitMs));
  // With a tolerance of 0.2, the old video's 3.0 seconds cannot pass for the new 2.0.
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(player.Duration() - 2.0) < 0.2; }, kWaitMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return player.CurrentState() == State::Playing; }, kWaitMs));
}

TEST_F(MpvPlayerTest, ASlotWithoutAVideoLeavesThePlayerIdle) {
  TMpvPlayer player(QStringLiteral("null"));
  ASSERT_TRUE(player.IsValid());
  QDir().mkpath(Dir("empty"));
  const QString movie = Dir("empty") + "/player.swf";
  SavePlayerMovie(movie);
  bool sawLoading = false;
  // Connected before OpenMovie because Loading has to be signalled during that call; the check
  // after it does not wait. Having seen Loading, the test knows that the later Idle follows an
  // attempted load.
  QObject::connect(&player, &TMpvPlayer::StateChanged, [&](State s) { sawLoading |= s == State::Loading; });
  player.OpenMovie(movie);
  EXPECT_TRUE(sawLoading);
  ASSERT_TRUE(QTest::qWaitFor([&] { return player.CurrentState() == State::Idle; }, kWaitMs));
  player.Play();  // nothing to play
  EXPECT_EQ(player.CurrentState(), State::Idle);
}

}  // namespace

int main(int argc, char** argv) {
  // Has to exist before the tests run, since their waits depend on Qt's event processing.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
