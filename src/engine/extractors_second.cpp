// The extractors of MilkAndCookies, StupidVideos, Revision3, Imeem, Fugly, BroadCaster, DiscloseTV,
// GodTube, JibJab, Bolt, Jubito, LiveVideo, PeekVid, ShoutFile and Smog.
#include "engine/download_thread.h"
#include "engine/extract_recipes.h"
#include "engine/scanning.h"
#include "sites/site_hosts.h"

namespace {

namespace hosts = site_hosts;
constexpr auto npos = std::string::npos;

bool IsBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

void TDownloadThread::ExtractMilkAndCookies() {
  std::string text;
  if (!FetchPage(text)) return;
  auto p = Pos(".flv", text);
  if (p == 0) return;
  RequestStream(*this, ReadBackTo(text, p - 1, '=') + ReadForwardTo(text, p, '&'), false);
}

void TDownloadThread::ExtractStupidVideos() { RunMediaRecipe(*this, ExtractorKind::StupidVideos); }
void TDownloadThread::ExtractRevision3() { RunMediaRecipe(*this, ExtractorKind::Revision3); }
void TDownloadThread::ExtractImeem() { RunMediaRecipe(*this, ExtractorKind::Imeem); }
void TDownloadThread::ExtractFugly() { RunForwardScan(*this, ExtractorKind::Fugly); }
void TDownloadThread::ExtractBroadCaster() { RunMediaRecipe(*this, ExtractorKind::BroadCaster); }

void TDownloadThread::ExtractDiscloseTV() {
  std::string text;
  if (!FetchPage(text)) return;
  auto p = Pos("config=", text);
  if (p == 0) return RaiseError(kErrNotExtracted);
  const std::string config = ReadForwardTo(text, p + 7, '"');
  const std::string page = PageFileName();
  if (!DownloadToFile(page, config)) return RaiseError(kErrConfigNotOpened);
  std::string settings;
  ReadPageFile(page, settings);
  const std::string_view marker = "FLVPath\" Value=\"";
  p = Pos(marker, settings);
  if (p == 0) return RaiseError(kErrNotExtracted);
  RequestStream(*this, ReadForwardTo(settings, p + marker.size(), '"'), false);
}

void TDownloadThread::ExtractGodTube() {
  std::string text, address;
  if (!FetchPage(text)) return;
  if (auto p = Pos("video=", text); p != 0) {
    address = ReadForwardTo(text, p + 6, '&');
  } else {
    ExtensionHit hit = FindNonFlvMedia(text);
    if (hit.Address.empty()) return;
    ApplyMediaHit(hit, false);
    address = hit.Address;
  }
  // The address is relative to the site and is decoded before the host goes in front.
  UnescapeUrl(address);
  RequestStream(*this, HostAddress(hosts::kGodTube, "/") + address, false);
}

void TDownloadThread::ExtractJibJab() {
  // The player's configuration, not the page, names the stream: /view/123 becomes /player/config/123.
  std::string address = URL;
  auto p = Pos("view/", address);
  if (p == 0) return RequestStream(*this, address, false);
  address.replace(p - 1, 4, "player/config");
  const std::string page = PageFileName();
  std::string config;
  if (!DownloadToFile(page, address) || !ReadPageFile(page, config)) return RaiseError(kErrNotExtracted);
  const std::string_view marker = "<Source Value=\"";
  p = Pos(marker, config);
  if (p == 0) return RaiseError(kErrNotExtracted);
  RequestStream(*this, ReadForwardTo(config, p + marker.size(), '"'), false);
}

void TDownloadThread::ExtractBolt() {
  std::string text;
  if (!FetchPage(text)) return;
  std::size_t p = 0;
  for (std::string_view extension : {".flv", ".wmv", ".mov", ".avi"})
    if (p == 0) p = Pos(extension, text);
  if (p == 0) return;
  // The name keeps the extension it was found with; the player's stream is always an FLV beside it.
  std::string address = ReadBackToDelimiter(text, p + 3) + ".flv";
  UnescapeUrl(address);
  if (auto at = address.find("image"); at != npos) address.replace(at, 5, "movie");
  RequestStream(*this, address, false);
}

void TDownloadThread::ExtractJubito() { RunForwardScan(*this, ExtractorKind::Jubito); }

void TDownloadThread::ExtractLiveVideo() {
  std::string text;
  if (!FetchPage(text)) return;
  auto p = Pos("video=", text);
  if (p == 0) return;
  std::string second = ReadForwardTo(text, p + 6, '\'');
  UnescapeUrl(second);
  if (IsBlank(second)) return;
  const std::string page = PageFileName();
  if (!DownloadToFile(page, second)) return;
  std::string secondText;
  ReadPageFile(page, secondText);
  p = Pos(".flv", secondText);
  if (p == 0) return;
  RequestStream(*this, ReadBackTo(secondText, p + 3, '='), true);
}

void TDownloadThread::ExtractPeekVid() {
  auto p = Pos("vidID=", URL);
  if (p == 0) return RaiseError(kErrNotExtracted);
  const std::string id = ReadForwardTo(URL, p + 6, '\'');
  if (!IsBlank(id)) URL = HostAddress(hosts::kPeekVid, "/openvideo1.php?vidID=") + id;
  std::string text;
  if (!FetchSitePage(*this, text, MissingPage::Quiet)) return;
  const std::string_view marker = "videofile=";
  p = Pos(marker, text);
  if (p == 0) return;
  RequestStream(*this, ReadForwardTo(text, p + marker.size(), '&'), true);
}

void TDownloadThread::ExtractShoutFile() {
  std::string text;
  if (!FetchSitePage(*this, text, MissingPage::Quiet)) return;
  auto p = Pos("config=", text);
  if (p == 0) return;
  const std::string page = PageFileName();
  if (!DownloadToFile(page, ReadForwardTo(text, p + 7, '"'))) return;
  std::string config;
  ReadPageFile(page, config);
  p = Pos(".flv", config);
  if (p == 0) return;
  RequestStream(*this, ReadBackTo(config, p + 3, '"'), true);
}

void TDownloadThread::ExtractSmog() { RunForwardScan(*this, ExtractorKind::Smog); }
