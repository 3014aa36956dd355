// The player slots: which slot each load uses, Play's refusals, Copy To and the clean-up at exit.
#include "player/player_slots.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <memory>
#include <string>
#include <vector>

#include "common/planted.h"
#include "common/recording_boxes.h"
#include "common/scripted_picker.h"
#include "common/test_server.h"
#include "engine/download_item.h"
#include "player/player_movie.h"

namespace {

// Runs the slot logic against a recording player and scripted dialogs, so the results can be read
// from the recorded calls, the message boxes and the files in a temporary workspace. Two slots,
// the workspace root and its "1/" folder, take turns by PlayerLoadCount: each load raises the
// count, then an even count means "1/" and an odd one the root. The count is 1 after the start, so
// the first load goes to "1/". Copy To reads the slot of the current count, and Cleanup empties
// both.
struct RecordingPlayer : IPlayerComponent {
  void SetMovie(const QString& moviePath) override { calls.push_back("movie " + moviePath.toStdString()); }
  void Play() override { calls.push_back("play"); }
  std::vector<std::string> calls;
};

class PlayerSlotsTest : public ::testing::Test {
 protected:
  // The workspace exists before any slots object is made. Each clip has its own text, so the bytes
  // in a slot tell which clip was staged there.
  void SetUp() override {
    ws = temp.Path() + "/zelvotmp/";
    QDir().mkpath(QString::fromStdString(ws));
    WriteFileBytes(temp.File("a.flv"), "video A");
    WriteFileBytes(temp.File("b.flv"), "video B");
    WriteFileBytes(temp.File("c.flv"), "video C");
  }
  // Each call replaces the previous object and starts the count afresh, while the files in the
  // workspace and the recorded calls stay. A reference from an earlier call dangles afterwards.
  TPlayerSlots& Make() {
    playerSlots = std::make_unique<TPlayerSlots>(QString::fromStdString(ws), boxes, player, dialogs);
    playerSlots->ShowPlayerPage = [this] { ++pageShown; };
    return *playerSlots;
  }
  QString Src(const std::string& name) const { return QString::fromStdString(temp.File(name)); }
  // Gives the entry that RecordingPlayer stores for a slot: "" is the root, and "1/" yields "movie
  // ", the workspace path and "1/player.swf".
  std::string Movie(const std::string& slot) const { return "movie " + ws + slot + "player.swf"; }
  // The person picks this file in the next dialog; "" cancels it.
  void WillPick(const std::string& file) { dialogs.picks = {{QString::fromStdString(file)}}; }

