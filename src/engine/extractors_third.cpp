// The extractors of StopDesi, VideoRigolo, VidiLife, Ted, XPock, ClipStop, Archive, Stickam, RuTube,
// KillSomeTime, WildKO, FunnyHub, DailyHaHa, PSFights and DudeHelp.
#include "engine/download_item.h"
#include "engine/error_codes.h"
#include "engine/extract_recipes.h"
#include "engine/extractors.h"
#include "engine/scanning.h"
#include "sites/site_hosts.h"

namespace {

namespace hosts = site_hosts;

}  // namespace

void ExtractStopDesi(ExtractorHost& job) { RunForwardScan(job, ExtractorKind::StopDesi); }

void ExtractVideoRigolo(ExtractorHost& job) {
  std::string text;
  if (!FetchPage(job, text)) return;
  auto p = Pos(".flv", text);
  if (p == 0) return;
  RequestStream(job, HostAddress(hosts::kVideoRigolo, "/") + ReadBackToDelimiter(text, p - 1) + ".flv", true);
}

void ExtractVidiLife(ExtractorHost& job) {
  std::string text;
  if (!FetchPage(job, text)) return;
  auto p = Pos("video=", text);
  if (p == 0) return;
  std::string second = ReadForwardTo(text, p + 6, '"');
  UnescapeUrl(second);
  std::string secondText;
  if (job.FetchDocument(second, secondText) == Fetch::NotOpened) return;
  // Any "flv" will do, also inside a longer word; the address ends with it.
  p = Pos("flv", secondText);
  if (p == 0) return;
  RequestStream(job, ReadBackTo(secondText, p + 2, '='), true);
}

void ExtractTed(ExtractorHost& job) { RunForwardScan(job, ExtractorKind::Ted); }
void ExtractXPock(ExtractorHost& job) { RunForwardScan(job, ExtractorKind::XPock); }
void ExtractClipStop(ExtractorHost& job) { RunForwardScan(job, ExtractorKind::ClipStop); }
void ExtractArchive(ExtractorHost& job) { RunMediaRecipe(job, ExtractorKind::Archive); }

void ExtractStickam(ExtractorHost& job) {
  std::string text;
  if (!FetchPage(job, text)) return;
  auto p = Pos(".flv.", text);
  if (p == 0) return;
  RequestStream(job, ReadBackToDelimiter(text, p - 1) + ".flv", true);
}

void ExtractRuTube(ExtractorHost& job) {
  const std::string& url = job.PageAddress();
  auto p = Pos("v=", url);
  if (p == 0) return;
  const std::string id = url.substr(p + 1);
  // The stream path is made of the id's first two pairs of characters.
  if (id.size() < 4) return job.RaiseError(kErrNotExtracted);
  std::string path = "/" + id.substr(0, 2) + "/" + id.substr(2, 2) + "/" + id + ".iflv";
  RequestStream(job, HostAddress(hosts::kRuTubeVideo, path), true);
}

void ExtractKillSomeTime(ExtractorHost& job) { RunForwardScan(job, ExtractorKind::KillSomeTime); }

void ExtractWildKO(ExtractorHost& job) {
  std::string text;
  if (!FetchPage(job, text)) return;
  // The extension is found in any capitals; the name keeps the capitals it has in the page.
  auto p = Pos(".wmv", LowerAscii(text));
  if (p == 0) return;
  job.SetVideoType(kVideoWMV);
  RequestStream(job, HostAddress(hosts::kWildKO, "/videos/") + ReadBackToDelimiter(text, p + 3), true);
}

void ExtractFunnyHub(ExtractorHost& job) {
  std::string address = job.PageAddress();
  if (auto at = address.find(".html"); at != std::string::npos) address.erase(at, 5);
  const std::string name = ReadBackTo(address, address.size(), '/');
  RequestStream(job, HostAddress(hosts::kFunnyHubMedia, "/videos/") + name + ".flv", true);
}

void ExtractDailyHaHa(ExtractorHost& job) { RunMediaRecipe(job, ExtractorKind::DailyHaHa); }
void ExtractPSFights(ExtractorHost& job) { RunMediaRecipe(job, ExtractorKind::PSFights); }
void ExtractDudeHelp(ExtractorHost& job) { RunMediaRecipe(job, ExtractorKind::DudeHelp); }
