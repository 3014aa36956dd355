// Saving a video's audio track, with the real ffmpeg on clips it makes: copied into the container of its codec
// or encoded as MP3, the video removed only once the audio file is whole; the Converter's audio and WEBM
// targets; and zelvo-get --audio against a loopback server.
#include "converter/audio_export.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "common/recording_boxes.h"
#include "common/run_command.h"
#include "converter/command_line.h"
#include "converter/converter_core.h"
#include "converter/converter_fixture.h"

#ifndef ZELVO_GET
#error "ZELVO_GET must name the zelvo-get program"
#endif

namespace {

// Makes a 1 s clip with the given audio codec (empty: none) into path; FLV gets FLV1 video, others MPEG-4.
void MakeClip(const QString& path, const QString& audioCodec) {
  // The extension picks the video codec, so clip.flv gets flv1 and clip.mkv or clip.avi gets
  // mpeg4.
  const QString videoCodec = path.endsWith(".flv") ? "flv1" : "mpeg4";
  QStringList args{"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=1:size=96x64:rate=10"};
  // The tone is a second input, added only when a codec is asked for. A clip made with an empty
  // codec therefore has no audio stream at all, rather than a silent one.
  if (!audioCodec.isEmpty())
    args << "-f"
         << "lavfi"
         << "-i"
         << "sine=duration=1:sample_rate=48000";
  // ffmpeg applies options to the file that follows them, so the codec options have to come after
  // both inputs and before the output path.
  args << "-c:v" << videoCodec;
  if (!audioCodec.isEmpty()) args << "-c:a" << audioCodec;
  if (audioCodec == "vorbis")
    args << "-strict"
         << "-2";
  args << path;
  // A failed ASSERT in a helper returns from the helper alone. Callers wrap MakeClip in
  // ASSERT_NO_FATAL_FAILURE so that their own test stops as well.
  ASSERT_EQ(RunProgram("ffmpeg", args), 0) << path.toStdString();
}

// The codec names of a file's streams of one kind ("a" or "v"), in order.
QStringList StreamCodecs(const QString& path, const char* kind) {
  QByteArray out;
  // When ffprobe fails, the result is one entry that matches no codec name. A missing or broken
  // file then fails an isEmpty check too, instead of passing as a file without such streams.
  if (RunProgram("ffprobe",
                 {"-v", "error", "-select_streams", kind, "-show_entries", "stream=codec_name", "-of", "csv=p=0", path},
                 &out) != 0)
    return {"(unreadable)"};
  QStringList codecs;
  // ffprobe prints one bare name to a line, and the final line break leaves an empty last piece:
  // "aac\n" splits into "aac" and "", which gives the list {"aac"}.
  for (const QByteArray& line : out.split('\n'))
    if (!line.trimmed().isEmpty()) codecs << QString::fromLatin1(line.trimmed());
  return codecs;
}

// Hidden files are listed too, so an unfinished file under a dot name would show. The sorting by
// name lets callers compare the result with a fixed list.
QStringList FilesIn(const std::string& folder) {
  return QDir(Q(folder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

TEST(AudioExport, EachCodecGoesIntoItsContainerAndTheVideoGoesOnlyAfterwards) {
  struct Case {
    // audioCodec is the encoder name handed to ffmpeg, while expectedCodec is the codec name
    // ffprobe reports, hence libopus in one and opus in the other.
    const char* video;
    const char* audioCodec;
    const char* expectedFile;
    const char* expectedCodec;
    bool copied;
  };
  const Case cases[] = {
      {"clip.mp4", "aac", "clip.m4a", "aac", true},
      {"clip.mkv", "libvorbis", "clip.ogg", "vorbis", true},
      {"clip.mkv", "libopus", "clip.opus", "opus", true},
      {"clip.flv", "libmp3lame", "clip.mp3", "mp3", true},
      {"clip.mkv", "flac", "clip.flac", "flac", true},
      // No container of ours takes PCM as it is: it is encoded.
      {"clip.avi", "pcm_s16le", "clip.mp3", "mp3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.video) + " with " + c.audioCodec);
    // Each case gets a folder of its own, because clip.mkv occurs three times and the listing
    // below has to hold this case's result alone.
    TempDir dir;
    const std::string video = dir.File(c.video);
    ASSERT_NO_FATAL_FAILURE(MakeClip(Q(video), c.audioCodec));
    // The second argument asks for the video to be removed after a successful export.
    const AudioExport result = ExportAudio(video, true);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.path, dir.File(c.expectedFile));
    EXPECT_EQ(result.copied, c.copied);
    EXPECT_EQ(FilesIn(dir.Path()), QStringList{c.expectedFile});  // the video is gone, no part is left
    EXPECT_EQ(StreamCodecs(Q(result.path), "a"), QStringList{c.expectedCodec});
    // An unreadable file would give one entry here, so an empty list also means that ffprobe could
    // read the result.
    EXPECT_TRUE(StreamCodecs(Q(result.path), "v").isEmpty());
    const std::optional<double> duration = ProbeDuration(Q(result.path));
    ASSERT_TRUE(duration.has_value());
    // Audio is stored in whole frames, so the length is not exactly one second: 48000 samples are
    // 46.875 AAC frames of 1024 samples, and the last frame has to be filled up.
    EXPECT_NEAR(*duration, 1.0, 0.15);
  }
}

TEST(AudioExport, NothingIsReplacedAndAFailureKeepsTheVideo) {
  {
    SCOPED_TRACE("the name is taken");
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(MakeClip(Q(dir.File("clip.mp4")), "aac"));
    // Takes the very name an AAC track would be saved under, so the export has to find another
    // one.
    WriteFileBytes(dir.File("clip.m4a"), "someone's file");
    const AudioExport result = ExportAudio(dir.File("clip.mp4"), false);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.path, dir.File("clip (2).m4a"));
    EXPECT_EQ(ReadFileBytes(dir.File("clip.m4a")), "someone's file");
    // The space sorts before the dot, which puts "clip (2).m4a" ahead of "clip.m4a".
    EXPECT_EQ(FilesIn(dir.Path()), (QStringList{"clip (2).m4a", "clip.m4a", "clip.mp4"}));  // asked to keep it
  }
  struct Failure {
    const char* what;
    const char* error;
  };
  // A real video without sound and a text file named like a video end in the same message, so
  // callers can't tell the two apart by it.
  const Failure failures[] = {{"no audio", "the video has no audio track"},
                              {"not a video", "the video has no audio track"}};
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.what);
    TempDir dir;
    const std::string video = dir.File("clip.mp4");
    if (std::string(f.what) == "no audio") {
      ASSERT_NO_FATAL_FAILURE(MakeClip(Q(video), ""));
    } else {
      WriteFileBytes(video, "<html>not a video</html>");
    }
    // The bytes are kept from before the call, so the last check covers the content and not just
    // the presence of the video.
    const std::string before = ReadFileBytes(video);
    // Removal is asked for here, so the video stays because the export failed and not because of
    // the argument.
    const AudioExport result = ExportAudio(video, true);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, f.error);
    EXPECT_EQ(FilesIn(dir.Path()), QStringList{"clip.mp4"});
    EXPECT_EQ(ReadFileBytes(video), before);
  }
}

