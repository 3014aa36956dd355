// The generic extractor: an address that matches no catalogue site. The answer to the page request may
// be the video itself; else the classic rules scan the page, and when they find nothing, the rules for
// today's pages do (and, when those find nothing either, on the page's frames).
#include "engine/download_item.h"
#include "engine/error_codes.h"
#include "engine/extract_recipes.h"
#include "engine/extractors.h"
#include "engine/media_answer.h"
#include "engine/page_rules.h"
#include "engine/scanning.h"
#include "engine/web_address.h"

namespace {

// The video's address by the rules for today's pages; refused when it is not http or https. A page that
// names no video of its own may hold its player in a frame: its frames are read the same way, one level
// deep, with the page as Referer, and the first that names a video gives it.
void RequestModernCandidate(ExtractorHost& job, const std::string& text, const std::string& pageAddress) {
  const StopCheck stopped = [&job] { return job.StopRequested(); };
  PageVideos found = FindModernVideos(text, pageAddress, stopped);
  std::string holder = job.PageAddress();  // the page that names the video: its Referer
  if (found.videos.empty()) {
    const std::string referer = RefererOf(job.PageAddress());
    for (const std::string& frame : found.frames) {
      if (job.StopRequested()) return;
      std::string frameText;
      if (job.FetchFrame(frame, referer, frameText) != Fetch::Read) continue;
      PageVideos inFrame = FindModernVideos(frameText, frame, stopped);
      if (inFrame.videos.empty()) continue;
      holder = frame;  // before found, which holds frame, is replaced
      found = std::move(inFrame);
      break;
    }
  }
  if (found.videos.empty()) return;  // nothing found, or stopped before the rules were done: no further event
  job.VideosFound(found.videos);
  if (job.VideoWanted() >= found.videos.size()) return;  // the page names fewer videos now
  const std::string& candidate = found.videos[job.VideoWanted()];
  if (!IsWebAddress(candidate)) return job.RaiseError(kErrCannotOpen);
  // A track goes with the video of its media element; one that names none goes with the page's first video.
  std::vector<SubtitleTrack> tracks;
  for (SubtitleTrack& track : found.subtitles)
    if (track.video == candidate || (track.video.empty() && job.VideoWanted() == 0)) tracks.push_back(std::move(track));
  job.SaveSubtitles(tracks, RefererOf(holder));
  job.RequestMedia(candidate, holder);
}

// A video the classic rules found takes the page's subtitle tracks too: those of its media element and those
// that name none.
void SavePageTracks(ExtractorHost& job, const std::string& text, const std::string& pageAddress,
                    const std::string& stream) {
  if (!job.SubtitlesWanted()) return;
  const std::string video = ResolveAddress(pageAddress, stream);
  std::vector<SubtitleTrack> tracks;
  for (SubtitleTrack& track : FindSubtitleTracks(text, pageAddress, [&job] { return job.StopRequested(); }))
    if (track.video.empty() || track.video == video) tracks.push_back(std::move(track));
  job.SaveSubtitles(tracks, RefererOf(job.PageAddress()));
}

}  // namespace

void ExtractGeneric(ExtractorHost& job) {
  if (IsPlaylistAddress(job.PageAddress())) {
    job.RequestMedia(job.PageAddress(), {});
    return;
  }
  std::string text, finalAddress;
  switch (job.FetchPageOrMedia(text, finalAddress)) {
    case PageAnswer::Media:
      return;
    case PageAnswer::Read:
      break;
    case PageAnswer::NotOpened:
    case PageAnswer::Missing:
    case PageAnswer::TooLarge:
      return job.RaiseError(kErrNotExtracted);
  }
  ExtensionHit hit = FindMediaByExtension(text);
  ApplyMediaHit(job, hit, true);
  std::string stream = hit.Address;
  if (stream.empty()) {
    if (auto p = Pos("config=", text); p != 0) {
      std::string config = ReadForwardTo(text, p + 7, '"');
      std::string second;
      if (job.FetchDocument(config, second) != Fetch::NotOpened) {
        if (auto f = Pos(".flv", second); f != 0) stream = ReadBackToDelimiter(second, f + 3);
      }
    }
  }
  if (stream.empty()) return RequestModernCandidate(job, text, finalAddress);
  UnescapeUrl(stream);
  SavePageTracks(job, text, finalAddress, stream);
  job.RequestStream(stream);
}
