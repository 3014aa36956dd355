// The extractors of the big sites: YouTube, Google Video (with its second dispatch), DailyMotion, iFilm,
// MySpace, BlipTv, Break, Metacafe, PutFile, Grouper, and Clips4US with its embedded Metacafe player.
#include "engine/download_item.h"
#include "engine/error_codes.h"
#include "engine/extract_recipes.h"
#include "engine/extractors.h"
#include "engine/scanning.h"
#include "sites/site_hosts.h"

namespace {

namespace hosts = site_hosts;
constexpr auto npos = std::string::npos;

// The value after the first occurrence of marker, up to stop; false when the marker is missing.
bool CopyAfterMarker(std::string_view text, std::string_view marker, char stop, std::string& value) {
  auto p = Pos(marker, text);
  if (p == 0) return false;
  value = CopyUntil(text, p + marker.size(), stop);
  return true;
}

// Second dispatch of a Google video page's link: Google's own row is tested last and its links are
// requested directly, and MilkAndCookies pages go to the generic extractor.
void DispatchGoogleLink(ExtractorHost& job, const std::string& link) {
  const auto& rows = SiteCatalogue();
  for (const SiteEntry& row : rows) {
    if (row.Extractor == ExtractorKind::Google || link.find(row.Marker) == npos) continue;
    RunExtractor(row.Extractor == ExtractorKind::MilkAndCookies ? ExtractorKind::Generic : row.Extractor, job);
    return;
  }
  for (const SiteEntry& row : rows) {
    if (row.Extractor == ExtractorKind::Google && link.find(row.Marker) != npos) {
      job.RequestStream(FixGoogleLink(link));
      return;
    }
  }
  RunExtractor(ExtractorKind::Generic, job);
}

// Metacafe's player document names the stream; Metacafe pages and Clips4US's embedded players share it.
void RequestMetacafePlayer(ExtractorHost& job, const std::string& id) {
  const std::string player = HostAddress(hosts::kMetacafeWeb, "/fplayer.php?itemID=") + id + "&t=embedded";
  std::string text;
  if (job.FetchDocument(player, text) == Fetch::NotOpened) {
    job.RaiseError(kErrConfigNotOpened);
    return;
  }
  std::string stream;
  if (!CopyAfterMarker(text, "url=\"", '"', stream)) {
    job.RaiseError(kErrNotExtracted);
    return;
  }
  RequestStream(job, stream, false);
}

}  // namespace

void ExtractYouTube(ExtractorHost& job) {
  std::string text, id;
  if (!FetchPage(job, text)) return;
  if (!CopyAfterMarker(text, "watch_fullscreen?video_id=", '"', id)) return job.RaiseError(kErrNotExtracted);
  if (id.empty()) return;
  RequestStream(job, HostAddress(hosts::kYouTube, "/get_video.php?video_id=") + id, false);
}

void ExtractGoogle(ExtractorHost& job) {
  // The page is read whether or not it arrived: a missing page is a missing content address.
  std::string text;
  if (job.FetchDocument(job.PageAddress(), text) == Fetch::NotOpened) return;
  std::string link;
  if (!CopyAfterMarker(text, "window.location.href = url ? url : \"", '"', link))
    return job.RaiseError(kErrNoContentUrl);
  if (auto at = link.find("\\u003d"); at != npos) link.replace(at, 6, "=");
  job.SetPageAddress(link);
  DispatchGoogleLink(job, link);
}

std::string FixGoogleLink(const std::string& link) {
  std::string fixed = link;
  if (auto at = fixed.find("play"); at != npos) {
    fixed.replace(at, 4, "file/");
    fixed += "&itag=5";
  }
  return fixed;
}

void ExtractDailyMotion(ExtractorHost& job) {
  std::string text, stream;
  if (!FetchPage(job, text)) return;
  if (!CopyAfterMarker(text, "addVariable(\"url\", \"", '"', stream)) return job.RaiseError(kErrNotExtracted);
  RequestStream(job, stream, true);
}