  TempDir temp;
  std::string ws;
  RecordingMessageBoxes boxes;
  RecordingPlayer player;
  ScriptedFilePicker dialogs;
  // Declared after the boxes, player and dialogs it is built with, so it is destroyed before them.
  std::unique_ptr<TPlayerSlots> playerSlots;
  int pageShown = 0;
};

// The player is given the movie but no "play", since there is no video to show yet.
TEST_F(PlayerSlotsTest, StartStagesTheMovieInTheRootSlot) {
  Make().StageAtStart();
  EXPECT_EQ(ReadFileBytes(ws + "player.swf"), PlayerMovieData().toStdString());
  EXPECT_FALSE(FileExists(ws + "1/player.swf"));
  EXPECT_EQ(player.calls, (std::vector<std::string>{Movie("")}));
  EXPECT_EQ(playerSlots->PlayerLoadCount, 1);
}

// The count is 1 here as well, so at the start the left-over file picks the slot, not the count.
TEST_F(PlayerSlotsTest, StartStagesTheMovieInTheSecondSlotWhenAVideoWasLeftBehind) {
  WriteFileBytes(ws + "content.flv", "left behind");
  Make().StageAtStart();
  EXPECT_EQ(ReadFileBytes(ws + "1/player.swf"), PlayerMovieData().toStdString());
  EXPECT_FALSE(FileExists(ws + "player.swf"));
  EXPECT_EQ(player.calls, (std::vector<std::string>{Movie("1/")}));
  EXPECT_EQ(playerSlots->PlayerLoadCount, 1);
}

TEST_F(PlayerSlotsTest, LoadsAlternateBetweenTheSecondAndTheRootSlot) {
  TPlayerSlots& s = Make();
  s.StageAtStart();
  // Drops the entry made by the start, so the lists below hold the loads alone.
  player.calls.clear();

  // The count goes from 1 to 2, which is even: the second slot. The next two loads make it 3 and
  // 4, so root and second slot follow.
  s.LoadVideo(Src("a.flv"));
  EXPECT_EQ(ReadFileBytes(ws + "1/content.flv"), "video A");
  EXPECT_EQ(ReadFileBytes(ws + "1/player.swf"), PlayerMovieData().toStdString());
  EXPECT_EQ(player.calls, (std::vector<std::string>{Movie("1/"), "play"}));

  s.LoadVideo(Src("b.flv"));
  EXPECT_EQ(ReadFileBytes(ws + "content.flv"), "video B");
  EXPECT_EQ(ReadFileBytes(ws + "1/content.flv"), "video A");  // left until the load after next

  s.LoadVideo(Src("c.flv"));
  EXPECT_EQ(ReadFileBytes(ws + "1/content.flv"), "video C");
  EXPECT_EQ(ReadFileBytes(ws + "content.flv"), "video B");
  EXPECT_EQ(player.calls, (std::vector<std::string>{Movie("1/"), "play", Movie(""), "play", Movie("1/"), "play"}));
  EXPECT_EQ(s.PlayerLoadCount, 4);
}

// A load that fails still uses up its turn: the count goes from 1 to 2 with nothing staged, and
// the next load takes 3 and with it the root slot.
TEST_F(PlayerSlotsTest, AMissingFileAdvancesTheCountSilently) {
  TPlayerSlots& s = Make();
  s.StageAtStart();
  player.calls.clear();

  s.LoadVideo(Src("no-such.flv"));
  EXPECT_EQ(s.PlayerLoadCount, 2);
  EXPECT_TRUE(player.calls.empty());
  EXPECT_FALSE(FileExists(ws + "1/content.flv"));
  EXPECT_TRUE(boxes.shown.empty());

  s.LoadVideo(Src("a.flv"));  // the count is odd now: the root slot
  EXPECT_EQ(ReadFileBytes(ws + "content.flv"), "video A");
  EXPECT_EQ(player.calls, (std::vector<std::string>{Movie(""), "play"}));
}

TEST_F(PlayerSlotsTest, CopyToTakesTheSlotOfTheCountAndWritesAnFlvName) {
  TPlayerSlots& s = Make();
  s.StageAtStart();
  s.LoadVideo(Src("a.flv"));  // second slot
  // The loaded file is an FLV, so the chosen .avi ending is exchanged and no file of the chosen
  // name appears.
  WillPick(temp.File("saved.avi"));
  s.btnCopyToClick();
  EXPECT_EQ(ReadFileBytes(temp.File("saved.flv")), "video A");
  EXPECT_FALSE(FileExists(temp.File("saved.avi")));
  ASSERT_EQ(dialogs.saved.size(), 1u);
  EXPECT_EQ(dialogs.saved[0].Filters, "FLV files (*.flv)");
  EXPECT_EQ(dialogs.saved[0].DefaultSuffix, "flv");  // a name typed without one is asked about as .flv
  EXPECT_TRUE(dialogs.saved[0].HiddenFiles);

  s.LoadVideo(Src("b.flv"));  // root slot; an existing file is replaced
  // Without an ending this becomes saved.flv again, the very file the first copy wrote.
  WillPick(temp.File("saved"));
  s.btnCopyToClick();
  EXPECT_EQ(ReadFileBytes(temp.File("saved.flv")), "video B");

  // A name that does not exist moves the count back to the second slot, which still holds A.
  s.LoadVideo(Src("no-such.flv"));
  // The counts so far are 2 for A, 3 for B and 4 for the missing name. 4 is even, so the copy
  // comes from the second slot.
  WillPick(temp.File("older.flv"));
  s.btnCopyToClick();
  EXPECT_EQ(ReadFileBytes(temp.File("older.flv")), "video A");
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(PlayerSlotsTest, CopyToBeforeAnyPlayOrAfterCancelCopiesNothing) {
  TPlayerSlots& s = Make();
  s.StageAtStart();
  // The target exists beforehand, so the test also catches a copy that empties the target before
  // finding that it has no source.
  WriteFileBytes(temp.File("keep.flv"), "mine");
  WillPick(temp.File("keep.flv"));
  s.btnCopyToClick();  // nothing staged yet: the user's file stays as it was
  EXPECT_EQ(ReadFileBytes(temp.File("keep.flv")), "mine");

  s.LoadVideo(Src("a.flv"));
  // A video is staged by now, so the cancelled dialog is the only thing that holds the copy back.
  WillPick("");
  s.btnCopyToClick();
  EXPECT_EQ(ReadFileBytes(temp.File("keep.flv")), "mine");
  EXPECT_TRUE(boxes.shown.empty());
}

// What another user could have left in the slots under the names the player uses.
TEST_F(PlayerSlotsTest, ObjectsPlantedInTheSlotsAreReplacedNeverWrittenThroughOrRead) {
  for (const PlantCase& c : kPlantCases) {
    // A kind of object that cannot be planted on this machine is passed over, not counted as a
    // failure.
    if (!CanPlant(c.plant)) continue;
    for (const char* name : {"1/player.swf", "1/content.flv"}) {
      SCOPED_TRACE(testing::Message() << c.what << " as " << name);
      TempDir other;
      // Lies outside the workspace, so changed bytes here mean that a write went through the
      // planted object.
      const std::string victim = other.File("victim");
      WriteFileBytes(victim, "victim's own bytes");
      QDir().mkpath(QString::fromStdString(ws + "1"));
      const std::string at = ws + name;
      // The round before left a real file under this name, and the plant needs the name free. On
      // the first round there is nothing to remove, so the result is not checked.
      QFile::remove(QString::fromStdString(at));
      // A failed ASSERT inside a helper returns from the helper alone; this wrapper ends the test
      // as well.
      ASSERT_NO_FATAL_FAILURE(PlantAt(c.plant, at, victim));
      // A new object puts the count back to 1, so every round loads into the second slot, where
      // the object was planted.
      TPlayerSlots& s = Make();
      s.StageAtStart();
      s.LoadVideo(Src("a.flv"));  // second slot
      EXPECT_EQ(ReadFileBytes(victim), "victim's own bytes");
      EXPECT_EQ(ReadFileBytes(ws + "1/content.flv"), "video A");
      EXPECT_EQ(ReadFileBytes(ws + "1/player.swf"), PlayerMovieData().toStdString());
      for (const char* staged : {"1/content.flv", "1/player.swf"}) {
        struct stat st {};
        // lstat does not follow links, so a symbolic link still in place shows up as a link and
        // not as the file it points to.
        ASSERT_EQ(lstat((ws + staged).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << staged;
        // A second name for the same file would give a count of 2, so this rules out a hard link
        // shared with the victim.
        EXPECT_EQ(st.st_nlink, 1u) << staged;
      }
    }
  }

  // Copy To reads the slot's video only when it is a regular file of ours.
  for (const PlantCase& c : kPlantCases) {
    if (!CanPlant(c.plant)) continue;
    SCOPED_TRACE(testing::Message() << c.what << " as the video copied out");
    TempDir other;
    const std::string victim = other.File("secret");
    WriteFileBytes(victim, "someone else's secret");
    TPlayerSlots& s = Make();
    s.StageAtStart();
    s.LoadVideo(Src("a.flv"));
    const std::string at = ws + "1/content.flv";
    // The swap happens after the load, so Copy To is the first to meet the planted object.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(at)));
    ASSERT_NO_FATAL_FAILURE(PlantAt(c.plant, at, victim));
    // Known bytes in the target expose both faults at once: the secret copied over them, or the
    // target emptied before the source was checked.
    WriteFileBytes(temp.File("copied.flv"), "mine");
    WillPick(temp.File("copied.flv"));
    s.btnCopyToClick();
    EXPECT_EQ(ReadFileBytes(temp.File("copied.flv")), "mine");
  }
}

// Only a dot inside the last path part starts an extension, and not when it is that part's first
// character: "u.dir/clip" and ".hidden" get one appended, while "a.b.mp4" loses just "mp4". A
// trailing dot counts as an empty extension and is filled in.
TEST(WithFlvExtension, ReplacesOrAppendsTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/home/u/clip.avi", "/home/u/clip.flv"},     {"/home/u/clip", "/home/u/clip.flv"},
      {"/home/u/clip.flv", "/home/u/clip.flv"},     {"/home/u/a.b.mp4", "/home/u/a.b.flv"},
      {"/home/u.dir/clip", "/home/u.dir/clip.flv"}, {"/home/u/.hidden", "/home/u/.hidden.flv"},
      {"/home/u/clip.", "/home/u/clip.flv"},
  };
  for (const auto& [chosen, expected] : cases) EXPECT_EQ(WithFlvExtension(chosen).toStdString(), expected) << chosen;
  EXPECT_EQ(WithExtension("/home/u/clip.flv", "webm"), "/home/u/clip.webm");
  EXPECT_EQ(WithExtension("/home/u/.hidden", "mp4"), "/home/u/.hidden.mp4");
}

// One row of the refusal table: the state of the item and the text the person must see. With
// selected false, a null item is passed and the other fields are not used.
struct Refusal {
  bool selected;
  VideoTypes type;
  bool downloading;
  bool completed;
  const char* message;
};

TEST_F(PlayerSlotsTest, PlayRefusesWhatCannotBePlayed) {
  // The rows also fix which reason wins. A running download is reported for FLV and WMV alike, and
  // a value one past kVideoWEBM is refused for its type although it is completed.
  const Refusal cases[] = {
      {false, kVideoFLV, false, true, "Please select a file!"},
      {true, kVideoFLV, true, false, "Cannot play now - downloading the file!"},
      {true, kVideoWMV, true, false, "Cannot play now - downloading the file!"},
      {true, static_cast<VideoTypes>(kVideoWEBM + 1), false, true,
       "Can play only FLV files! Please find an external player to play the file or convert it to FLV."},
      {true, kVideoMOV, false, false, "Cannot play - first need to download the file!"},
      {true, kVideoFLV, false, false, "Cannot play - first need to download the file!"},
  };
  TPlayerSlots& s = Make();
  for (const Refusal& c : cases) {
    std::shared_ptr<TDownloadItem> item;
    if (c.selected) {
      item = std::make_shared<TDownloadItem>();
      item->VideoType = c.type;
      item->Downloading = c.downloading;
      item->Completed = c.completed;
      // Names a real file in each row with an item, so no refusal can be put down to a missing
      // file.
      item->FileName = temp.File("a.flv");
    }
    boxes.shown.clear();
    s.btnPlayClick(item);
    ASSERT_EQ(boxes.shown.size(), 1u) << c.message;
    EXPECT_EQ(boxes.shown[0].text.toStdString(), c.message);
    EXPECT_EQ(boxes.shown[0].kind, IMessageBoxes::Kind::Information);
    EXPECT_EQ(boxes.shown[0].buttons, IMessageBoxes::Buttons::Ok);
  }
  // StageAtStart is not called here, so 1 is the count of a new object, and the six refusals have
  // not moved it.
  EXPECT_EQ(s.PlayerLoadCount, 1);
  EXPECT_TRUE(player.calls.empty());
  EXPECT_EQ(pageShown, 0);
  EXPECT_FALSE(FileExists(ws + "1/content.flv"));
}

TEST_F(PlayerSlotsTest, PlayOfAFinishedFlvStagesItAndShowsThePage) {
  TPlayerSlots& s = Make();
  s.StageAtStart();
  // VideoType keeps its default, which Play accepts.
  auto item = std::make_shared<TDownloadItem>();
  item->Completed = 1;
  item->FileName = temp.File("b.flv");
  s.btnPlayClick(item);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(ReadFileBytes(ws + "1/content.flv"), "video B");
  EXPECT_EQ(pageShown, 1);
}

// The staged copy is called content.flv whatever the type, so Copy To has to take the extension
// from the loaded file and not from the slot.
TEST_F(PlayerSlotsTest, EveryDownloadedTypePlaysAndCopiesUnderItsOwnExtension) {
  TPlayerSlots& s = Make();
  s.StageAtStart();
  struct Case {
    VideoTypes type;
    const char* file;
    const char* filter;
    const char* copy;
  };
  const Case cases[] = {
      {kVideoMP4, "clip.mp4", "MP4 files (*.mp4)", "kept.mp4"},
      {kVideoWEBM, "clip.webm", "WEBM files (*.webm)", "kept.webm"},
      {kVideoWMV, "clip.wmv", "WMV files (*.wmv)", "kept.wmv"},
      {kVideoFLV, "clip.flv", "FLV files (*.flv)", "kept.flv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteFileBytes(temp.File(c.file), std::string("video ") + c.file);
    auto item = std::make_shared<TDownloadItem>();
    item->VideoType = c.type;
    item->Completed = 1;
    item->FileName = temp.File(c.file);
    boxes.shown.clear();
    s.btnPlayClick(item);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(player.calls.back(), "play");
    // The four loads raise the count to 2, 3, 4 and 5, so the slot changes on each round;
    // CurrentSlot follows it.
    EXPECT_EQ(ReadFileBytes((s.CurrentSlot() + "content.flv").toStdString()), std::string("video ") + c.file);
    // Clears the round before, so the size check below counts this round's dialog alone.
    dialogs.saved.clear();
    WillPick(temp.File("kept.avi"));  // a name with another extension: the video's own wins
    s.btnCopyToClick();
    ASSERT_EQ(dialogs.saved.size(), 1u);
    EXPECT_EQ(dialogs.saved[0].Filters, c.filter);
    // Takes the text after the last dot: "kept.mp4" gives "mp4".
    EXPECT_EQ(dialogs.saved[0].DefaultSuffix, QString(c.copy).section('.', -1));
    EXPECT_EQ(ReadFileBytes(temp.File(c.copy)), std::string("video ") + c.file);
  }
}

TEST_F(PlayerSlotsTest, LoadVideoPlaysThePickedFile) {
  TPlayerSlots& s = Make();
  s.StageAtStart();
  WillPick("");
  s.btnLoadVideoClick();  // Cancel
  // Cancel leaves the count alone, unlike a missing file, so the next pick still goes to the
  // second slot.
  EXPECT_EQ(s.PlayerLoadCount, 1);
  EXPECT_EQ(pageShown, 0);

  WillPick(temp.File("c.flv"));
  s.btnLoadVideoClick();
  EXPECT_EQ(ReadFileBytes(ws + "1/content.flv"), "video C");
  EXPECT_TRUE(dialogs.opened.back().AnyName);  // a typed name need not exist
  EXPECT_EQ(dialogs.opened.back().Filters,
            "FLV files (*.flv);;"
            "Video files (*.flv *.mp4 *.m4v *.webm *.mkv *.mov *.avi *.wmv *.mpg *.mpeg *.3gp *.ts);;"
            "All files (*)");
  EXPECT_EQ(pageShown, 1);

  WillPick(temp.File("typed-but-missing.flv"));
  s.btnLoadVideoClick();
  // The missing name moves the count from 2 to 3, the root slot, but puts no video there.
  EXPECT_EQ(s.PlayerLoadCount, 3);
  EXPECT_FALSE(FileExists(ws + "content.flv"));
}

TEST_F(PlayerSlotsTest, CleanupDeletesBothSlotsAndTheSecondFolder) {
  TPlayerSlots& s = Make();
  s.StageAtStart();
  s.LoadVideo(Src("a.flv"));
  // Two loads are needed to put a movie and a video in both slots before the clean-up.
  s.LoadVideo(Src("b.flv"));
  WriteFileBytes(ws + "cnvrt.exe", "not ours");
  s.Cleanup();
  for (const char* gone : {"player.swf", "content.flv", "1/player.swf", "1/content.flv"})
    EXPECT_FALSE(FileExists(ws + gone)) << gone;
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(ws + "1")));
  // The clean-up goes by its own file names, so another file in the workspace survives.
  EXPECT_TRUE(FileExists(ws + "cnvrt.exe"));
}

// The second folder goes only when it is empty. Its own files are deleted first, and a stray file
// then keeps the folder in place.
TEST_F(PlayerSlotsTest, CleanupLeavesTheSecondFolderWhenSomethingElseIsInIt) {
  TPlayerSlots& s = Make();
  s.StageAtStart();
  s.LoadVideo(Src("a.flv"));
  WriteFileBytes(ws + "1/stray", "x");
  s.Cleanup();
  EXPECT_FALSE(FileExists(ws + "1/content.flv"));
  EXPECT_TRUE(FileExists(ws + "1/stray"));
}

TEST(PlayerMovie, TheStagedMovieReadsBackAsTheStageAndBuffer) {
  TempDir temp;
  const QString path = QString::fromStdString(temp.File("player.swf"));
  ASSERT_TRUE(SavePlayerMovie(path));
  const TPlayerMovie movie = ReadPlayerMovie(path);
  EXPECT_EQ(movie.StageWidth, 381);
  EXPECT_EQ(movie.StageHeight, 341);
  EXPECT_EQ(movie.BufferSeconds, 5);
  // The video is looked for beside the movie under a fixed name. That is why handing the player
  // the movie of the other slot is enough to switch videos.
  EXPECT_EQ(ContentPathOf(path).toStdString(), temp.File("content.flv"));
}

TEST(FormatPlayTime, HoursMinutesSeconds) {
  // Fractions are cut off, not rounded, and negative times show as zero. 3662.5 is one hour, one
  // minute and 2.5 seconds, so "1:01:02"; the hours are not padded.
  const std::pair<double, const char*> cases[] = {
      {0, "0:00:00"}, {59.9, "0:00:59"}, {61, "0:01:01"}, {3662.5, "1:01:02"}, {36000, "10:00:00"}, {-3, "0:00:00"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(FormatPlayTime(seconds).toStdString(), text) << seconds;
}

}  // namespace

TEST(PlayerKeys, EachKeyAndWhatItDoes) {
  // Shift and the keypad flag do not change what a key does, while Alt, Control and Meta turn it
  // into None and leave it to the window.
  const struct {
    int key;
    Qt::KeyboardModifiers modifiers;
    TPlayerKey action;
  } cases[] = {
      {Qt::Key_Space, Qt::NoModifier, TPlayerKey::TogglePlay},
      {Qt::Key_Left, Qt::NoModifier, TPlayerKey::SeekBack},
      {Qt::Key_Right, Qt::NoModifier, TPlayerKey::SeekForward},
      {Qt::Key_Up, Qt::NoModifier, TPlayerKey::VolumeUp},
      {Qt::Key_Down, Qt::NoModifier, TPlayerKey::VolumeDown},
      {Qt::Key_M, Qt::NoModifier, TPlayerKey::ToggleMute},
      {Qt::Key_M, Qt::ShiftModifier, TPlayerKey::ToggleMute},
      {Qt::Key_F, Qt::NoModifier, TPlayerKey::ToggleFullScreen},
      {Qt::Key_Escape, Qt::NoModifier, TPlayerKey::LeaveFullScreen},
      {Qt::Key_Right, Qt::KeypadModifier, TPlayerKey::SeekForward},
      // the window's keys: menus and shortcuts
      {Qt::Key_F, Qt::AltModifier, TPlayerKey::None},
      {Qt::Key_M, Qt::ControlModifier, TPlayerKey::None},
      {Qt::Key_Space, Qt::MetaModifier, TPlayerKey::None},
      {Qt::Key_F11, Qt::NoModifier, TPlayerKey::None},
      {Qt::Key_Return, Qt::NoModifier, TPlayerKey::None},
      {Qt::Key_P, Qt::NoModifier, TPlayerKey::None},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PlayerKeyOf(c.key, c.modifiers), c.action) << c.key << " " << c.modifiers.toInt();
}
