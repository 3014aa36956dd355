/*
 * Finds ffprobe and ffmpeg, asks ffprobe for the codec of the first audio stream, and lets that
 * codec decide between a plain copy and an MP3 encode. ExportAudio drives the whole path; the
 * other functions each answer one question for it and keep no state between calls. ffmpeg writes
 * to a temporary name beside the video, and only a non-empty result of a successful run is renamed
 * to the final name. Removing the video comes last, after that rename.
 */
#include "converter/audio_export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "engine/address_name.h"
#include "engine/child_process.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling symlink counts as a taken name; stat would report
  // it missing and the rename would replace the link.
  return lstat(path.c_str(), &st) == 0;
}

struct Run {
  bool ok = false;
  std::string output;
  std::string error;
};

Run RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
  ChildProcess child;
  ChildProcess::Options options;
  options.program = program;
  // The argument list starts with the program's own name, as argv[0].
  options.arguments.push_back(program);
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  options.output = ChildProcess::Output::Pipe;
  options.error = ChildProcess::Output::Pipe;
  Run run;
  if (child.Start(options) != ChildProcess::StartResult::Running) {
    run.error = "cannot start " + program;
    return run;
  }
  ChildProcess::Watch watch;
  watch.output = [&run](std::string_view bytes) { run.output.append(bytes); };
  watch.error = [&run](std::string_view bytes) {
    // Only the end of a long log says what went wrong.
    run.error.append(bytes);
    // Cutting down to 16 KiB rather than to the 64 KiB limit means the erase runs once per 48 KiB
    // or more of new log, not on every chunk.
    if (run.error.size() > 64 * 1024) run.error.erase(0, run.error.size() - 16 * 1024);
  };
  run.ok = child.RunToEnd(watch).Succeeded();
  return run;
}

// The last non-empty line of a log.
std::string LastLine(const std::string& log) {
  // For "a\nb\n" the last kept character is b at index 2 and the newline before it is at 1, so one
  // character from index 2 is returned: "b".
  std::size_t end = log.find_last_not_of("\r\n ");
  if (end == std::string::npos) return {};
  const std::size_t start = log.rfind('\n', end);
  return log.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// The file's folder and base name without its extension.
std::string StemOf(const std::string& path) { return WithExtension(path, ""); }

}  // namespace

std::string FindProgramOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  // The <= lets an empty last entry count: "/usr/bin:" has size 9, the second turn starts at 9,
  // finds an empty folder and searches ".".
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + program;
    struct stat st {};
    // Directories can pass the X_OK test too, hence the check for a regular file.
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return {};
}

std::string ProbeAudioCodec(const std::string& ffprobe, const std::string& path) {
  // "file:" keeps a name such as "http:x" or "-a" from reading as anything but a file.
  const Run run = RunProgram(ffprobe, {"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=codec_name",
                                       "-of", "default=noprint_wrappers=1:nokey=1", "file:" + path});
  if (!run.ok) return {};
  // Without a newline, find gives npos and substr takes the whole output.
  std::string codec = run.output.substr(0, run.output.find('\n'));
  while (!codec.empty() && (codec.back() == '\r' || codec.back() == ' ')) codec.pop_back();
  return codec;
}

std::string AudioCopyExtension(const std::string& codec) {
  struct Row {
    const char* codec;
    const char* extension;
  };
  static constexpr Row kRows[] = {{"aac", ".m4a"},   {"alac", ".m4a"}, {"vorbis", ".ogg"},
                                  {"opus", ".opus"}, {"mp3", ".mp3"},  {"flac", ".flac"}};
  for (const Row& row : kRows)
    if (codec == row.codec) return row.extension;
  // Empty makes ExportAudio encode to MP3, while AudioTrackExtension turns it into Matroska audio.
  return {};
}

std::vector<std::string> AudioCopyArguments(const std::string& input, const std::string& output) {
  // "-v error" leaves little but errors in the log, which LastLine relies on for its cause; "-y"
  // overwrites a temporary file left by an earlier run. "0:a:0" is the same stream that
  // ProbeAudioCodec asked about.
  return {"-nostdin", "-v",  "error", "-y",  "-i",   "file:" + input, "-map",
          "0:a:0",    "-vn", "-sn",   "-dn", "-c:a", "copy",          "file:" + output};
}

