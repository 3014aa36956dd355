#pragma once
// Hosts that the extractors build stream, player and page addresses on: the services' own web, video and
// media servers as they were when these pages were current. Each belongs to the catalogue row of its site.
#include <string_view>

namespace site_hosts {

// Row 1: the catalogue's YouTube marker itself.
inline constexpr std::string_view kYouTube = "youtube.com";
// Row 5: the server of MySpace's video files.
inline constexpr std::string_view kMySpaceMovieContent = "content.movies.myspace.com";
// Row 7: the server of Break's media files.
inline constexpr std::string_view kBreakMedia = "media1.break.com";
// Row 8: the catalogue's Metacafe marker, and its web server.
inline constexpr std::string_view kMetacafe = "metacafe.com";
inline constexpr std::string_view kMetacafeWeb = "www.metacafe.com";

// Rows 14, 34, 54, 61.
inline constexpr std::string_view kBroadCasterVideo = "video.broadcaster.com";
inline constexpr std::string_view kStupidVideos = "www.stupidvideos.com";
inline constexpr std::string_view kGodTube = "www.godtube.com";
inline constexpr std::string_view kPeekVid = "www.peekvid.com";

// Rows 69, 73, 75, 81, 85, 89, 91, 94, 97.
inline constexpr std::string_view kVideoRigolo = "www.videorigolo.com";
inline constexpr std::string_view kClipStop = "www.clipstop.com";
inline constexpr std::string_view kArchive = "www.archive.org";
inline constexpr std::string_view kRuTubeVideo = "video.rutube.ru";
inline constexpr std::string_view kWildKO = "www.wildko.com";
inline constexpr std::string_view kFunnyHubMedia = "media.funnyhub.com";
inline constexpr std::string_view kDailyHaHa = "www.dailyhaha.com";
inline constexpr std::string_view kPSFights = "www.psfights.com";
inline constexpr std::string_view kDudeHelp = "www.dudehelp.com";

}  // namespace site_hosts