TEST(AudioExport, CommandLinesAndContainers) {
  // The file: prefix makes ffmpeg take the rest as a plain file name, and 0:a:0 picks the first
  // audio track where there are several.
  EXPECT_EQ(AudioCopyArguments("/v/-a.mp4", "/v/-a.m4a"),
            (std::vector<std::string>{"-nostdin", "-v", "error", "-y", "-i", "file:/v/-a.mp4", "-map", "0:a:0", "-vn",
                                      "-sn", "-dn", "-c:a", "copy", "file:/v/-a.m4a"}));
  const std::pair<const char*, const char*> containers[] = {{"aac", ".m4a"},   {"alac", ".m4a"}, {"vorbis", ".ogg"},
                                                            {"opus", ".opus"}, {"mp3", ".mp3"},  {"flac", ".flac"},
                                                            {"pcm_s16le", ""}, {"", ""}};
  for (const auto& [codec, extension] : containers) {
    EXPECT_EQ(AudioCopyExtension(codec), extension) << codec;
    // A codec without a container for copying gives an empty copy extension but still a track
    // extension: "pcm_s16le" gives "" above and ".mka" here. The same holds for an empty codec
    // name.
    EXPECT_EQ(AudioTrackExtension(codec), *extension ? QString(extension) : QString(".mka")) << codec;
  }
  // The three paths fix what counts as an extension: a dot in a folder name does not, nor does a
  // leading dot, and of several suffixes only the last is replaced.
  EXPECT_EQ(WithExtension("/v.d/clip", ".mp3"), "/v.d/clip.mp3");
  EXPECT_EQ(WithExtension("/v/.clip", ".mp3"), "/v/.clip.mp3");
  EXPECT_EQ(WithExtension("/v/clip.part.flv", ".ogg"), "/v/clip.part.ogg");
}

