// The extractors of MilkAndCookies, StupidVideos, Revision3, Imeem, Fugly, BroadCaster, DiscloseTV,
// GodTube, JibJab, Bolt, Jubito, LiveVideo, PeekVid, ShoutFile and Smog.
#include "engine/download_item.h"
#include "engine/error_codes.h"
#include "engine/extract_recipes.h"
#include "engine/extractors.h"
#include "engine/scanning.h"
#include "sites/site_hosts.h"

namespace {

namespace hosts = site_hosts;
constexpr auto npos = std::string::npos;

// True for an empty text too; only spaces count as blank, not tabs or line breaks.
bool IsBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

void ExtractMilkAndCookies(ExtractorHost& job) {
  std::string text;
  if (!FetchPage(job, text)) return;
  auto p = Pos(".flv", text);
  if (p == 0) return;
  // Joins two halves that meet at the dot: "file=a/b.flv?k=1&x=2" gives "a/b" backwards and
  // ".flv?k=1" forwards, so a query after the extension is kept.
  RequestStream(job, ReadBackTo(text, p - 1, '=') + ReadForwardTo(text, p, '&'), false);
}

// The one-line extractors differ only in their table rows. The row is looked up before the page is
// fetched, so a kind without one throws before any request is made.
void ExtractStupidVideos(ExtractorHost& job) { RunMediaRecipe(job, ExtractorKind::StupidVideos); }
void ExtractRevision3(ExtractorHost& job) { RunMediaRecipe(job, ExtractorKind::Revision3); }
void ExtractImeem(ExtractorHost& job) { RunMediaRecipe(job, ExtractorKind::Imeem); }
void ExtractFugly(ExtractorHost& job) { RunForwardScan(job, ExtractorKind::Fugly); }
void ExtractBroadCaster(ExtractorHost& job) { RunMediaRecipe(job, ExtractorKind::BroadCaster); }

void ExtractDiscloseTV(ExtractorHost& job) {
  std::string text;
  if (!FetchPage(job, text)) return;
  auto p = Pos("config=", text);
  if (p == 0) return job.RaiseError(kErrNotExtracted);
  const std::string config = ReadForwardTo(text, p + 7, '"');
  std::string settings;
  // Only a request that could not be opened ends here. A missing document leaves settings empty,
  // so the marker search below fails and raises kErrNotExtracted instead.
  if (job.FetchDocument(config, settings) == Fetch::NotOpened) return job.RaiseError(kErrConfigNotOpened);
  const std::string_view marker = "FLVPath\" Value=\"";
  p = Pos(marker, settings);
  if (p == 0) return job.RaiseError(kErrNotExtracted);
  RequestStream(job, ReadForwardTo(settings, p + marker.size(), '"'), false);
}

void ExtractGodTube(ExtractorHost& job) {
  std::string text, address;
  if (!FetchPage(job, text)) return;
  if (auto p = Pos("video=", text); p != 0) {
    address = ReadForwardTo(text, p + 6, '&');
  } else {
    ExtensionHit hit = FindNonFlvMedia(text);
    if (hit.Address.empty()) return;
    // Sets the video's type but leaves the target's extension as it was.
    ApplyMediaHit(job, hit, false);
    address = hit.Address;
  }
  // The address is relative to the site and is decoded before the host goes in front.
  UnescapeUrl(address);
  // Already decoded above, so false keeps it from being decoded a second time.
  RequestStream(job, HostAddress(hosts::kGodTube, "/") + address, false);
}

void ExtractJibJab(ExtractorHost& job) {
  // The player's configuration, not the page, names the stream: /view/123 becomes /player/config/123.
  std::string address = job.PageAddress();
  auto p = Pos("view/", address);
  // An address without "view/" is itself requested as the stream.
  if (p == 0) return RequestStream(job, address, false);
  // Pos counts from 1 and replace from 0, so p - 1 is the "v". Four characters go, and the slash
  // before the id stays.
  address.replace(p - 1, 4, "player/config");
  std::string config;
  if (job.FetchDocument(address, config) != Fetch::Read) return job.RaiseError(kErrNotExtracted);
  const std::string_view marker = "<Source Value=\"";
  p = Pos(marker, config);
  if (p == 0) return job.RaiseError(kErrNotExtracted);
  RequestStream(job, ReadForwardTo(config, p + marker.size(), '"'), false);
}

void ExtractBolt(ExtractorHost& job) {
  std::string text;
  if (!FetchPage(job, text)) return;
  std::size_t p = 0;
  // The list gives the priority: once an extension is found, the later ones are not searched, even
  // if they stand earlier in the page.
  for (std::string_view extension : {".flv", ".wmv", ".mov", ".avi"})
    if (p == 0) p = Pos(extension, text);
  if (p == 0) return;
  // The name keeps the extension it was found with; the player's stream is always an FLV beside it.
  std::string address = ReadBackToDelimiter(text, p + 3) + ".flv";
  UnescapeUrl(address);
  // Only the first "image" is changed: a page naming "a/image/x.wmv" ends up requesting
  // "a/movie/x.wmv.flv".
  if (auto at = address.find("image"); at != npos) address.replace(at, 5, "movie");
  RequestStream(job, address, false);
}

void ExtractJubito(ExtractorHost& job) { RunForwardScan(job, ExtractorKind::Jubito); }

void ExtractLiveVideo(ExtractorHost& job) {
  std::string text;
  if (!FetchPage(job, text)) return;
  auto p = Pos("video=", text);
  if (p == 0) return;
  std::string second = ReadForwardTo(text, p + 6, '\'');
  // Decoded before use because this value is itself the address of the next document; what is left
  // blank ends the job without an event.
  UnescapeUrl(second);
  if (IsBlank(second)) return;
  std::string secondText;
  if (job.FetchDocument(second, secondText) == Fetch::NotOpened) return;
  p = Pos(".flv", secondText);
  if (p == 0) return;
  // p + 3 is the last letter of ".flv", so the text read back to the "=" already holds the
  // extension.
  RequestStream(job, ReadBackTo(secondText, p + 3, '='), true);
}

void ExtractPeekVid(ExtractorHost& job) {
  // The id comes from the job's address, not from a page, so a missing one is reported before
  // anything is fetched.
  auto p = Pos("vidID=", job.PageAddress());
  if (p == 0) return job.RaiseError(kErrNotExtracted);
  const std::string id = ReadForwardTo(job.PageAddress(), p + 6, '\'');
  // Must come before FetchSitePage, which fetches whatever page address the job holds at that
  // moment. A blank id leaves the address unchanged.
  if (!IsBlank(id)) job.SetPageAddress(HostAddress(hosts::kPeekVid, "/openvideo1.php?vidID=") + id);
  std::string text;
  if (!FetchSitePage(job, text, MissingPage::Quiet)) return;
  const std::string_view marker = "videofile=";
  p = Pos(marker, text);
  if (p == 0) return;
  RequestStream(job, ReadForwardTo(text, p + marker.size(), '&'), true);
}

void ExtractShoutFile(ExtractorHost& job) {
  std::string text;
  if (!FetchSitePage(job, text, MissingPage::Quiet)) return;
  auto p = Pos("config=", text);
  if (p == 0) return;
  std::string config;
  // The page only names a configuration document, and the stream is looked for there. A missing
  // document leaves config empty, and the search below then ends the job quietly.
  if (job.FetchDocument(ReadForwardTo(text, p + 7, '"'), config) == Fetch::NotOpened) return;
  p = Pos(".flv", config);
  if (p == 0) return;
  RequestStream(job, ReadBackTo(config, p + 3, '"'), true);
}

// Its row is marked Quiet, so a missing page file raises nothing.
void ExtractSmog(ExtractorHost& job) { RunForwardScan(job, ExtractorKind::Smog); }
