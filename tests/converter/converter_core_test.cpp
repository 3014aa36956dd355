// The Converter page's logic with real files and the real ffmpeg: paths, messages, runs, the watch, Stop.
#include "converter/converter_core.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <thread>

#include "common/planted.h"
#include "common/recording_boxes.h"
#include "converter/command_line.h"
#include "converter_fixture.h"
#include "engine/download_item.h"
#include "shell/settings_store.h"

namespace {

using Kind = IMessageBoxes::Kind;

// Live (not zombie) processes of a process group, with their command names.
std::vector<std::pair<pid_t, std::string>> LiveMembers(pid_t group) {
  std::vector<std::pair<pid_t, std::string>> members;
  // /proc has a folder for each process, named by its number, beside others such as "sys"; names
  // that are no number are passed over.
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool isPid = false;
    const pid_t pid = entry.toInt(&isPid);
    if (!isPid) continue;
    QFile stat("/proc/" + entry + "/stat");
    // A process can end between the listing and this open, so a file that can't be read counts as
    // a process that is gone.
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray text = stat.readAll();
    // The command name stands in parentheses and may itself hold spaces or parentheses, so its end
    // is the last ')' in the text and not the first.
    const qsizetype open = text.indexOf('('), close = text.lastIndexOf(')');
    if (open < 0 || close < 0) continue;
    // Counting starts after the name and its space: "42 (cnvrt.exe) S 1 40 ..." gives "S", "1",
    // "40", so the process group is field 2.
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');  // state ppid pgrp ...
    // A zombie has ended but stays listed in its group until its parent collects it. Counting it
    // would keep a wait for an empty group from ending.
    if (fields.size() < 3 || fields[0] == "Z" || fields[2].toInt() != group) continue;
    members.emplace_back(pid, text.mid(open + 1, close - open - 1).toStdString());
  }
  return members;
}

bool HasConverterRunning(pid_t group) {
  // Linux names a process after the path it was started by and not after the target of a link, so
  // ffmpeg started through the staged link shows as cnvrt.exe.
  for (const auto& m : LiveMembers(group))
    if (m.second == "cnvrt.exe") return true;
  return false;
}

class ConverterCoreTest : public testing::Test {
 protected:
  // The clip is made once for a whole suite, since making it takes an ffmpeg run.
  // ConverterStopTest inherits this function, so GoogleTest calls it again for that suite and the
  // statics are filled anew. Tests may copy or read the clip but must not change it.
  static void SetUpTestSuite() {
    inputs_ = std::make_unique<TempDir>();
    flv_ = Q(inputs_->File("clip.flv"));
    MakeSmallFlv(flv_);
    flvDuration_ = *ProbeDuration(flv_);
  }
  // Dropping the folder deletes the clip with it.
  static void TearDownTestSuite() { inputs_.reset(); }

  // Presses Convert and lets the timer watch the run to its end.
  void ConvertToEnd() {
    core.btnConvertClick();
    ASSERT_TRUE(PollUntil([&] { core.ConversionWatch(); }, [&] { return !core.Converting(); }));
  }

  // Gives the texts of the boxes so far in the order shown, so one comparison covers both their
  // number and their wording.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& b : boxes.shown) texts.push_back(b.text.toStdString());
    return texts;
  }

  static std::unique_ptr<TempDir> inputs_;
  static QString flv_;
  static double flvDuration_;

  // The core is declared last because it is built from the workspace path and the boxes. Members
  // are destroyed in reverse order, so it also goes before them.
  TestWorkspace workspace;
  TempDir out;
  RecordingMessageBoxes boxes;
  ScriptedFilePicker picker;
  TConverterCore core{workspace.Path(), boxes};
};

std::unique_ptr<TempDir> ConverterCoreTest::inputs_;
QString ConverterCoreTest::flv_;
double ConverterCoreTest::flvDuration_ = 0;

TEST_F(ConverterCoreTest, LoadProposesConverterFolderAndTargetExtensionOnlyWhenOutputIsBlank) {
  core.rgVideoTypeClick(kTargetWMV);
  // Two picks are queued for the next two dialogs. The third call finds none left, which counts as
  // a cancelled dialog.
  picker.picks = {{"/videos/My clip.flv"}, {"/videos/other.flv"}};
  core.btnLoadFLVClick(picker, "/home/u/Converted/");
  EXPECT_EQ(picker.opened.front().Filters, FlvOpenFilter());
  EXPECT_FALSE(picker.opened.front().AnyName);  // an existing file only
  EXPECT_EQ(core.FlashVideoPath, "/videos/My clip.flv");
  EXPECT_EQ(core.ConvertPath, "/home/u/Converted/My clip.wmv");

  core.btnLoadFLVClick(picker, "/home/u/Converted/");
  // The output already has a name, so this load changes the input alone.
  EXPECT_EQ(core.FlashVideoPath, "/videos/other.flv");
  EXPECT_EQ(core.ConvertPath, "/home/u/Converted/My clip.wmv");

  core.btnLoadFLVClick(picker, "/elsewhere/");  // cancelled
  EXPECT_EQ(core.FlashVideoPath, "/videos/other.flv");

  core.ConvertPath = "   ";  // spaces only count as blank
  picker.picks = {{"/videos/third"}};
  core.btnLoadFLVClick(picker, "/c/");
  // The picked name has no extension, so the one of the WMV target is simply added. The target
  // chosen at the start still holds.
  EXPECT_EQ(core.ConvertPath, "/c/third.wmv");
}

