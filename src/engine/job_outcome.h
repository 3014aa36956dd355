#pragma once
// How a job ended, said once by the engine; the window's row and box and zelvo-get's line and exit status
// are all rendered from it.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/error_codes.h"

enum class JobEnd : std::uint8_t {
  Completed,    // the video was received whole
  NoVideo,      // the job ended without an error and without a video
  Failed,       // an error code ended it
  Stopped,      // the user stopped it (or the program was told to end)
  Protected,    // the stream is protected by DRM
  NeedsFfmpeg,  // only ffmpeg fetches the stream, and it is not installed
};

struct JobOutcome {
  JobEnd kind = JobEnd::NoVideo;
  EngineError code = kErrNone;  // the first code the job raised: the most specific cause
  // A write failure: the target's folder and the system's reason, when known; a failed request: the server's
  // status ("the server answered 404") or libcurl's reason ("Couldn't connect to server").
  std::string reason;
  std::int64_t received = 0;  // of the video's own transfer (a page fetched to find it does not count)
  std::int64_t total = 0;     // its length; 0 when unknown
  std::string path;           // the target file
  std::string setAside;       // a file that was there under the name the target would have had
  int videoType = 0;          // VideoTypes
  // Every distinct video the page names (their addresses, in the page's order), when the rules for today's
  // pages found them; the job saved the one it was asked for.
  std::vector<std::string> videos;
  std::vector<std::string> subtitles;        // the subtitle files saved beside the video
  std::vector<std::string> subtitlesMissed;  // the addresses of the subtitles that could not be saved
};

// The outcome's words; empty where a front end says nothing.
struct OutcomeTexts {
  std::string box;     // the window's box when Download is pressed on the row
  std::string cell;    // the row's Get From cell
  std::string status;  // the row's Status cell ("error", "stopped"); empty: the progress stays shown
  std::string line;    // zelvo-get's line on standard error, after the address
};
OutcomeTexts TextsOf(const JobOutcome& outcome);

// zelvo-get's exit status for one job: 0 whole, 3 no video found, 1 otherwise.
int ExitStatusOf(JobEnd kind);

// The text of a missing ffmpeg, for every place that needs it.
inline constexpr const char* kFfmpegMissingText =
    "Cannot find the converter (ffmpeg)! Please install the \"ffmpeg\" package and start Zelvo again.";
