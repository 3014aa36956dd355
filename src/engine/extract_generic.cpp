// The generic extractor: an address that matches no catalogue site. The answer to the page request may
// be the video itself; else the design's rules scan the page, and when they find nothing, the rules for
// today's pages do.
#include "engine/download_item.h"
#include "engine/error_codes.h"
#include "engine/extract_recipes.h"
#include "engine/extractors.h"
#include "engine/media_answer.h"
#include "engine/page_rules.h"
#include "engine/scanning.h"
#include "engine/web_address.h"

namespace {

// The video's address by the rules for today's pages; refused when it is not http or https.
void RequestModernCandidate(ExtractorHost& job, const std::string& text, const std::string& pageAddress) {
  const std::string candidate = FindModernCandidate(text, pageAddress, [&job] { return job.StopRequested(); });
  if (candidate.empty()) return;  // nothing found, or stopped before the rules were done: no further event
  if (!IsWebAddress(candidate)) return job.RaiseError(kErrCannotOpen);
  job.RequestMedia(candidate, job.PageAddress());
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
  job.RequestStream(stream);
}
