#pragma once
// Downloads an HLS or DASH stream into one MP4 by running the system's ffmpeg without re-encoding.
// The playlist is read here first: to refuse DRM, to pick the best variant and to know the duration.
#include <cstdint>
#include <functional>
#include <string>

enum class PlaylistOutcome {
  Complete,   // the target holds the whole stream
  Stopped,    // stopRequested said so; nothing was left behind
  Failed,     // bad address or playlist, unreachable data, ffmpeg failed; nothing was left behind
  Protected,  // the stream is encrypted with DRM
  NoFfmpeg,   // no ffmpeg on PATH
  Busy,       // another download is writing the same file; it was left alone
};

struct PlaylistRequest {
  std::string address;    // the playlist (.m3u8 or .mpd), http or https only
  std::string target;     // the MP4 to write; it appears only when the download is complete
  std::string referer;    // sent with every request when not empty
  std::string userAgent;  // sent with every request when not empty
  // Media time done against the total duration, both in milliseconds; total is 0 when unknown.
  std::function<void(std::int64_t done, std::int64_t total)> progress;
  // Bytes of the MP4 written so far, with each progress report (for a size and a speed to show).
  std::function<void(std::int64_t bytes)> written;
  // Polled about every 100 ms while working; true ends the download as Stopped.
  std::function<bool()> stopRequested;
};

PlaylistOutcome DownloadPlaylist(const PlaylistRequest& request);