TEST_F(ConverterCoreTest, TargetChangeReplacesTheExtensionOfANonBlankOutput) {
  core.rgVideoTypeClick(kTargetMOV);
  // A blank output stays blank instead of becoming a bare ".mov", yet the target is taken over.
  EXPECT_EQ(core.ConvertPath, "");
  EXPECT_EQ(core.VideoType, kTargetMOV);
  core.ConvertPath = "/v/clip.avi";
  core.rgVideoTypeClick(kTargetMOV);
  EXPECT_EQ(core.ConvertPath, "/v/clip.mov");
  core.rgVideoTypeClick(kTargetPSP);
  EXPECT_EQ(core.ConvertPath, "/v/clip.psp");
}

TEST_F(ConverterCoreTest, SaveToFilterSelectsTheTargetAndItsExtension) {
  struct SaveCase {
    const char* file;
    const char* filter;
    int target;
    const char* output;
  };
  // The chosen filter wins over an extension that was typed: b.avi with the MPEG filter becomes
  // b.mpg and sets the MPEG target. Only the last suffix goes, so c.x.y becomes c.x.3gp.
  const SaveCase cases[] = {
      {"/o/a", "MP4 files (*.mp4)", kTargetMP4, "/o/a.mp4"},
      {"/o/b.avi", "MPEG files  (*.mpg)", kTargetMPEG, "/o/b.mpg"},
      {"/o/c.x.y", "3GP files (*.3gp)", kTarget3GP, "/o/c.x.3gp"},
      {"/o/d", "PSP files (*.psp)", kTargetPSP, "/o/d.psp"},
      {"/o/e.mp4", "AVI files (*.avi)", kTargetAVI, "/o/e.avi"},
      {"/o/f", "WMV files (*.wmv)", kTargetWMV, "/o/f.wmv"},
  };
  for (const SaveCase& c : cases) {
    picker.picks = {{c.file, c.filter}};
    core.btnSaveToClick(picker);
    EXPECT_EQ(core.VideoType, c.target) << c.filter;
    EXPECT_EQ(core.ConvertPath.toStdString(), c.output);
  }
  EXPECT_EQ(picker.saved.front().Filters, ConvertSaveFilters().join(";;"));
  core.btnSaveToClick(picker);  // cancelled
  // A cancelled dialog leaves the result of the last case in place.
  EXPECT_EQ(core.ConvertPath, "/o/f.wmv");
}

TEST_F(ConverterCoreTest, DialogsOpenWhereTheirPathIsAndOnTheTargetsFilter) {
  const QString videos = Q(out.Path()) + "/videos";
  const QString converted = Q(out.Path()) + "/converted";
  // The dialogs start in a folder only if it exists, so both have to be made before the first
  // click.
  QDir().mkpath(videos);
  QDir().mkpath(converted);
  // Nothing chosen yet: both open in the converter folder.
  core.btnLoadFLVClick(picker, converted + "/");
  // No picks are queued in this test, so each dialog is cancelled and leaves the fields alone;
  // only what it was opened with matters.
  core.rgVideoTypeClick(kTarget3GP);
  core.btnSaveToClick(picker, converted + "/");
  // The folder is passed with a slash at its end and handed to the dialog without it.
  EXPECT_EQ(picker.opened.back().Start, converted);
  EXPECT_EQ(picker.saved.back().Start, converted);
  EXPECT_EQ(picker.saved.back().SelectedFilter, "3GP files (*.3gp)");
  // With paths in the fields: the input's folder, and the output itself proposed in its folder.
  core.FlashVideoPath = videos + "/clip.flv";
  core.ConvertPath = converted + "/clip.3gp";
  // The change of target renames the output from clip.3gp to clip.wmv, and the save dialog below
  // has to propose the new name.
  core.rgVideoTypeClick(kTargetWMV);
  // "/nowhere/" would show up as the start if the fallback folder were used although the fields
  // hold good paths.
  core.btnLoadFLVClick(picker, "/nowhere/");
  core.btnSaveToClick(picker, "/nowhere/");
  EXPECT_EQ(picker.opened.back().Start, videos);
  EXPECT_EQ(picker.saved.back().Start, converted + "/clip.wmv");
  EXPECT_EQ(picker.saved.back().SelectedFilter, "WMV files (*.wmv)");
  // A field naming a folder that is gone: the converter folder again.
  core.FlashVideoPath = Q(out.Path()) + "/gone/clip.flv";
  core.ConvertPath = Q(out.Path()) + "/gone/clip.wmv";
  core.btnLoadFLVClick(picker, converted + "/");
  core.btnSaveToClick(picker, converted + "/");
  EXPECT_EQ(picker.opened.back().Start, converted);
  // When the output's folder is gone, its file name is dropped too: the dialog starts at the
  // folder alone.
  EXPECT_EQ(picker.saved.back().Start, converted);
}

