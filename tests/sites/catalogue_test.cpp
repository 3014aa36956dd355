/*
 * Checks the table of sites for size and consistency, then checks how an address leads to a row
 * and to two names. Rows are numbered from 1 in SiteRow and in a match, while the container from
 * SiteCatalogue is indexed from 0. The Recognition suite sends every address through all three
 * lookups, since they can give different sites for the same address.
 */
#include "sites/catalogue.h"

#include <gtest/gtest.h>

namespace {

TEST(Catalogue, HasHundredRowsAndNoMarkerInsideAnother) {
  const auto& rows = SiteCatalogue();
  ASSERT_EQ(rows.size(), 100u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // An empty marker would be found at position 0 of any text.
    ASSERT_FALSE(rows[i].Marker.empty()) << "row " << i + 1;
    // Both orders of a pair are tried, as containment works one way only. Equal markers fail too.
    for (std::size_t j = 0; j < rows.size(); ++j) {
      if (i == j) continue;
      EXPECT_EQ(rows[j].Marker.find(rows[i].Marker), std::string_view::npos)
          << "marker of row " << i + 1 << " stands inside the marker of row " << j + 1;
    }
  }
}

// Rows are visited in ascending order, so the expected pairs must be listed that way.
TEST(Catalogue, ListNamesDifferInExactlySixRows) {
  std::vector<std::pair<int, std::string_view>> differing;
  for (int row = 1; row <= kSiteCount; ++row)
    if (SiteRow(row).ListName != SiteRow(row).DisplayName) differing.push_back({row, SiteRow(row).ListName});
  // clang-format off
  std::vector<std::pair<int, std::string_view>> expected{
      {1, "Youtube"}, {8, "MetaCafe"}, {29, "MentalFunk"}, {54, "God Tube"}, {77, "Stckam"}, {80, "Funny Junk"}};
  // clang-format on
  EXPECT_EQ(differing, expected);
}

TEST(Catalogue, FiftyNineRowsUseTheGenericExtractor) {
  int generic = 0;
  for (const auto& row : SiteCatalogue()) generic += row.Extractor == ExtractorKind::Generic;
  EXPECT_EQ(generic, 59);
}

struct Case {
  const char* address;
  int row;  // 0: none
  const char* display;
  const char* list;
};

class Recognition : public ::testing::TestWithParam<Case> {};

// The two names are looked up separately: the flurl.com address that mentions godtube.com gives
// row 53 and "Flurl", but the list name "God Tube" of row 54. Upper case in the host gives no
// match.
TEST_P(Recognition, FindsRowAndNames) {
  const Case& c = GetParam();
  auto match = FindSite(c.address);
  // Zero can stand for no match because rows start at 1.
  EXPECT_EQ(match ? match->Row : 0, c.row);
  EXPECT_EQ(GetSiteName(c.address), c.display);
  EXPECT_EQ(GetListSiteName(c.address), c.list);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Addresses, Recognition,
    ::testing::Values(
        Case{"http://www.youtube.com/watch?v=abc123", 1, "YouTube", "Youtube"},
        Case{"http://WWW.YOUTUBE.COM/watch?v=abc123", 0, "Unknown", ""},
        Case{"http://video.google.com/videoplay?docid=42", 2, "Google", "Google"},
        Case{"http://www.metacafe.com/watch/1/x/", 8, "Metacafe", "MetaCafe"},
        Case{"http://example.org/share?u=http://www.break.com/index/x.html", 7, "Break", "Break"},
        Case{"http://anything.example/openvideo1.php?vidID=77", 61, "PeekVid", "PeekVid"},
        Case{"http://www.yourfilehost.com/media.php?u=http://video.afriville.com/v/1", 45, "Afriville", "YourFileHost"},
        Case{"http://www.flurl.com/item?from=godtube.com", 53, "Flurl", "God Tube"},
        Case{"http://www.godtube.com/view_video.php?viewkey=1", 54, "GodTube", "God Tube"},
        Case{"http://lizo.com/v/1", 59, "Lizo.com", "Lizo.com"},
        Case{"http://www.stickam.com/viewMedia.do?mId=1", 77, "Stickam", "Stckam"},
        Case{"http://www.webflake.com/v/1", 100, "WebFlake", "WebFlake"},
        Case{"http://127.0.0.1:8080/page.html", 0, "Unknown", ""},
        Case{"", 0, "Unknown", ""}));
// clang-format on

}  // namespace
