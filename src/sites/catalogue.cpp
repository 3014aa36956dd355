/*
 * Recognises a video site by its page address: each row of a fixed table pairs a marker text with
 * two names and a kind of extractor, and the first row whose marker occurs in the address wins.
 * Rows are numbered from 1, one more than their array index. FindSite walks the table as it
 * stands, while the two name functions share a walk in which one pair of rows changes places, so
 * the order of the rows is part of the result. The table is constant, so no call depends on an
 * earlier one.
 */
#include "sites/catalogue.h"

#include <stdexcept>

namespace {

using E = ExtractorKind;

// Host markers are the registered domains the sites' page addresses carried; rows 2, 46 and 74 are the
// services' video subdomains. Row 61 is recognised by a piece of its path.
// clang-format off
constexpr std::array<SiteEntry, kSiteCount> kCatalogue{{
    {"youtube.com", "YouTube", "Youtube", E::YouTube},                          // 1
    {"video.google.com", "Google", "Google", E::Google},                        // 2
    {"dailymotion.com", "DailyMotion", "DailyMotion", E::DailyMotion},          // 3
    {"ifilm.com", "iFilm", "iFilm", E::IFilm},                                  // 4
    {"myspace.com", "MySpace", "MySpace", E::MySpace},                          // 5
    {"blip.tv", "BlipTv", "BlipTv", E::BlipTv},                                 // 6
    {"break.com", "Break", "Break", E::Break},                                  // 7
    {"metacafe.com", "Metacafe", "MetaCafe", E::Metacafe},                      // 8
    {"putfile.com", "PutFile", "PutFile", E::PutFile},                          // 9
    {"grouper.com", "Grouper", "Grouper", E::Grouper},                          // 10
    {"5min.com", "5Min", "5Min", E::Generic},                                   // 11
    {"abum.com", "ABum", "ABum", E::Generic},                                   // 12
    {"bored.net", "BoredNet", "BoredNet", E::Generic},                          // 13
    {"broadcaster.com", "BroadCaster", "BroadCaster", E::BroadCaster},          // 14
    {"chillpocket.com", "ChillPocket", "ChillPocket", E::Generic},              // 15
    {"devilducky.com", "DevilDucky", "DevilDucky", E::Generic},                 // 16
    {"dissacration.com", "Dissacration", "Dissacration", E::Generic},           // 17
    {"weakgame.com", "WeakGame", "WeakGame", E::Generic},                       // 18
    {"fark.com", "Fark", "Fark", E::Generic},                                   // 19
    {"flix.com", "Flix", "Flix", E::Generic},                                   // 20
    {"fugly.com", "Fugly", "Fugly", E::Fugly},                                  // 21
    {"funnyordie.com", "FunnyOrdie", "FunnyOrdie", E::Generic},                 // 22
    {"guba.com", "Guba", "Guba", E::Generic},                                   // 23
    {"imeem.com", "Imeem", "Imeem", E::Imeem},                                  // 24
    {"jokeroo.com", "Jokeroo", "Jokeroo", E::Generic},                          // 25
    {"izlesene.com", "Izlesene", "Izlesene", E::Generic},                       // 26
    {"kewego.com", "Kewego", "Kewego", E::Generic},                             // 27
    {"lulu.tv", "Lulu", "Lulu", E::Generic},                                    // 28
    {"mentalfunk.com", "Mental", "MentalFunk", E::Generic},                     // 29
    {"muchosucko.com", "Muchosucko", "Muchosucko", E::Generic},                 // 30
    {"plsthx.com", "Plsthx", "Plsthx", E::Generic},                             // 31
    {"revision3.com", "Revision3", "Revision3", E::Revision3},                  // 32
    {"spikedhumor.com", "SpikedHumor", "SpikedHumor", E::Generic},              // 33
    {"stupidvideos.com", "StupidVideos", "StupidVideos", E::StupidVideos},      // 34
    {"tetesaclaques.tv", "Tetesaclaques", "Tetesaclaques", E::Generic},         // 35
    {"thatlitevideosite.com", "ThatLiteVideoSite", "ThatLiteVideoSite", E::Generic},  // 36
    {"thatvideosite.com", "ThatVideoSite", "ThatVideoSite", E::Generic},        // 37
    {"tontuyau.com", "Tontuyau", "Tontuyau", E::Generic},                       // 38
    {"totallycrap.com", "TotallyCrap", "TotallyCrap", E::Generic},              // 39
    {"milkandcookies.com", "MilkAndCookies", "MilkAndCookies", E::MilkAndCookies},  // 40
    {"uonline.com", "UOnline", "UOnline", E::Generic},                          // 41
    {"vidfan.com", "VidFan", "VidFan", E::Generic},                             // 42
    {"vidmax.com", "VidMax", "VidMax", E::Generic},                             // 43
    {"wideo.fr", "Wideo", "Wideo", E::Generic},                                 // 44
    {"yourfilehost.com", "YourFileHost", "YourFileHost", E::Generic},           // 45
    {"video.afriville.com", "Afriville", "Afriville", E::Generic},              // 46
    {"clips4us.com", "Clips4US", "Clips4US", E::Clips4US},                      // 47
    {"disclose.tv", "DiscloseTV", "DiscloseTV", E::DiscloseTV},                 // 48
    {"ebaumsworld.com", "eBaumsWorld", "eBaumsWorld", E::Generic},              // 49
    {"vume.com", "Vume", "Vume", E::Generic},                                   // 50
    {"ejb.com", "EJB", "EJB", E::Generic},                                      // 51
    {"flicklife.com", "FlickLife", "FlickLife", E::Generic},                    // 52
    {"flurl.com", "Flurl", "Flurl", E::Generic},                                // 53
    {"godtube.com", "GodTube", "God Tube", E::GodTube},                         // 54
    {"jibjab.com", "JibJab", "JibJab", E::JibJab},                              // 55
    {"bolt.com", "Bolt", "Bolt", E::Bolt},                                      // 56
    {"jubito.com", "Jubito", "Jubito", E::Jubito},                              // 57
    {"livevideo.com", "LiveVideo", "LiveVideo", E::LiveVideo},                  // 58
    {"lizo.com", "Lizo.com", "Lizo.com", E::Generic},                           // 59
    {"nothingtoxic.com", "NothingToxic", "NothingToxic", E::Generic},           // 60
    {"openvideo1.php?vidID=", "PeekVid", "PeekVid", E::PeekVid},                // 61
    {"photobucket.com", "PhotoBucket", "PhotoBucket", E::Generic},              // 62
    {"pickle.com", "Pickle", "Pickle", E::Generic},                             // 63
    {"radioactif.com", "RadioActif", "RadioActif", E::Generic},                 // 64
    {"shoutfile.com", "ShoutFile", "ShoutFile", E::ShoutFile},                  // 65
    {"smog.pl", "Smog.pl", "Smog.pl", E::Smog},                                 // 66
    {"stopdesi.com", "StopDesi", "StopDesi", E::StopDesi},                      // 67
    {"tonclip.com", "TonClip", "TonClip", E::Generic},                          // 68
    {"videorigolo.com", "VideoRigolo", "VideoRigolo", E::VideoRigolo},          // 69
    {"vidilife.com", "VidiLife", "VidiLife", E::VidiLife},                      // 70
    {"ted.com", "Ted.com", "Ted.com", E::Ted},                                  // 71
    {"xpock.com", "XPock.com", "XPock.com", E::XPock},                          // 72
    {"clipstop.com", "ClipStop.com", "ClipStop.com", E::ClipStop},              // 73
    {"uncutvideo.aol.com", "UncutVideo.AOL.com", "UncutVideo.AOL.com", E::Generic},  // 74
    {"archive.org", "Archive.org", "Archive.org", E::Archive},                  // 75
    {"kontraband.com", "Kontraband", "Kontraband", E::Generic},                 // 76
    {"stickam.com", "Stickam", "Stckam", E::Stickam},                           // 77
    {"gorillamask.net", "GorillaMask", "GorillaMask", E::Generic},              // 78
    {"iambored.com", "I am bored", "I am bored", E::Generic},                   // 79
    {"funnyjunk.com", "FunnyJunk", "Funny Junk", E::Generic},                   // 80
    {"rutube.ru", "RuTube", "RuTube", E::RuTube},                               // 81
    {"uniquepeek.com", "UniquePeek", "UniquePeek", E::Generic},                 // 82
    {"funny-videos.co.uk", "Funny-Videos.co.uk", "Funny-Videos.co.uk", E::Generic},  // 83
    {"killsometime.com", "KillSomeTime", "KillSomeTime", E::KillSomeTime},      // 84
    {"wildko.com", "WildKO", "WildKO", E::WildKO},                              // 85
    {"yourdailymedia.com", "YourDailyMedia", "YourDailyMedia", E::Generic},     // 86
    {"wewin.com", "WeWin", "WeWin", E::Generic},                                // 87
    {"theync.com", "Theync", "Theync", E::Generic},                             // 88
    {"funnyhub.com", "FunnyHub", "FunnyHub", E::FunnyHub},                      // 89
    {"funmunch.com", "FunMunch", "FunMunch", E::Generic},                       // 90
    {"dailyhaha.com", "DailyHaHa", "DailyHaHa", E::DailyHaHa},                  // 91
    {"freaknfunny.com", "FreakNFunny", "FreakNFunny", E::Generic},              // 92
    {"buzzhumor.com", "BuzzHumor", "BuzzHumor", E::Generic},                    // 93
    {"psfights.com", "PSFights", "PSFights", E::PSFights},                      // 94
    {"balagana.net", "Balagana", "Balagana", E::Generic},                       // 95
    {"exbyte.net", "ExByteNet", "ExByteNet", E::Generic},                       // 96
    {"dudehelp.com", "DudeHelp", "DudeHelp", E::DudeHelp},                      // 97
    {"funnywebzone.com", "FunnyWebZone", "FunnyWebZone", E::Generic},           // 98
    {"onehumor.com", "OneHumor", "OneHumor", E::Generic},                       // 99
    {"webflake.com", "WebFlake", "WebFlake", E::Generic},                       // 100
}};
// clang-format on

bool Matches(int row, std::string_view address) {
  // Plain text search: the marker may stand anywhere in the address, in the host, the path or the
  // query, and upper and lower case count as different. A marker must not be empty, since an empty
  // text is found in any address and the row would hide those after it. The row must lie in 1 to
  // kSiteCount; it is not checked here.
  return address.find(kCatalogue[row - 1].Marker) != std::string_view::npos;
}

// Walks the rows in table order, with one pair of rows swapped.
std::optional<int> FirstMatchWithSwap(std::string_view address, int swapFirst, int swapSecond) {
  // No marker occurs in an empty address, so the walk is skipped.
  if (address.empty()) return std::nullopt;
  for (int row = 1; row <= kSiteCount; ++row) {
    // Here row is the place in the walk and tested the table row looked at there. With the pair 45
    // and 46, place 45 looks at row 46, place 46 at row 45, and the others at their own row, so no
    // row is tested twice or left out. The swap shows only when an address holds both markers and
    // none of an earlier row: then row 46 wins here, but row 45 in the plain walk of FindSite.
    int tested = row == swapFirst ? swapSecond : row == swapSecond ? swapFirst : row;
    // The table row is returned, not the place in the walk, so callers can index the table with it
    // directly.
    if (Matches(tested, address)) return tested;
  }
  return std::nullopt;
}

}  // namespace