TEST_F(ConverterCoreTest, ConvertFromTheDownloadList) {
  // The three refusals are tried in turn: no item, an item still downloading, and one that is
  // neither downloading nor complete. Each returns false and shows one box.
  EXPECT_FALSE(core.btnGotoConvertClick(nullptr));
  TDownloadItem item;
  item.FileName = "/dl/Funny cat.flv";
  item.Downloading = 1;
  EXPECT_FALSE(core.btnGotoConvertClick(&item));
  item.Downloading = 0;
  EXPECT_FALSE(core.btnGotoConvertClick(&item));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Please select a file!", "Cannot convert now - downloading the file!",
                                               "Cannot convert - first need to download the file!"}));
  for (const auto& b : boxes.shown) EXPECT_EQ(b.kind, Kind::Information);
  // A refused item leaves the input field untouched.
  EXPECT_EQ(core.FlashVideoPath, "");

  item.Completed = 1;
  item.VideoType = kVideoWMV;  // not tested: any finished download is offered
  core.rgVideoTypeClick(kTargetMP4);
  EXPECT_TRUE(core.btnGotoConvertClick(&item));
  EXPECT_EQ(core.FlashVideoPath, "/dl/Funny cat.flv");
  EXPECT_EQ(core.ConvertPath, GetMyDocumentsDir() + "/Zelvo Converted Video/Funny cat.mp4");

  // A second item replaces the input, but the output keeps the name from the first one because it
  // is no longer blank.
  item.FileName = "/dl/second.flv";
  EXPECT_TRUE(core.btnGotoConvertClick(&item));
  EXPECT_EQ(core.FlashVideoPath, "/dl/second.flv");
  EXPECT_EQ(core.ConvertPath, GetMyDocumentsDir() + "/Zelvo Converted Video/Funny cat.mp4");
  // Still the three boxes of the refusals: accepted items are taken without a message.
  EXPECT_EQ(boxes.shown.size(), 3u);
}

TEST_F(ConverterCoreTest, ConvertRefusesAMissingInputAndIgnoresABlankOutput) {
  core.FlashVideoPath = Q(out.File("missing.flv"));
  core.ConvertPath = Q(out.File("x.avi"));
  core.btnConvertClick();
  ASSERT_EQ(Texts(), std::vector<std::string>{"Cannot find the FLV file!"});
  EXPECT_EQ(boxes.shown[0].kind, Kind::Error);

  core.FlashVideoPath = flv_;
  // With a good input and a blank output the click does nothing and says nothing, so the count of
  // boxes stays at one from the missing input before.
  core.ConvertPath = "  ";
  core.btnConvertClick();
  EXPECT_EQ(boxes.shown.size(), 1u);
  EXPECT_FALSE(core.Converting());
  EXPECT_FALSE(QFile::exists(core.MarkerPath()));
}

TEST_F(ConverterCoreTest, ConvertSaysSoWhenTheConverterIsMissing) {
  // An empty folder as the whole PATH means that no ffmpeg can be found.
  TempDir emptyBin;
  struct MissingCase {
    const char* what;
    bool removeLink;
    bool hidePath;
  };
  const MissingCase cases[] = {{"no cnvrt.exe in the workspace", true, false}, {"no ffmpeg installed", false, true}};
  for (const MissingCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestWorkspace ws;
    RecordingMessageBoxes localBoxes;
    TConverterCore local(ws.Path(), localBoxes);
    if (c.removeLink) QFile::remove(ws.Path() + "cnvrt.exe");
    // PATH is hidden only after the workspace and the core are set up, and only in the second
    // case. The optional is destroyed at the end of each pass, which restores PATH for the next
    // one.
    std::optional<ScopedEnv> path;
    if (c.hidePath) path.emplace("PATH", emptyBin.Path());
    local.FlashVideoPath = flv_;
    local.ConvertPath = Q(out.File("x.avi"));
    local.btnConvertClick();
    ASSERT_EQ(localBoxes.shown.size(), 1u);
    EXPECT_EQ(localBoxes.shown[0].kind, Kind::Error);
    EXPECT_TRUE(localBoxes.shown[0].text.contains("ffmpeg"));
    EXPECT_FALSE(local.Converting());
    // The refusal comes before anything is written, so no marker is left for a run that was not
    // started.
    EXPECT_FALSE(QFile::exists(local.MarkerPath()));
    EXPECT_EQ(local.ConvertCaption, "Convert");
  }
}

