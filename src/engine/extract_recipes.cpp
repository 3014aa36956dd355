/*
 * Turns a site's page into a stream request: fetches the page through the job, cuts a media
 * address out of its text, completes it with a host where needed and hands it back to the job.
 * RunForwardScan and RunMediaRecipe each look up the site's row in a constant table and run fixed
 * steps with that row's values. The smaller functions are those steps, and extractors with an
 * order of their own call them directly. Text positions from Pos count from 1, with 0 for no
 * match. No state is kept here between calls; results and errors go through ExtractorHost.
 */
#include "engine/extract_recipes.h"

#include <array>
#include <stdexcept>

#include "engine/download_item.h"
#include "engine/error_codes.h"
#include "sites/site_hosts.h"

namespace {

using E = ExtractorKind;
using namespace site_hosts;

// Words for the bool columns of the two tables below. All four are plain bools, so the compiler
// does not notice a word put in the wrong column.
constexpr bool kUnescape = true;
constexpr bool kAsFound = false;
constexpr bool kChangeExtension = true;
constexpr bool kKeepExtension = false;

// clang-format off
// Single-marker forward scans: the value after the marker up to the stop character.
constexpr std::array<ForwardScan, 8> kForwardScans{{
    // site            marker          stop  unescape   host in front  page file missing
    {E::Fugly,         "filename=\"",  '"',  kAsFound,  {},            MissingPage::Raises},
    {E::Jubito,        "file=",        '&',  kUnescape, {},            MissingPage::Raises},
    {E::Smog,          "flv=",         '&',  kUnescape, {},            MissingPage::Quiet},
    {E::StopDesi,      "file=",        '&',  kUnescape, {},            MissingPage::Quiet},
    {E::Ted,           "file=",        '&',  kUnescape, {},            MissingPage::Raises},
    {E::XPock,         "\"file=",      '&',  kUnescape, {},            MissingPage::Raises},
    {E::ClipStop,      "file=",        '&',  kUnescape, kClipStop,     MissingPage::Raises},
    {E::KillSomeTime,  ";flv=",        '&',  kUnescape, {},            MissingPage::Raises},
}};

// Extension-search recipes: the media name found, trimmed, with a completion in front (none when the
// name already holds "http:" and the row says so).
constexpr std::array<MediaRecipe, 8> kMediaRecipes{{
    // site           extension         cut                      host               path              "http:" unescape
    {E::StupidVideos, kKeepExtension,   NameCut::None,           kStupidVideos,     {},               false, kAsFound},
    {E::Revision3,    kKeepExtension,   NameCut::None,           {},                {},               false, kUnescape},
    {E::Imeem,        kKeepExtension,   NameCut::UpToLastU003d,  {},                {},               false, kUnescape},
    {E::BroadCaster,  kKeepExtension,   NameCut::None,           kBroadCasterVideo, "/peoplecaster/", false, kAsFound},
    {E::Archive,      kChangeExtension, NameCut::None,           kArchive,          {},               false, kUnescape},
    {E::DailyHaHa,    kChangeExtension, NameCut::None,           kDailyHaHa,        "/_vids/",        false, kUnescape},
    {E::PSFights,     kChangeExtension, NameCut::FirstCharacter, kPSFights,         {},               false, kUnescape},
    {E::DudeHelp,     kChangeExtension, NameCut::None,           kDudeHelp,         {},               true,  kUnescape},
}};
// clang-format on

template <typename Row, std::size_t N>
const Row& RowFor(const std::array<Row, N>& table, ExtractorKind site) {
  // Works for both tables because each row type has a Site field; the first matching row wins.
  for (const auto& row : table)
    if (row.Site == site) return row;
  // Reached when an extractor runs a recipe for a kind that has no row, so a new site needs its
  // row before its extractor can call the recipe.
  throw std::logic_error("extractor has no recipe row");
}

void ApplyCut(std::string& name, NameCut cut) {
  switch (cut) {
    case NameCut::None:
      break;
    case NameCut::UpToLastU003d:
      if (auto at = name.rfind("\\u003d"); at != std::string::npos) name.erase(0, at + 6);
      break;
    case NameCut::FirstCharacter:
      if (!name.empty()) name.erase(0, 1);
      break;
  }
}

}  // namespace

