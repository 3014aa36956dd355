// The converter's command lines, the script text and the path rules, as text.
#include "converter/command_line.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

// expected holds the whole command line, spaces included, so a change in the order of options
// fails the test as well.
struct CommandCase {
  int target;
  bool sameQuality;
  const char* expected;
};

TEST(ConverterCommandLine, EachTargetWithAndWithoutSameQuality) {
  // Input and output are the same in each row, and the output is named a.avi even for other
  // formats. The options thus follow from the target and the flag, not from the file name. The
  // double space in the MOV rows is where the other targets have their codec options. For the
  // copied audio track both rows are equal, since a copy has no quality to set.
  const CommandCase cases[] = {
      {kTargetAVI, false, "./cnvrt.exe -i '/in/a.flv' -y -f avi -acodec mp3 -vcodec msmpeg4 '/out/a.avi'"},
      {kTargetAVI, true, "./cnvrt.exe -i '/in/a.flv' -y -f avi -q:v 2 -acodec mp3 -vcodec msmpeg4 '/out/a.avi'"},
      {kTargetMPEG, false, "./cnvrt.exe -i '/in/a.flv' -y -acodec mp2 -vcodec mpeg2video '/out/a.avi'"},
      {kTargetMPEG, true, "./cnvrt.exe -i '/in/a.flv' -y -q:v 2 -acodec mp2 -vcodec mpeg2video '/out/a.avi'"},
      {kTargetWMV, false, "./cnvrt.exe -i '/in/a.flv' -y -acodec mp3 -vcodec wmv2 '/out/a.avi'"},
      {kTargetWMV, true, "./cnvrt.exe -i '/in/a.flv' -y -q:v 2 -acodec mp3 -vcodec wmv2 '/out/a.avi'"},
      {kTargetMOV, false, "./cnvrt.exe -i '/in/a.flv' -y  '/out/a.avi'"},
      {kTargetMOV, true, "./cnvrt.exe -i '/in/a.flv' -y -crf 18  '/out/a.avi'"},
      {kTargetMP4, false, "./cnvrt.exe -i '/in/a.flv' -y -acodec aac '/out/a.avi'"},
      {kTargetMP4, true, "./cnvrt.exe -i '/in/a.flv' -y -crf 18 -acodec aac '/out/a.avi'"},
      {kTarget3GP, false, "./cnvrt.exe -i '/in/a.flv' -y -acodec aac -vcodec mpeg4 '/out/a.avi'"},
      {kTarget3GP, true, "./cnvrt.exe -i '/in/a.flv' -y -q:v 2 -acodec aac -vcodec mpeg4 '/out/a.avi'"},
      {kTargetPSP, false, "./cnvrt.exe -i '/in/a.flv' -y -acodec mp3 -vcodec mpeg4 '/out/a.avi'"},
      {kTargetPSP, true, "./cnvrt.exe -i '/in/a.flv' -y -q:v 2 -acodec mp3 -vcodec mpeg4 '/out/a.avi'"},
      {kTargetWEBM, false,
       "./cnvrt.exe -i '/in/a.flv' -y -vcodec libvpx-vp9 -deadline realtime -cpu-used 8 -row-mt 1 -b:v 1M -acodec "
       "libopus '/out/a.avi'"},
      {kTargetWEBM, true,
       "./cnvrt.exe -i '/in/a.flv' -y -vcodec libvpx-vp9 -deadline good -cpu-used 4 -row-mt 1 -crf 18 -b:v 0 -acodec "
       "libopus -b:a 160k '/out/a.avi'"},
      {kTargetMP3, false,
       "./cnvrt.exe -i '/in/a.flv' -y -map 0:a:0 -vn -sn -dn -acodec libmp3lame -q:a 4 '/out/a.avi'"},
      {kTargetMP3, true, "./cnvrt.exe -i '/in/a.flv' -y -map 0:a:0 -vn -sn -dn -acodec libmp3lame -q:a 0 '/out/a.avi'"},
      {kTargetAudioCopy, false, "./cnvrt.exe -i '/in/a.flv' -y -map 0:a:0 -vn -sn -dn -acodec copy '/out/a.avi'"},
      {kTargetAudioCopy, true, "./cnvrt.exe -i '/in/a.flv' -y -map 0:a:0 -vn -sn -dn -acodec copy '/out/a.avi'"},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "target " << c.target << " same quality " << c.sameQuality);
    EXPECT_EQ(ConverterCommandLine("/in/a.flv", "/out/a.avi", c.target, c.sameQuality).toStdString(), c.expected);
  }
}