// A reference to the one table, which lives as long as the program; its first element is row 1.
const std::array<SiteEntry, kSiteCount>& SiteCatalogue() { return kCatalogue; }

// Checked access by row number: row 1 gives element 0, while 0 and kSiteCount + 1 throw.
const SiteEntry& SiteRow(int row) {
  if (row < 1 || row > kSiteCount) throw std::out_of_range("site row out of range");
  return kCatalogue[row - 1];
}

// Gives the row number and a pointer to its entry. The pointer leads into the constant table, so
// it stays valid for the whole run and the caller must not delete it. An empty or unrecognised
// address gives nullopt, not an exception.
std::optional<SiteMatch> FindSite(std::string_view address) {
  if (address.empty()) return std::nullopt;
  // The first match wins, so where two markers can occur in one address, the row that is to win
  // has to stand higher in the table.
  for (int row = 1; row <= kSiteCount; ++row)
    if (Matches(row, address)) return SiteMatch{row, &kCatalogue[row - 1]};
  return std::nullopt;
}

// Gives a copy of the display name, or "Unknown" when the address is empty or no row matches, so
// the result is never an error the caller must handle.
std::string GetSiteName(std::string_view address) {
  // Rows 45 and 46 change places. An address with the markers of both, and of no earlier row, is
  // named after row 46 here while FindSite answers row 45, so the two can disagree about one
  // address.
  auto row = FirstMatchWithSwap(address, 45, 46);
  return row ? std::string(kCatalogue[*row - 1].DisplayName) : std::string("Unknown");
}

// Unlike GetSiteName, it answers an empty or unrecognised address with an empty text, which a
// caller can test for. The two names of a row are not always spelled alike: row 8 holds "Metacafe"
// and "MetaCafe".
std::string GetListSiteName(std::string_view address) {
  // Here 53 and 54 change places, and 45 and 46 do not. An address with the markers of rows 53 and
  // 54, and of no earlier row, gets the list name of row 54, while GetSiteName gives the display
  // name of row 53.
  auto row = FirstMatchWithSwap(address, 53, 54);
  return row ? std::string(kCatalogue[*row - 1].ListName) : std::string();
}