std::vector<std::string> AudioToMp3Arguments(const std::string& input, const std::string& output) {
  // "-q:a" is LAME's variable bit rate scale, where a lower number means better quality.
  return {"-nostdin", "-v",  "error", "-y",   "-i",         "file:" + input, "-map", "0:a:0",
          "-vn",      "-sn", "-dn",   "-c:a", "libmp3lame", "-q:a",          "2",    "file:" + output};
}

std::string WithExtension(const std::string& path, const std::string& ext) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // The dot may belong to a folder: in "/a.b/clip" it is at 2 and the name starts at 5, so the
  // extension is appended instead of cutting the path.
  const std::size_t dot = path.rfind('.');
  // A dot that starts the name (".clip") is no extension.
  if (dot == std::string::npos || dot <= nameStart) return path + ext;
  return path.substr(0, dot) + ext;
}

AudioExport ExportAudio(const std::string& video, bool removeVideo, const std::string& ffmpegGiven,
                        const std::string& ffprobeGiven) {
  AudioExport result;
  const std::string ffmpeg = ffmpegGiven.empty() ? FindProgramOnPath("ffmpeg") : ffmpegGiven;
  const std::string ffprobe = ffprobeGiven.empty() ? FindProgramOnPath("ffprobe") : ffprobeGiven;
  if (ffmpeg.empty() || ffprobe.empty()) {
    result.error = "ffmpeg and ffprobe are needed for the audio track: install the \"ffmpeg\" package";
    return result;
  }
  const std::string codec = ProbeAudioCodec(ffprobe, video);
  if (codec.empty()) {
    result.error = "the video has no audio track";
    return result;
  }
  const std::string copyExtension = AudioCopyExtension(codec);
  const bool copy = !copyExtension.empty();
  const std::string extension = copy ? copyExtension : ".mp3";

  // A file of that name is never replaced: the next free numbered name is taken.
  const std::string stem = StemOf(video);
  const std::size_t slash = stem.rfind('/');
  // The folder keeps its slash, so "/v/clip" splits into "/v/" and "clip", and a bare name gets an
  // empty folder.
  const std::string folder = slash == std::string::npos ? std::string() : stem.substr(0, slash + 1);
  const std::string base = stem.substr(folder.size());
  std::string target = FreeName(folder, base, extension);
  if (target.empty() || Exists(target)) {
    result.error = "no free name for the audio file beside " + video;
    return result;
  }
  // The temporary name keeps the extension, which chooses ffmpeg's container.
  const std::string part = stem + ".zelvo-part" + extension;

  // Tracks the file that holds the result, since the fallback below may switch to another name. It
  // lies in the video's folder, so the final rename stays within one directory.
  std::string written = part;
  Run run = RunProgram(ffmpeg, copy ? AudioCopyArguments(video, part) : AudioToMp3Arguments(video, part));
  bool copied = copy;
  if (!run.ok && copy) {
    // A track the container would not take as it is (a stream with broken timing, say): encoded instead.
    std::remove(part.c_str());
    written = stem + ".zelvo-part.mp3";
    // The extension changed, so the earlier free name no longer applies. An empty name needs no
    // check here: renaming to it fails and ends in the error branch below.
    target = FreeName(folder, base, ".mp3");
    run = RunProgram(ffmpeg, AudioToMp3Arguments(video, written));
    copied = false;
  }
  struct stat st {};
  // A successful exit is not enough; the file must also exist and hold data.
  if (!run.ok || stat(written.c_str(), &st) != 0 || st.st_size <= 0) {
    std::remove(written.c_str());
    const std::string why = LastLine(run.error);
    result.error = "ffmpeg could not save the audio track" + (why.empty() ? std::string() : ": " + why);
    return result;
  }
  // A name taken meanwhile is not replaced either.
  if (Exists(target) || std::rename(written.c_str(), target.c_str()) != 0) {
    std::remove(written.c_str());
    result.error = "cannot name the audio file " + target;
    return result;
  }
  result.ok = true;
  result.path = target;
  result.copied = copied;
  // A failure anywhere above has already returned, so the video is still there in those cases.
  if (removeVideo && target != video) std::remove(video.c_str());
  return result;
}