TEST(ConverterCommandLine, QuotesEveryPathSoNoCharacterIsSpecialToSh) {
  struct QuoteCase {
    const char* path;
    const char* quoted;
  };
  // Inside single quotes sh takes each character as it is, even a line break, except the single
  // quote itself. That one closes the quotes, adds an escaped quote and opens them again: it's
  // becomes 'it'\''s'. Two quotes in a row leave an empty quoted piece between them.
  const QuoteCase cases[] = {
      {"/v/My Videos/clip.flv", "'/v/My Videos/clip.flv'"},
      {"/v/$(touch pwned).flv", "'/v/$(touch pwned).flv'"},
      {"/v/`id`$HOME\".flv", "'/v/`id`$HOME\".flv'"},
      {"/v/it's.flv", "'/v/it'\\''s.flv'"},
      {"/v/''.flv", "'/v/'\\'''\\''.flv'"},
      {"/v/a\nb.flv", "'/v/a\nb.flv'"},
  };
  for (const QuoteCase& c : cases) EXPECT_EQ(ShellQuote(QString::fromUtf8(c.path)).toStdString(), c.quoted);
}

TEST(ConverterCommandLine, RelativePathsAreTakenFromTheProgramsFolderNotTheWorkspace) {
  // The script runs in the workspace, where a relative name would point to another file, so both
  // paths are made absolute from the current folder first. That also keeps "-in.flv" from being
  // read as an option, as the path then begins with a slash.
  const QString expected = QLatin1String("./cnvrt.exe -i ") + ShellQuote(QDir::current().absoluteFilePath("-in.flv")) +
                           QLatin1String(" -y  ") + ShellQuote(QDir::current().absoluteFilePath("out.mov"));
  EXPECT_EQ(ConverterCommandLine("-in.flv", "out.mov", kTargetMOV, false), expected);
}

TEST(ConverterCommandLine, ScriptRunsTheConverterThenRemovesTheMarker) {
  // The removal is a line of its own, so sh reaches it whether the converter succeeds or fails. A
  // marker that is gone tells only that the script got to its end. The quotes keep sh from
  // treating the tilde as a home folder, and -f makes a missing marker no error.
  EXPECT_EQ(ConversionScript("./cnvrt.exe -i '/a.flv' -y  '/a.mov'").toStdString(),
            "./cnvrt.exe -i '/a.flv' -y  '/a.mov'\nrm -f '~tmp.cnv'\n");
}

TEST(ConverterCommandLine, ShortPathIsThePathItself) {
  EXPECT_EQ(GetShortPath("/home/someone/My Long Folder/clip.flv"), "/home/someone/My Long Folder/clip.flv");
}

TEST(ConverterTargets, RadioItemsAndExtensions) {
  // The position in both arrays is the target number. A new target needs an entry at the same
  // place in each, or the loop below reads past their end.
  const char* items[] = {"AVI video", "MPEG video", "WMV video",  "MOV video",        "MP4 video",
                         "3GP video", "PSP video",  "WEBM video", "MP3 (audio only)", "Audio track as it is"};
  const char* extensions[] = {".avi", ".mpg", ".wmv", ".mov", ".mp4", ".3gp", ".psp", ".webm", ".mp3", ".m4a"};
  for (int t = 0; t < kTargetCount; ++t) {
    EXPECT_EQ(TargetRadioItem(t).toStdString(), items[t]);
    EXPECT_EQ(TargetExtension(t).toStdString(), extensions[t]);
  }
}

TEST(ConverterTargets, ReplaceExtensionOfTheFileNameOnly) {
  struct ExtCase {
    const char* path;
    const char* ext;
    const char* expected;
  };
  // Only the last suffix of the file name is replaced: clip.part.flv becomes clip.part.mp4. A name
  // without a suffix gets one added, even when its folder has a dot, as in /v.d/clip.
  const ExtCase cases[] = {
      {"/v/clip.avi", ".mov", "/v/clip.mov"}, {"/v/clip.part.flv", ".mp4", "/v/clip.part.mp4"},
      {"/v/clip", ".mpg", "/v/clip.mpg"},     {"/v.d/clip", ".wmv", "/v.d/clip.wmv"},
      {"clip.flv", ".3gp", "clip.3gp"},
  };
  for (const ExtCase& c : cases) EXPECT_EQ(ReplaceTargetExtension(c.path, c.ext).toStdString(), c.expected);
}