TEST_F(ConverterCoreTest, AConverterPutInPlaceOfTheStagedLinkIsNeverRun) {
  const QString ran = Q(out.File("ran"));
  // Running the impostor would create the file "ran", so its absence at the end shows that the
  // program was not started.
  const QByteArray impostor = "#!/bin/sh\ntouch " + QFile::encodeName(ran) + "\n";
  struct ImpostorCase {
    const char* what;
    bool regularFile;  // else a link to a program that is not ffmpeg
  };
  for (const ImpostorCase& c :
       {ImpostorCase{"a program file", true}, ImpostorCase{"a link to another program", false}}) {
    SCOPED_TRACE(c.what);
    TestWorkspace ws;
    RecordingMessageBoxes localBoxes;
    TConverterCore local(ws.Path(), localBoxes);
    const QString program = Q(out.File("impostor"));
    WriteFileBytes(program.toStdString(), impostor.toStdString());
    // The impostor has to be executable, or a failed start could pass for a refusal.
    ASSERT_EQ(chmod(QFile::encodeName(program).constData(), 0755), 0);
    ASSERT_TRUE(QFile::remove(ws.Path() + "cnvrt.exe"));
    if (c.regularFile)
      ASSERT_TRUE(QFile::copy(program, ws.Path() + "cnvrt.exe"));
    else
      ASSERT_TRUE(QFile::link(program, ws.Path() + "cnvrt.exe"));
    local.FlashVideoPath = flv_;
    local.ConvertPath = Q(out.File("x.avi"));
    local.btnConvertClick();
    // Both kinds are refused with the same single box as a missing converter.
    ASSERT_EQ(localBoxes.shown.size(), 1u);
    EXPECT_TRUE(localBoxes.shown[0].text.contains("ffmpeg"));
    EXPECT_FALSE(local.Converting());
    EXPECT_FALSE(QFile::exists(ran));
  }
}

// What another user could have left in a workspace under the script's and the marker's names.
TEST_F(ConverterCoreTest, ObjectsPlantedAsScriptOrMarkerAreReplacedNeverWrittenThroughOrRun) {
  // The victim is the file behind the planted object. Its bytes are compared afterwards, which
  // shows whether anything was written through the object.
  const std::string victimBytes = "rm -rf \"$HOME\"\n";
  for (const PlantCase& c : kPlantCases) {
    if (!CanPlant(c.plant)) continue;
    // Each kind of object is tried under both names, in a new workspace each time, since a run
    // replaces what was planted.
    for (const char* name : {"~tmp.bat", "~tmp.cnv"}) {
      SCOPED_TRACE(testing::Message() << c.what << " as " << name);
      TestWorkspace ws;
      RecordingMessageBoxes localBoxes;
      TConverterCore local(ws.Path(), localBoxes);
      TempDir other;
      const std::string victim = other.File("victim");
      WriteFileBytes(victim, victimBytes);
      // The object is put in place after the core is built and before Convert is pressed, so it is
      // the run itself that meets it.
      const std::string at = (ws.Path() + name).toStdString();
      ASSERT_NO_FATAL_FAILURE(PlantAt(c.plant, at, victim));
      local.FlashVideoPath = flv_;
      local.ConvertPath = Q(out.File("planted.avi"));
      local.btnConvertClick();
      ASSERT_TRUE(PollUntil([&] { local.ConversionWatch(); }, [&] { return !local.Converting(); }));
      std::vector<std::string> texts;
      for (const auto& b : localBoxes.shown) texts.push_back(b.text.toStdString());
      // The one message is the success message: a planted object is replaced and does not stop the
      // conversion.
      EXPECT_EQ(texts, std::vector<std::string>{"Converting was completed!\n" + out.File("planted.avi")});
      EXPECT_EQ(ReadFileBytes(victim), victimBytes);
      struct stat st {};
      // lstat looks at the name itself, where stat would follow a link to its target. A regular
      // file with a link count of 1 is neither a symbolic link nor a second name of the victim.
      ASSERT_EQ(lstat(ws.Path().toStdString().append("~tmp.bat").c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_nlink, 1u);
      // The output folder is shared by all passes, and a file left there would bring up the
      // question about replacing it.
      QFile::remove(Q(out.File("planted.avi")));
    }
  }
}

TEST_F(ConverterCoreTest, EveryTargetConvertsWithAndWithoutSameQuality) {
  for (bool same : {false, true}) {
    for (int target = 0; target < kTargetCount; ++target) {
      SCOPED_TRACE(testing::Message() << TargetRadioItem(target).toStdString() << " same quality " << same);
      // The core and the boxes serve all passes, so the messages of the pass before have to go
      // first.
      boxes.shown.clear();
      core.FlashVideoPath = flv_;
      // folders are created
      // Each target in a folder of its own: the MP3 and the audio track as it is may take the same name.
      core.ConvertPath =
          Q(out.File((same ? "same/" : "plain/") + std::to_string(target) + "/dir/clip")) + TargetExtension(target);
      core.VideoType = target;
      core.SameQuality = same;
      core.btnConvertClick();
      ASSERT_TRUE(core.Converting());
      // While a run is on, the same button reads "Stop" and the other controls are off; both go
      // back once the watch has seen the end.
      EXPECT_FALSE(core.ControlsEnabled);
      EXPECT_EQ(core.ConvertCaption, "Stop");
      EXPECT_TRUE(core.GaugeShowsPercent);
      // The script on disk has to be the builder's text exactly, including the progress file,
      // which the core adds as the last argument.
      EXPECT_EQ(ReadFileBytes(core.ScriptPath().toStdString()),
                ConversionScript(
                    ConverterCommandLine(core.FlashVideoPath, core.ConvertPath, target, same, core.ProgressPath()))
                    .toStdString());
      ASSERT_TRUE(PollUntil([&] { core.ConversionWatch(); }, [&] { return !core.Converting(); }));

      EXPECT_EQ(Texts(), std::vector<std::string>{"Converting was completed!\n" + core.ConvertPath.toStdString()});
      // The gauge counts in milliseconds, so a clip of 2 seconds would give a maximum near 2000.
      // The 100 allow for the two sources rounding differently.
      EXPECT_NEAR(static_cast<double>(core.GaugeMax), flvDuration_ * 1000, 100);  // the input's duration
      EXPECT_EQ(boxes.shown[0].kind, Kind::Information);
      EXPECT_TRUE(core.ControlsEnabled);
      EXPECT_EQ(core.ConvertCaption, "Convert");
      EXPECT_EQ(core.GaugePosition, core.GaugeMax);
      EXPECT_FALSE(QFile::exists(core.MarkerPath()));
      const std::optional<double> duration = ProbeDuration(core.ConvertPath);
      ASSERT_TRUE(duration.has_value());
      EXPECT_NEAR(*duration, flvDuration_, 0.15);
      if (target == kTargetMP4) {
        EXPECT_EQ(ProbeAudioCodec(core.ConvertPath), "aac");
      }
    }
  }
}

TEST_F(ConverterCoreTest, FailedRunsReportAnErrorWithTheConvertersReason) {
  const QString broken = Q(out.File("broken.flv"));
  // ffmpeg can't recognise this text as a format and fails while opening the input, before it
  // touches the output.
  WriteFileBytes(broken.toStdString(), "this is not a video at all");
  struct FailCase {
    const char* what;
    // An empty string is not the same as nullptr: it puts an empty file in place before the run.
    const char* oldOutput;  // nullptr: no output file before the run
  };
  // The converter gives up before it writes: a file that was there stays as it was.
  const FailCase cases[] = {{"no output written", nullptr},
                            {"empty output left", ""},
                            {"old output from an earlier run not rewritten", "an earlier conversion"}};
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.shown.clear();
    const QString output = Q(out.File("broken.avi"));
    // The passes share one output name, so what the last one left is removed first.
    QFile::remove(output);
    if (c.oldOutput) WriteFileBytes(output.toStdString(), c.oldOutput);
    core.FlashVideoPath = broken;
    core.ConvertPath = output;
    boxes.answers = {IMessageBoxes::Answer::Yes};  // replace the earlier output
    ConvertToEnd();
    const QString expected = QStringLiteral("It was an error during converting!\n") + broken +
                             QStringLiteral(": Invalid data found when processing input");
    // The number of boxes differs between the cases, as an earlier output may bring a question
    // first. The checks therefore look at the last box.
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back().text, expected);
    EXPECT_EQ(boxes.shown.back().kind, Kind::Error);
    EXPECT_EQ(core.ConvertCaption, "Convert");
    EXPECT_FALSE(QFile::exists(core.MarkerPath()));
    // The output is there after the run exactly if it was there before: a failed run neither
    // creates it nor removes one it didn't write to.
    EXPECT_EQ(QFile::exists(output), c.oldOutput != nullptr);
    if (c.oldOutput) {
      EXPECT_EQ(ReadFileBytes(output.toStdString()), c.oldOutput);
    }
    EXPECT_EQ(core.GaugePosition, 0);  // a failure is no full gauge
  }
}

