#pragma once
// Saving a video's audio track: copied as it is into the container that takes its codec, else encoded as
// MP3. Plain C++ over the system's ffprobe and ffmpeg; the Converter page and `zelvo-get --audio` use it.
#include <string>
#include <vector>

// The program's path on PATH; empty when it is not there.
std::string FindProgramOnPath(const std::string& program);

// The codec name ffprobe gives the first audio stream of `path` ("aac", "vorbis", "opus", "mp3"...); empty
// when the file has no audio stream or cannot be read.
std::string ProbeAudioCodec(const std::string& ffprobe, const std::string& path);

// The extension (with its dot) of the container that takes `codec` without re-encoding: ".m4a" for AAC and
// ALAC, ".ogg" for Vorbis, ".opus" for Opus, ".mp3" for MP3, ".flac" for FLAC; empty for any other.
std::string AudioCopyExtension(const std::string& codec);

// ffmpeg's arguments after the program's name: the first audio track of `input` copied, or encoded as MP3,
// into `output`, whose extension chooses the container.
std::vector<std::string> AudioCopyArguments(const std::string& input, const std::string& output);
std::vector<std::string> AudioToMp3Arguments(const std::string& input, const std::string& output);

// path with the extension of its file name replaced by ext (with its dot); appended when there is none.
std::string WithExtension(const std::string& path, const std::string& ext);

struct AudioExport {
  bool ok = false;
  std::string path;     // the audio file
  bool copied = false;  // the track as it was; false: encoded as MP3
  std::string error;    // why there is none
};

// Saves the audio track of `video` beside it (NAME.EXT, or NAME-2.EXT... when that name is taken), copied
// when a container of ours takes its codec, else as MP3. Written under a temporary name first; once the audio
// file is whole, the video is removed when `removeVideo` says so. On failure nothing new is left behind and the
// video stays.
AudioExport ExportAudio(const std::string& video, bool removeVideo, const std::string& ffmpeg = {},
                        const std::string& ffprobe = {});