// False means the job has nothing more to do: whatever had to be raised has been raised, and the
// caller just returns.
bool FetchSitePage(ExtractorHost& job, std::string& text, MissingPage missing) {
  Fetch fetched = job.FetchDocument(job.PageAddress(), text);
  if (fetched == Fetch::Read) return true;
  if (fetched == Fetch::NotOpened || missing == MissingPage::Raises) job.RaiseError(kErrNotExtracted);
  return false;
}

bool FetchPage(ExtractorHost& job, std::string& text) { return FetchSitePage(job, text, MissingPage::Raises); }

// The path must bring its own leading slash, as none is added between the two parts.
std::string HostAddress(std::string_view host, std::string_view path) {
  std::string address = "http://";
  address += host;
  address += path;
  return address;
}

void RequestStream(ExtractorHost& job, std::string address, bool unescape) {
  if (unescape) UnescapeUrl(address);
  // Tested after unescaping, and an empty address ends the job without an event. An address begun
  // by HostAddress is never empty, so this concerns bare values only.
  if (address.empty()) return;
  job.RequestStream(address);
}

// Callers apply the hit before they request the stream, so the type and extension are set by the
// time the download starts.
void ApplyMediaHit(ExtractorHost& job, const ExtensionHit& hit, bool changeExtension) {
  if (hit.VideoType == kVideoFLV) return;
  job.SetVideoType(hit.VideoType);
  if (changeExtension) job.SetTargetExtension(hit.Extension);
}

ExtensionHit FindNonFlvMedia(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, int>, 3> kExtensions{
      {{".wmv", kVideoWMV}, {".mov", kVideoMOV}, {".avi", kVideoAVI}}};
  // The order of the list decides, not the order in the text: with "a.mov" early in the page and
  // "b.wmv" later, the result is "b.wmv". The name is read back from the character before the dot,
  // so the extension is added again.
  for (const auto& [extension, type] : kExtensions) {
    if (auto p = Pos(extension, text); p != 0)
      return {ReadBackToDelimiter(text, p - 1) + std::string(extension), type, std::string(extension)};
  }
  return {};
}

void RunForwardScan(ExtractorHost& job, ExtractorKind site) {
  const ForwardScan& scan = RowFor(kForwardScans, site);
  std::string text;
  if (!FetchSitePage(job, text, scan.Missing)) return;
  auto p = Pos(scan.Marker, text);
  if (p == 0) return;  // no marker: the job ends without an event
  // In "file=a.flv&x=1" the marker is at 1 and is 5 long, so reading starts at 6 and gives
  // "a.flv".
  std::string value = ReadForwardTo(text, p + scan.Marker.size(), scan.Stop);
  std::string stream = scan.Host.empty() ? value : HostAddress(scan.Host, value);
  RequestStream(job, std::move(stream), scan.Unescape);
}

void RunMediaRecipe(ExtractorHost& job, ExtractorKind site) {
  const MediaRecipe& recipe = RowFor(kMediaRecipes, site);
  std::string text;
  if (!FetchSitePage(job, text, MissingPage::Raises)) return;
  ExtensionHit hit = FindMediaByExtension(text);
  if (hit.Address.empty()) return;  // no media name: the job ends without an event
  ApplyMediaHit(job, hit, recipe.ChangeExtension);
  std::string name = hit.Address;
  ApplyCut(name, recipe.Cut);
  // The host goes in front unless the row has none, or the row keeps absolute names and this one
  // holds "http:". The test runs on the name after its cut.
  bool complete = !recipe.Host.empty() && !(recipe.KeepAbsolute && name.find("http:") != std::string::npos);
  std::string stream = complete ? HostAddress(recipe.Host, recipe.Path) + name : name;
  // Unescaping comes last, so the search, the cut and the "http:" test all see the name as the
  // page spells it.
  RequestStream(job, std::move(stream), recipe.Unescape);
}
