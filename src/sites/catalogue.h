#pragma once
// The fixed, ordered catalogue of the video sites Zelvo knows, and recognition of a site from a page address.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// clang-format off
enum class ExtractorKind : std::uint8_t {
  Generic,
  YouTube, Google, DailyMotion, IFilm, MySpace, BlipTv, Break, Metacafe, PutFile, Grouper, Clips4US,
  MilkAndCookies, StupidVideos, Revision3, Imeem, Fugly, BroadCaster, DiscloseTV, GodTube, JibJab, Bolt,
  Jubito, LiveVideo, PeekVid, ShoutFile, Smog,
  StopDesi, VideoRigolo, VidiLife, Ted, XPock, ClipStop, Archive, Stickam, RuTube, KillSomeTime, WildKO,
  FunnyHub, DailyHaHa, PSFights, DudeHelp,
};
// clang-format on

struct SiteEntry {
  std::string_view Marker;       // searched for, byte for byte, anywhere in the address
  std::string_view DisplayName;  // GetSiteName
  std::string_view ListName;     // GetListSiteName
  ExtractorKind Extractor;
};

inline constexpr int kSiteCount = 100;
const std::array<SiteEntry, kSiteCount>& SiteCatalogue();

// Row numbers are 1-based, as the catalogue is numbered.
const SiteEntry& SiteRow(int row);

struct SiteMatch {
  int Row;
  const SiteEntry* Entry;
};

// First row in table order whose marker occurs in the address.
std::optional<SiteMatch> FindSite(std::string_view address);
// Display name; row 46 is tested before row 45. "Unknown" when nothing matches.
std::string GetSiteName(std::string_view address);
// List name; row 54 is tested before row 53. Empty when nothing matches.
std::string GetListSiteName(std::string_view address);