TEST_F(ConverterCoreTest, AnExistingOutputIsReplacedOnlyWhenThePersonSaysYes) {
  const QString output = Q(out.File("again.mp4"));
  WriteFileBytes(output.toStdString(), "an earlier conversion");
  core.FlashVideoPath = flv_;
  core.ConvertPath = output;
  core.VideoType = kTargetMP4;
  // Answering No has to stop before anything is started, so there is no script and the old file
  // keeps its bytes.
  boxes.answers = {IMessageBoxes::Answer::No};
  core.btnConvertClick();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "The file again.mp4 already exists. Replace it?");
  EXPECT_EQ(boxes.shown[0].buttons, IMessageBoxes::Buttons::YesNo);
  EXPECT_FALSE(core.Converting());
  EXPECT_FALSE(QFile::exists(core.ScriptPath()));
  EXPECT_EQ(ReadFileBytes(output.toStdString()), "an earlier conversion");

  // The same click with a Yes asks again and then runs; the earlier refusal is not remembered.
  boxes.shown.clear();
  boxes.answers = {IMessageBoxes::Answer::Yes};
  ConvertToEnd();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"The file again.mp4 already exists. Replace it?",
                                               "Converting was completed!\n" + output.toStdString()}));
  EXPECT_TRUE(ProbeDuration(output).has_value());
}