TEST(ConverterTargets, SaveFiltersSelectTheirTargetAndMovHasNone) {
  const QStringList filters = ConvertSaveFilters();
  ASSERT_EQ(filters, (QStringList{"AVI files (*.avi)", "MPEG files  (*.mpg)", "WMV files (*.wmv)", "MP4 files (*.mp4)",
                                  "3GP files (*.3gp)", "PSP files (*.psp)", "WEBM files (*.webm)", "MP3 files (*.mp3)",
                                  "Audio track (*.m4a *.ogg *.opus *.mp3 *.flac *.mka)"}));
  // Filter positions and target numbers differ after WMV, because MOV has no filter: the fourth
  // filter is MP4, while the fourth radio item is MOV. The target has to be looked up from the
  // text and not from the index.
  const int expected[] = {kTargetAVI, kTargetMPEG, kTargetWMV, kTargetMP4,      kTarget3GP,
                          kTargetPSP, kTargetWEBM, kTargetMP3, kTargetAudioCopy};
  // The loop indexes both lists with the same number, so unequal lengths have to stop the test
  // here.
  ASSERT_EQ(filters.size(), std::size(expected));
  for (int i = 0; i < filters.size(); ++i) EXPECT_EQ(TargetOfSaveFilter(filters[i]), expected[i]);
  EXPECT_EQ(TargetOfSaveFilter("MPEG files (*.mpg)"), kTargetMPEG);  // a dialog that tidied the spaces
  // A text that belongs to no target gives -1, which callers have to tell from a target number.
  EXPECT_EQ(TargetOfSaveFilter("MOV files (*.mov)"), -1);
  EXPECT_EQ(TargetOfSaveFilter(""), -1);
  EXPECT_EQ(FlvOpenFilter(),
            "FLV files (*.flv);;"
            "Video files (*.flv *.mp4 *.m4v *.webm *.mkv *.mov *.avi *.wmv *.mpg *.mpeg *.3gp *.ts);;"
            "All files (*)");
  EXPECT_EQ(SaveFilterOfTarget(kTargetMP4), "MP4 files (*.mp4)");
  // MOV has no filter of its own, so the dialog falls back to the AVI one. Going from target to
  // filter and back does not return MOV.
  EXPECT_EQ(SaveFilterOfTarget(kTargetMOV), "AVI files (*.avi)");
  EXPECT_EQ(SaveFilterOfTarget(kTargetAudioCopy), "Audio track (*.m4a *.ogg *.opus *.mp3 *.flac *.mka)");
  EXPECT_EQ(TargetOfSaveFilter("Audio track  (*.m4a *.ogg *.opus *.mp3 *.flac *.mka)"), kTargetAudioCopy);
}

TEST(ConverterCommandLine, AProgressFileAsksForReportsBeforeTheInput) {
  // The reporting options appear only when a progress file is given. The period of 0.25 asks for
  // about four reports a second, and -nostdin keeps ffmpeg from waiting for keys.
  EXPECT_EQ(ConverterCommandLine("/in/a.flv", "/out/a.mp4", kTargetMP4, false, "/ws/~tmp.prg").toStdString(),
            "./cnvrt.exe -nostdin -nostats -stats_period 0.25 -progress '/ws/~tmp.prg' -i '/in/a.flv' -y -acodec aac "
            "'/out/a.mp4'");
}

TEST(ConverterReports, DurationProgressAndTheLastErrorLine) {
  // The result is in milliseconds: 1 minute is 60000 and 2.50 seconds are 2500, together 62500. An
  // unknown or absent duration gives -1 rather than 0.
  EXPECT_EQ(DurationFromLog("Input #0, flv, from 'a.flv':\n  Duration: 00:01:02.50, start: 0.000000\n"), 62500);
  EXPECT_EQ(DurationFromLog("  Duration: N/A, start: 0.0\n"), -1);
  EXPECT_EQ(DurationFromLog(""), -1);

  TConverterReport report;
  // The reports count in microseconds and the last one in the text wins, so 2500000 gives 2500 ms.
  // "progress=continue" does not end the run.
  ReadProgressReports("frame=10\nout_time_us=1500000\nprogress=continue\nout_time_us=2500000\n", report);
  EXPECT_EQ(report.doneMs, 2500);
  EXPECT_FALSE(report.ended);
  // The same report is passed in again and keeps its state between calls. "N/A" is skipped, and
  // 2400000 would be 2400 ms, less than the 2500 already reached.
  ReadProgressReports("out_time_us=N/A\nout_time_us=2400000\nprogress=end\n", report);
  EXPECT_EQ(report.doneMs, 2500);  // never backwards
  EXPECT_TRUE(report.ended);

  EXPECT_EQ(LastErrorLine("Input #0\n/x/a.flv: Invalid data found when processing input\n"),
            "/x/a.flv: Invalid data found when processing input");
  // The closing "Conversion failed!" gives no reason, so the line before it is taken.
  EXPECT_EQ(LastErrorLine("[aac] Too many bits\nError while encoding\nConversion failed!\n"), "Error while encoding");
  EXPECT_EQ(LastErrorLine(""), "");
}

}  // namespace