void ExtractIFilm(ExtractorHost& job) {
  std::string text;
  if (!FetchPage(job, text)) return;
  auto p = Pos(".flv", text);
  if (p == 0) return job.RaiseError(kErrNotExtracted);
  // The name sits between two asterisks of the player's parameters.
  std::string stream = ReadBackTo(text, p, '*') + ReadForwardTo(text, p + 1, '*');
  if (auto at = stream.find("$h="); at != npos) stream[at] = '&';
  RequestStream(job, stream, false);
}

void ExtractMySpace(ExtractorHost& job) {
  const std::string& url = job.PageAddress();
  auto p = Pos("videoid=", LowerAscii(url));
  if (p == 0) return;
  std::string id = CopyUntil(url, p + 8, '&');
  if (id.empty()) return;
  // The content path needs the id's first five and last four characters.
  if (id.size() < 5) return job.RaiseError(kErrNotExtracted);
  const std::size_t n = id.size();
  std::string path =
      "/00" + id.substr(0, 5) + "/" + id[n - 1] + id[n - 2] + "/" + id[n - 3] + id[n - 4] + "/" + id + ".flv";
  RequestStream(job, HostAddress(hosts::kMySpaceMovieContent, path), false);
}

void ExtractBlipTv(ExtractorHost& job) {
  std::string text, stream;
  if (!FetchPage(job, text)) return;
  if (!CopyAfterMarker(text, "setPrimaryMediaUrl(\"", '"', stream)) return job.RaiseError(kErrNotExtracted);
  RequestStream(job, stream, false);
}

void ExtractBreak(ExtractorHost& job) {
  std::string text, name, path;
  if (!FetchPage(job, text)) return;
  // Both markers are looked for, and each missing one is reported.
  bool haveName = CopyAfterMarker(text, "sGlobalFileName='", '\'', name);
  if (!haveName) job.RaiseError(kErrNotExtracted);
  bool havePath = CopyAfterMarker(text, "sGlobalContentFilePath='", '\'', path);
  if (!havePath) job.RaiseError(kErrNotExtracted);
  if (!haveName || !havePath) return;
  RequestStream(job, HostAddress(hosts::kBreakMedia, "/dnet/media/") + path + "/" + name + ".flv", false);
}

void ExtractMetacafe(ExtractorHost& job) {
  std::string text;
  if (!FetchPage(job, text)) return;
  auto p = Pos("itemID=", text);
  if (p == 0) return job.RaiseError(kErrNotExtracted);
  auto end = text.find_first_of("&\"", p + 6);
  std::string id = text.substr(p + 6, end == npos ? npos : end - (p + 6));
  RequestMetacafePlayer(job, id);
}

void ExtractClips4US(ExtractorHost& job) {
  std::string text, id;
  if (!FetchPage(job, text)) return;
  const std::string player = std::string(hosts::kMetacafe) + "/fplayer/";
  if (!CopyAfterMarker(text, player, '/', id)) return job.RaiseError(kErrNotExtracted);
  RequestMetacafePlayer(job, id);
}

void ExtractPutFile(ExtractorHost& job) {
  std::string text, stream;
  if (!FetchPage(job, text)) return;
  if (CopyAfterMarker(text, "addVariable(\"flv\", \"", '"', stream)) return RequestStream(job, stream, false);
  auto p = Pos(".wmv", text);
  if (p == 0) return job.RaiseError(kErrNotExtracted);
  ExtensionHit hit{ReadBackTo(text, p - 1, '"') + ".wmv", kVideoWMV, ".wmv"};
  ApplyMediaHit(job, hit, true);
  RequestStream(job, hit.Address, false);
}

void ExtractGrouper(ExtractorHost& job) {
  std::string text;
  if (!FetchPage(job, text)) return;
  auto p = Pos(".flv", text);
  if (p == 0) return job.RaiseError(kErrNotExtracted);
  RequestStream(job, ReadBackTo(text, p - 1, '=') + ".flv", false);
}