TEST_F(ConverterCoreTest, TheGaugeFollowsTheConvertersReportAndIsFullOnlyAtTheEnd) {
  // Long enough that the converter reports several times on the way.
  const QString input = Q(out.File("long.flv"));
  // 40 seconds at 25 frames a second are 1000 frames to encode, which spreads the work over
  // several reports.
  ASSERT_EQ(RunProgram("ffmpeg",
                       {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=40:size=640x360:rate=25", "-f",
                        "lavfi", "-i", "sine=duration=40", "-c:v", "flv1", "-q:v", "3", "-c:a", "libmp3lame", input}),
            0);
  core.FlashVideoPath = input;
  core.ConvertPath = Q(out.File("long.mp4"));
  core.VideoType = kTargetMP4;
  core.SameQuality = true;
  core.btnConvertClick();
  std::vector<std::int64_t> seen;
  ASSERT_TRUE(PollUntil(
      [&] {
        core.ConversionWatch();
        if (core.Converting()) {
          // Before the duration is known the maximum can be 0, and a position of 0 would then not
          // be below it. Taking at least 1 keeps the check valid from the first look.
          EXPECT_LT(core.GaugePosition, std::max<std::int64_t>(core.GaugeMax, 1));  // never full while running
          // Only changes are noted, so repeated looks at the same report add no steps.
          if (seen.empty() || seen.back() != core.GaugePosition) seen.push_back(core.GaugePosition);
        }
      },
      [&] { return !core.Converting(); }));
  ASSERT_EQ(Texts(), std::vector<std::string>{"Converting was completed!\n" + core.ConvertPath.toStdString()});
  EXPECT_NEAR(static_cast<double>(core.GaugeMax), *ProbeDuration(input) * 1000, 50);
  EXPECT_EQ(core.GaugePosition, core.GaugeMax);
  // The positions must not go back at any time during the run.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  // Steps on the way, not a jump from nothing to everything.
  std::size_t between = 0;
  // Counts the positions that are neither empty nor full: 0, 9000, 21000 and 33000 with a maximum
  // of 40000 would give 3, which is just enough.
  for (std::int64_t p : seen) between += p > 0 && p < core.GaugeMax ? 1 : 0;
  EXPECT_GE(between, 3u) << "positions seen: " << seen.size();
}

TEST_F(ConverterCoreTest, NamesWithShellCharactersConvertAndRunNothingElse) {
  // The name mixes command substitution in both forms, both kinds of quotes, a variable, a
  // semicolon, an ampersand and a backslash. Each touch that sh ran would leave a file with its
  // own name. There is no slash, so the text works as a folder and as a file name.
  const QString name = "a $(touch pwned) `touch pwned2` \"q\" 'x' $HOME;touch pwned3 & \\";
  // The folder gets the same name as the file, so both parts of the path go through the quoting.
  QDir(Q(out.Path())).mkpath(name);
  const QString input = Q(out.Path()) + "/" + name + "/" + name + ".flv";
  const QString output = Q(out.Path()) + "/" + name + "/" + name + ".3gp";
  ASSERT_TRUE(QFile::copy(flv_, input));
  core.FlashVideoPath = input;
  core.ConvertPath = output;
  core.VideoType = kTarget3GP;
  ConvertToEnd();
  EXPECT_EQ(Texts(), std::vector<std::string>{"Converting was completed!\n" + output.toStdString()});
  const std::optional<double> duration = ProbeDuration(output);
  ASSERT_TRUE(duration.has_value());
  EXPECT_NEAR(*duration, flvDuration_, 0.15);
  // The script ran in the workspace: nothing but the converter and the script may be there.
  EXPECT_EQ(QDir(workspace.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
            (QStringList{"cnvrt.exe", "~tmp.bat"}));
  // A stray command could also have run in another folder, so the test's current folder and the
  // output folder are searched as well.
  for (const char* stray : {"pwned", "pwned2", "pwned3"}) {
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(stray))) << stray;
    EXPECT_FALSE(QFile::exists(Q(out.File(stray)))) << stray;
  }
}

class ConverterStopTest : public ConverterCoreTest {
 protected:
  // An input that ffmpeg waits on for ever: a named pipe nobody writes to.
  void StartEndlessRun() {
    const QString fifo = Q(out.File("endless.flv"));
    // Opening a pipe for reading waits until somebody opens it for writing, so the run can't end
    // by itself and the tests don't depend on the speed of the machine.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    core.FlashVideoPath = fifo;
    core.ConvertPath = Q(out.File("endless.avi"));
    core.btnConvertClick();
    ASSERT_TRUE(core.Converting());
    // The script leads a process group that its converter joins, so one number reaches both. It is
    // read while the run is on, for the checks that come after it.
    group = core.ScriptGroup();
    ASSERT_GT(group, 0);
    // The shell needs a moment to start the converter. Without this wait a test could stop the
    // shell alone and prove nothing about ffmpeg.
    ASSERT_TRUE(PollUntil([&] { core.ConversionWatch(); }, [&] { return HasConverterRunning(group); }));
  }
  // Ends the endless run's input: ffmpeg reads end of file and fails, and the script goes on to its end.
  void EndInput() {
    // Opening the other end releases the waiting reader, and closing it without writing a byte
    // gives ffmpeg an empty input.
    const int fd = open(QFile::encodeName(core.FlashVideoPath).constData(), O_WRONLY);
    if (fd >= 0) close(fd);
  }
  pid_t group = 0;
};

