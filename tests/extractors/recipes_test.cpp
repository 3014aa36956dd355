// The data the extractors build on, and the Google link fix, without a network.
#include <gtest/gtest.h>

#include <string>

#include "engine/extractors.h"
#include "sites/catalogue.h"
#include "sites/site_hosts.h"

namespace {

// Checks that the media host names agree with the markers in the site catalogue, and that play
// links for Google videos turn into file addresses. The host checks look up a catalogue row by
// extractor kind; the search returns the first match and throws when there is none, so a missing
// row fails the test instead of giving an empty marker to compare with.
const SiteEntry& RowOf(ExtractorKind kind) {
  for (const SiteEntry& row : SiteCatalogue())
    if (row.Extractor == kind) return row;
  throw std::logic_error("no catalogue row");
}

TEST(SiteHosts, BelongToTheirCatalogueRows) {
  using E = ExtractorKind;
  namespace h = site_hosts;
  EXPECT_EQ(h::kYouTube, RowOf(E::YouTube).Marker);
  EXPECT_EQ(h::kMetacafe, RowOf(E::Metacafe).Marker);
  EXPECT_EQ(std::string(h::kMetacafeWeb), "www." + std::string(h::kMetacafe));
  struct {
    std::string_view host;
    ExtractorKind site;
  } hosts[] = {
      {h::kMySpaceMovieContent, E::MySpace},
      {h::kBreakMedia, E::Break},
      {h::kBroadCasterVideo, E::BroadCaster},
      {h::kStupidVideos, E::StupidVideos},
      {h::kGodTube, E::GodTube},
      {h::kVideoRigolo, E::VideoRigolo},
      {h::kClipStop, E::ClipStop},
      {h::kArchive, E::Archive},
      {h::kRuTubeVideo, E::RuTube},
      {h::kWildKO, E::WildKO},
      {h::kFunnyHubMedia, E::FunnyHub},
      {h::kDailyHaHa, E::DailyHaHa},
      {h::kPSFights, E::PSFights},
      {h::kDudeHelp, E::DudeHelp},
  };
  for (const auto& [host, site] : hosts) {
    const std::string_view marker = RowOf(site).Marker;
    // The index below would wrap around for a host no longer than its marker, so the length comes
    // first. With a host of 12 characters and a marker of 8, the dot must stand at index 3.
    ASSERT_GE(host.size(), marker.size() + 1) << host;
    // A server of the site itself: its registered domain, under one more label.
    EXPECT_TRUE(host.ends_with(marker) && host[host.size() - marker.size() - 1] == '.') << host;
  }
}

TEST(FixGoogleLink, TurnsThePlayPageIntoTheFileAddress) {
  struct {
    const char* link;
    const char* fixed;
  } cases[] = {
      {"http://video.google.com/videoplay?docid=42", "http://video.google.com/videofile/?docid=42&itag=5"},
      {"http://video.google.com/videoplay?docid=42&q=play",
       "http://video.google.com/videofile/?docid=42&q=play&itag=5"},
      {"http://vp.video.google.com/videodownload?docid=43", "http://vp.video.google.com/videodownload?docid=43"},
  };
  // The last case is a download address already and must come back unchanged, without an added
  // itag.
  for (const auto& c : cases) EXPECT_EQ(FixGoogleLink(c.link), c.fixed) << c.link;
}

}  // namespace
