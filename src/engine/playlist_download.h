#pragma once
// Downloads an HLS or DASH stream into one MP4, joined by the system's ffmpeg without re-encoding.
// The playlist is read here first: to refuse DRM, to pick the best variant and to know the duration. The
// segments, keys and init sections of an HLS stream (a live one followed to its end) and of a DASH manifest
// that lists its pieces are fetched here too, several at once, with the job's cookies and trust, and ffmpeg
// joins them without opening the network: read from a pipe while later pieces still arrive when the pieces of
// a whole stream simply follow one another, else from local files once all are here. Another DASH manifest is
// fetched by ffmpeg itself, over plain http only: over https it fails, since ffmpeg would not check its
// pieces' certificates.
#include <cstdint>
#include <functional>
#include <string>

class RateLimiter;
class WebSession;

enum class PlaylistOutcome {
  Complete,   // the target holds the whole stream
  Stopped,    // stopRequested said so; nothing was left behind
  Failed,     // bad address or playlist, unreachable data, ffmpeg failed; nothing was left behind
  Protected,  // the stream is encrypted with DRM
  NoFfmpeg,   // no ffmpeg on PATH
  Busy,       // another download is writing the same file; it was left alone
  Untrusted,  // a server's certificate could not be verified; nothing was left behind
};

struct PlaylistRequest {
  std::string address;  // the playlist (.m3u8 or .mpd), http or https only
  std::string target;   // the MP4 to write; it appears only when the download is complete
  std::string referer;  // sent with every request when not empty
  // The job's cookies, browser name and trust; none: a session of the download's own.
  const WebSession* session = nullptr;
  int connections = 4;  // segments fetched at once
  int retries = 0;      // further tries of a segment after a passing failure
  // Bounds the sum of all connections when the pieces are fetched here; none: no bound.
  RateLimiter* limiter = nullptr;
  // Media time done against the total duration, both in milliseconds; total is 0 when unknown. When the
  // segments are fetched here, the time is that of the segments received.
  std::function<void(std::int64_t done, std::int64_t total)> progress;
  // Bytes received (or written by ffmpeg) so far, before each progress report (for a size and a speed).
  std::function<void(std::int64_t bytes)> written;
  // Polled about every 100 ms while working; true ends the download as Stopped.
  std::function<bool()> stopRequested;
};

// reason, when given, receives the words for a Failed or Untrusted end when there are any: the server's status
// or libcurl's reason.
PlaylistOutcome DownloadPlaylist(const PlaylistRequest& request, std::string* reason = nullptr);