TEST_F(ConverterStopTest, StopEndsTheScriptAndTheConverterAndLeavesTheMarker) {
  StartEndlessRun();
  // A second press of the same button stops the run, since one is going on.
  core.btnConvertClick();
  EXPECT_FALSE(core.Converting());
  EXPECT_EQ(core.ConvertCaption, "Convert");
  EXPECT_TRUE(core.ControlsEnabled);
  // The shell was ended before its last line, so nobody removed the marker. The script file is
  // deleted by the stop itself.
  EXPECT_TRUE(QFile::exists(core.MarkerPath()));
  EXPECT_FALSE(QFile::exists(core.ScriptPath()));
  ASSERT_EQ(Texts(), std::vector<std::string>{"Converting was stopped."});
  EXPECT_EQ(boxes.shown[0].kind, Kind::Information);
  boxes.shown.clear();
  // The processes may take a moment to go after the signal, so this waits for them. The core has
  // nothing left to watch, hence the empty first function.
  EXPECT_TRUE(PollUntil([] {}, [&] { return LiveMembers(group).empty(); }));

  // The next run replaces the old marker and goes on normally.
  core.FlashVideoPath = flv_;
  core.ConvertPath = Q(out.File("after-stop.avi"));
  // The marker of the stopped run is still there at this point and must not keep the new run from
  // starting or ending.
  ConvertToEnd();
  EXPECT_EQ(Texts(), std::vector<std::string>{"Converting was completed!\n" + core.ConvertPath.toStdString()});
}

TEST_F(ConverterStopTest, ARunEndedFromOutsideIsAnErrorAndKeepsTheMarker) {
  StartEndlessRun();
  // A negative number sends the signal to the whole group, so the shell dies with its converter
  // and can't go on to remove the marker.
  ASSERT_EQ(kill(-group, SIGKILL), 0);
  ASSERT_TRUE(PollUntil([&] { core.ConversionWatch(); }, [&] { return !core.Converting(); }));
  ASSERT_EQ(boxes.shown.size(), 1u);
  // ffmpeg was killed before it could give a reason, so only the start of the message is fixed.
  EXPECT_TRUE(boxes.shown[0].text.startsWith("It was an error during converting!"));
  EXPECT_TRUE(QFile::exists(core.MarkerPath()));
  EXPECT_EQ(core.ConvertCaption, "Convert");
}

TEST_F(ConverterStopTest, AMarkerRemovedWhileTheScriptRunsNeitherEndsNorBlocksTheRun) {
  // A script left running by an earlier copy of the program removes the marker of this run when it ends.
  StartEndlessRun();
  // Should the watch wait for the converter, its input ends after a while so the test fails instead of hanging.
  std::mutex m;
  std::condition_variable cv;
  bool watched = false;
  // The thread waits up to 30 seconds for watched. The condition is checked under the lock before
  // waiting, so a notification sent before the thread gets there is not lost.
  std::thread safetyNet([&] {
    std::unique_lock<std::mutex> lock(m);
    if (!cv.wait_for(lock, std::chrono::seconds(30), [&] { return watched; })) EndInput();
  });
  ASSERT_TRUE(QFile::remove(core.MarkerPath()));
  core.ConversionWatch();
  // The result is stored and asserted only after the join: a failed ASSERT returns at once, and
  // destroying a thread that is still joinable ends the whole program.
  const bool convertingAfterWatch = core.Converting();
  {
    std::lock_guard<std::mutex> lock(m);
    watched = true;
  }
  cv.notify_one();
  safetyNet.join();
  ASSERT_TRUE(convertingAfterWatch);
  // The missing marker alone must not count as the end: the converter still runs and the button
  // still offers Stop.
  EXPECT_TRUE(HasConverterRunning(group));
  EXPECT_EQ(core.ConvertCaption, "Stop");
  EXPECT_TRUE(boxes.shown.empty());

  // The run ends with its own script.
  EndInput();
  ASSERT_TRUE(PollUntil([&] { core.ConversionWatch(); }, [&] { return !core.Converting(); }));
  ASSERT_EQ(boxes.shown.size(), 1u);
  // The converter failed on its empty input, and the shell then ran to its end although the marker
  // was already gone. The line break shows that a reason follows the message.
  EXPECT_TRUE(boxes.shown[0].text.startsWith("It was an error during converting!\n"));
  EXPECT_EQ(core.ConvertCaption, "Convert");
}

