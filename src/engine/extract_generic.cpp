// The generic extractor: an address that matches no catalogue site.
#include "engine/download_item.h"
#include "engine/extract_recipes.h"
#include "engine/extractors.h"
#include "engine/scanning.h"

void ExtractGeneric(ExtractorHost& job) {
  std::string text;
  if (!FetchPage(job, text)) return;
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
  if (stream.empty()) return;  // nothing found: the job ends without an event
  UnescapeUrl(stream);
  job.RequestStream(stream);
}