// The Converter's new targets, run as the page runs them: what comes out plays (ffprobe reads its streams and
// its duration).
TEST(ConverterAudioTargets, WebmMp3AndTheTrackAsItIsPlay) {
  struct Case {
    int target;
    const char* audioIn;
    const char* extension;
    QStringList video;
    QStringList audio;
  };
  const Case cases[] = {
      {kTargetWEBM, "aac", ".webm", {"vp9"}, {"opus"}},
      {kTargetMP3, "aac", ".mp3", {}, {"mp3"}},
      {kTargetAudioCopy, "aac", ".m4a", {}, {"aac"}},
      {kTargetAudioCopy, "libopus", ".opus", {}, {"opus"}},
  };
  for (const bool same : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(TargetRadioItem(c.target).toStdString() + " from " + c.audioIn + (same ? ", same quality" : ""));
      TestWorkspace ws;
      TempDir dir;
      RecordingMessageBoxes boxes;
      TConverterCore core(ws.Path(), boxes);
      // The AAC input is an MP4 file and the Opus input a Matroska file.
      const QString input = Q(dir.File(std::string("in") + (std::string(c.audioIn) == "aac" ? ".mp4" : ".mkv")));
      ASSERT_NO_FATAL_FAILURE(MakeClip(input, c.audioIn));
      core.FlashVideoPath = input;
      core.VideoType = c.target;
      core.SameQuality = same;
      // Named as the page would name it before the input was read; the track as it is corrects the name.
      core.ConvertPath = Q(dir.File("out")) + TargetExtension(c.target);
      core.btnConvertClick();
      // Calling ConversionWatch over and over stands in for the page's timer; the end of a run is
      // noticed in that call.
      ASSERT_TRUE(PollUntil([&] { core.ConversionWatch(); }, [&] { return !core.Converting(); }));
      const QString output = Q(dir.File("out")) + c.extension;
      // With the Opus input the name starts as out.m4a and has to end as out.opus, in the field as
      // well as on disk.
      EXPECT_EQ(core.ConvertPath, output);
      // Exactly one box means that no question and no error came before the closing message.
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].text, "Converting was completed!\n" + output);
      EXPECT_EQ(StreamCodecs(output, "v"), c.video);
      EXPECT_EQ(StreamCodecs(output, "a"), c.audio);
      const std::optional<double> duration = ProbeDuration(output);
      ASSERT_TRUE(duration.has_value());
      EXPECT_NEAR(*duration, 1.0, 0.15);
    }
  }
}

// zelvo-get -x: the downloaded video becomes its audio track; without one the video stays and the run fails.
TEST(ZelvoGetAudio, KeepsTheAudioTrackOnlyOrTheVideoWhenThereIsNone) {
  TempDir clips;
  ASSERT_NO_FATAL_FAILURE(MakeClip(Q(clips.File("with.mp4")), "aac"));
  ASSERT_NO_FATAL_FAILURE(MakeClip(Q(clips.File("without.mp4")), ""));
  TestServer server;
  server.Route("/with.mp4", {.body = ReadFileBytes(clips.File("with.mp4")), .contentType = "video/mp4"});
  server.Route("/without.mp4", {.body = ReadFileBytes(clips.File("without.mp4")), .contentType = "video/mp4"});
  struct Case {
    const char* path;
    const char* option;
    int status;
    const char* audioExtension;  // empty: the video stays
  };
  const Case cases[] = {
      {"/with.mp4", "-x", 0, ".m4a"}, {"/with.mp4", "--audio", 0, ".m4a"}, {"/without.mp4", "-x", 1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.option);
    // A fresh configuration folder for each run keeps the settings of the person running the tests
    // out of the result.
    TempDir out, config;
    const CommandResult r =
        RunCommand("env XDG_CONFIG_HOME=" + Quote(config.Path()) + " no_proxy='*' " + Quote(ZELVO_GET) + " -q " +
                   c.option + " -o " + Quote(out.Path()) + " -n clip " + Quote(server.Url(c.path)));
    EXPECT_EQ(r.status, c.status) << r.err;
    const QStringList files = FilesIn(out.Path());
    // One file alone means that the video and its audio track are not both left, and no partial
    // download either.
    ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
    if (*c.audioExtension) {
      EXPECT_EQ(files.first(), QString("clip") + c.audioExtension);
      EXPECT_EQ(StreamCodecs(Q(out.File(files.first().toStdString())), "a"), QStringList{"aac"});
      EXPECT_TRUE(StreamCodecs(Q(out.File(files.first().toStdString())), "v").isEmpty());
      // With -q a successful run writes nothing to the error stream.
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(ReadFileBytes(out.File(files.first().toStdString())), ReadFileBytes(clips.File("without.mp4")));
      EXPECT_NE(r.err.find("cannot save the audio track (the video is kept): the video has no audio track"),
                std::string::npos)
          << r.err;
    }
  }
}

}  // namespace