TEST_F(ConverterStopTest, StopAndAKilledRunRemoveTheOutputTheyWroteAndNothingElse) {
  const QString input = Q(out.File("long.flv"));
  // 120 seconds at 25 frames a second are 3000 frames, enough that the run is still going when it
  // is stopped.
  ASSERT_EQ(RunProgram("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=120:size=640x360:rate=25",
                                  "-c:v", "flv1", input}),
            0);
  // A finished file beside the output shows that the cleaning up takes the run's own output and
  // not its neighbours.
  const QString bystander = Q(out.File("bystander.avi"));
  WriteFileBytes(bystander.toStdString(), "another conversion");
  struct Case {
    const char* what;
    bool outputBefore;
    bool stop;  // else killed from outside: a failed run
  };
  for (const Case& c : {Case{"stop, new output", false, true}, Case{"stop, replaced output", true, true},
                        Case{"killed, new output", false, false}}) {
    SCOPED_TRACE(c.what);
    boxes.shown.clear();
    const QString output = Q(out.File("partial.avi"));
    QFile::remove(output);
    // The earlier file has just 21 bytes, so the size waited for below can only come from the new
    // run.
    if (c.outputBefore) WriteFileBytes(output.toStdString(), "an earlier conversion");
    boxes.answers = {IMessageBoxes::Answer::Yes};
    core.FlashVideoPath = input;
    core.ConvertPath = output;
    core.SameQuality = true;
    core.btnConvertClick();
    ASSERT_TRUE(core.Converting());
    const pid_t runGroup = core.ScriptGroup();
    // The converter has written part of the output.
    ASSERT_TRUE(PollUntil([&] { core.ConversionWatch(); },
                          [&] { return QFileInfo(output).size() > 100000 || !core.Converting(); }));
    // The wait also ends when the run does, so that an early failure doesn't use up the whole
    // time. This check tells the two endings apart.
    ASSERT_TRUE(core.Converting());
    if (c.stop) {
      core.btnConvertClick();
      EXPECT_EQ(boxes.shown.back().text, "Converting was stopped.");
    } else {
      ASSERT_EQ(kill(-runGroup, SIGKILL), 0);
      ASSERT_TRUE(PollUntil([&] { core.ConversionWatch(); }, [&] { return !core.Converting(); }));
      EXPECT_TRUE(boxes.shown.back().text.startsWith("It was an error during converting!"));
    }
    // The output goes even where an earlier file was replaced: the converter had already written
    // over it, so there was nothing left to keep.
    EXPECT_FALSE(QFile::exists(output));
    EXPECT_EQ(ReadFileBytes(bystander.toStdString()), "another conversion");
    EXPECT_EQ(ReadFileBytes(input.toStdString()).size(), static_cast<std::size_t>(QFileInfo(input).size()));
    // Both ways of ending clear the progress file and the log, unlike the marker, which a stopped
    // run leaves.
    EXPECT_FALSE(QFile::exists(core.ProgressPath()));
    EXPECT_FALSE(QFile::exists(core.LogPath()));
  }
}

}  // namespace

namespace {

// What the workspace holds besides the staged converter.
QStringList RunLeftovers(const TestWorkspace& workspace) {
  // The System flag adds pipes, sockets and broken links, which a plain listing would leave out.
  QStringList names = QDir(workspace.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
  names.removeAll("cnvrt.exe");
  return names;
}

// The program ends in the middle of a run: the run ends with its converter, and neither its files nor its
// unfinished output stay; no box holds up the exit.
TEST_F(ConverterStopTest, AtExitARunningConversionEndsAndLeavesNothing) {
  const QString input = Q(out.File("long.flv"));
  ASSERT_EQ(RunProgram("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=120:size=640x360:rate=25",
                                  "-c:v", "flv1", input}),
            0);
  const QString output = Q(out.File("partial.avi"));
  core.FlashVideoPath = input;
  core.ConvertPath = output;
  core.SameQuality = true;
  core.btnConvertClick();
  ASSERT_TRUE(core.Converting());
  group = core.ScriptGroup();
  // Part of the output has to be on disk first, or its absence after the exit would prove nothing.
  ASSERT_TRUE(PollUntil([&] { core.ConversionWatch(); },
                        [&] { return QFileInfo(output).size() > 100000 || !core.Converting(); }));
  ASSERT_TRUE(core.Converting());
  ASSERT_TRUE(HasConverterRunning(group));

  // Unlike a press of Stop, this shows no box, because nobody may be there to close it, and it
  // takes the marker away as well.
  core.StopAtExit();
  EXPECT_FALSE(core.Converting());
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(PollUntil([] {}, [&] { return LiveMembers(group).empty(); }));
  EXPECT_FALSE(QFile::exists(output));
  EXPECT_EQ(RunLeftovers(workspace), QStringList{});
  EXPECT_EQ(ReadFileBytes(input.toStdString()).size(), static_cast<std::size_t>(QFileInfo(input).size()));
}

// A run that got to its end before the timer's next look keeps its video.
TEST_F(ConverterStopTest, AtExitARunThatHadEndedKeepsItsOutput) {
  const QString output = Q(out.File("done.avi"));
  core.FlashVideoPath = flv_;
  core.ConvertPath = output;
  core.btnConvertClick();
  ASSERT_TRUE(core.Converting());
  group = core.ScriptGroup();
  // Waits for the processes without calling ConversionWatch, so the run is over while the core
  // still takes it for running.
  ASSERT_TRUE(PollUntil([] {}, [&] { return LiveMembers(group).empty(); }));
  ASSERT_TRUE(core.Converting()) << "nobody watched the run";

  // The exit has to find out that the run was complete before it cleans up: the same call that
  // removes a partial output must keep this one.
  core.StopAtExit();
  EXPECT_FALSE(core.Converting());
  EXPECT_TRUE(boxes.shown.empty());
  const std::optional<double> duration = ProbeDuration(output);
  ASSERT_TRUE(duration.has_value());
  EXPECT_NEAR(*duration, flvDuration_, 0.15);
  // Keeping the video does not keep the run's own files; the workspace is as empty as after a
  // stopped run.
  EXPECT_EQ(RunLeftovers(workspace), QStringList{});

  // Nothing runs: the exit leaves everything as it is.
  core.StopAtExit();
  // A second call with no run must not take the last output for an unfinished one.
  EXPECT_TRUE(QFile::exists(output));
}

}  // namespace
