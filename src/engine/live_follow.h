#pragma once
// Follows a live HLS stream: reads its media playlists again and again as the stream grows, fetches each
// segment not yet fetched (with its key and init section) into a folder of the download's own, and writes
// local playlists of what was fetched once the stream has ended, for ffmpeg to join without the network.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class RateLimiter;
class WebSession;

enum class LiveEnd { Complete, Stopped, Failed, Untrusted, Protected };

struct LiveInput {
  std::string address;  // the media playlist, as read last (after redirects)
  std::string body;     // its text as read then
};

// Reads a playlist again: its text and its address after redirects; reason gets the words for a failure.
using LiveReload = std::function<LiveEnd(const std::string& address, std::string& body, std::string& finalAddress,
                                         std::string& reason)>;

struct LiveFollow {
  std::vector<LiveInput> inputs;  // the video's media playlist first, then a separate audio rendition's
  std::string folder;             // an existing folder of our own: the pieces and local playlists go there
  LiveReload reload;
  int connections = 4;                  // pieces fetched at once
  int retries = 0;                      // further tries of a piece, or of a playlist read, after a failure
  const WebSession* session = nullptr;  // cookies, browser name and trust of the job
  std::string referer;                  // sent with every piece when not empty
  RateLimiter* limiter = nullptr;       // the job's rate limit over every connection; none: no limit
  // Polled about every 100 ms; true ends the follow as Stopped.
  std::function<bool()> stopRequested;
  // After each change: the media time fetched of the first input, and every byte received so far.
  std::function<void(std::int64_t doneMs, std::int64_t bytes)> progress;
  // A stream that brings no new segment for this many target durations has stalled and fails.
  int stallTargets = 3;
};

struct LiveResult {
  LiveEnd end = LiveEnd::Failed;
  std::string reason;                  // Failed or Untrusted: the server's status, libcurl's or our words
  std::vector<std::string> playlists;  // Complete: each input's local playlist, a file name in the folder
  double seconds = 0;                  // the media time fetched of the first input
};

LiveResult FollowLiveHls(const LiveFollow& follow);
