// The extractors of StopDesi, VideoRigolo, VidiLife, Ted, XPock, ClipStop, Archive, Stickam, RuTube,
// KillSomeTime, WildKO, FunnyHub, DailyHaHa, PSFights and DudeHelp.
#include "engine/download_thread.h"
#include "engine/extract_recipes.h"
#include "engine/scanning.h"
#include "sites/site_hosts.h"

namespace {

namespace hosts = site_hosts;

}  // namespace

void TDownloadThread::ExtractStopDesi() { RunForwardScan(*this, ExtractorKind::StopDesi); }

void TDownloadThread::ExtractVideoRigolo() {
  std::string text;
  if (!FetchPage(text)) return;
  auto p = Pos(".flv", text);
  if (p == 0) return;
  RequestStream(*this, HostAddress(hosts::kVideoRigolo, "/") + ReadBackToDelimiter(text, p - 1) + ".flv", true);
}

void TDownloadThread::ExtractVidiLife() {
  std::string text;
  if (!FetchPage(text)) return;
  auto p = Pos("video=", text);
  if (p == 0) return;
  std::string second = ReadForwardTo(text, p + 6, '"');
  UnescapeUrl(second);
  const std::string page = PageFileName();
  if (!DownloadToFile(page, second)) return;
  std::string secondText;
  ReadPageFile(page, secondText);
  // Any "flv" will do, also inside a longer word; the address ends with it.
  p = Pos("flv", secondText);
  if (p == 0) return;
  RequestStream(*this, ReadBackTo(secondText, p + 2, '='), true);
}

void TDownloadThread::ExtractTed() { RunForwardScan(*this, ExtractorKind::Ted); }
void TDownloadThread::ExtractXPock() { RunForwardScan(*this, ExtractorKind::XPock); }
void TDownloadThread::ExtractClipStop() { RunForwardScan(*this, ExtractorKind::ClipStop); }
void TDownloadThread::ExtractArchive() { RunMediaRecipe(*this, ExtractorKind::Archive); }

void TDownloadThread::ExtractStickam() {
  std::string text;
  if (!FetchPage(text)) return;
  auto p = Pos(".flv.", text);
  if (p == 0) return;
  RequestStream(*this, ReadBackToDelimiter(text, p - 1) + ".flv", true);
}

void TDownloadThread::ExtractRuTube() {
  auto p = Pos("v=", URL);
  if (p == 0) return;
  const std::string id = URL.substr(p + 1);
  // The stream path is made of the id's first two pairs of characters.
  if (id.size() < 4) return RaiseError(kErrNotExtracted);
  std::string path = "/" + id.substr(0, 2) + "/" + id.substr(2, 2) + "/" + id + ".iflv";
  RequestStream(*this, HostAddress(hosts::kRuTubeVideo, path), true);
}

void TDownloadThread::ExtractKillSomeTime() { RunForwardScan(*this, ExtractorKind::KillSomeTime); }

void TDownloadThread::ExtractWildKO() {
  std::string text;
  if (!FetchPage(text)) return;
  // The extension is found in any capitals; the name keeps the capitals it has in the page.
  auto p = Pos(".wmv", LowerAscii(text));
  if (p == 0) return;
  Item->VideoType.store(kVideoWMV);
  RequestStream(*this, HostAddress(hosts::kWildKO, "/videos/") + ReadBackToDelimiter(text, p + 3), true);
}

void TDownloadThread::ExtractFunnyHub() {
  std::string address = URL;
  if (auto at = address.find(".html"); at != std::string::npos) address.erase(at, 5);
  const std::string name = ReadBackTo(address, address.size(), '/');
  RequestStream(*this, HostAddress(hosts::kFunnyHubMedia, "/videos/") + name + ".flv", true);
}

void TDownloadThread::ExtractDailyHaHa() { RunMediaRecipe(*this, ExtractorKind::DailyHaHa); }
void TDownloadThread::ExtractPSFights() { RunMediaRecipe(*this, ExtractorKind::PSFights); }
void TDownloadThread::ExtractDudeHelp() { RunMediaRecipe(*this, ExtractorKind::DudeHelp); }
