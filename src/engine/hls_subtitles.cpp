/*
 * Turns a master playlist's subtitle renditions into tracks, and joins one rendition's segments
 * into a single WebVTT text, cutting repeated headers.
 */
#include "engine/hls_subtitles.h"

#include <algorithm>
#include <string_view>

std::vector<SubtitleTrack> HlsSubtitleTracks(const HlsPlaylist& master) {
  std::vector<SubtitleTrack> tracks;
  for (const HlsRendition& rendition : master.renditions) {
    if (rendition.type != "SUBTITLES" || rendition.uri.empty()) continue;
    // A repeated address keeps the language of its first rendition.
    if (std::any_of(tracks.begin(), tracks.end(), [&](const SubtitleTrack& t) { return t.address == rendition.uri; }))
      continue;
    tracks.push_back({rendition.uri, TrackLanguage(rendition.language), {}});
  }
  return tracks;
}

namespace {

// The cues of a segment: what follows its header block, or all of it when it has no header.
std::string_view CuesOf(std::string_view segment) {
  std::string_view text = segment;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // Without a header the segment goes back whole, a leading byte order mark included.
  if (text.substr(0, 6) != "WEBVTT") return segment;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    std::size_t next = i + 1;
    // Allows for CRLF: in "WEBVTT\r\n\r\nA" the newline at 7 leads next to 9, so the cues start at
    // 10.
    if (next < text.size() && text[next] == '\r') ++next;
    if (next < text.size() && text[next] == '\n') return text.substr(next + 1);
    if (next >= text.size()) break;
  }
  // No blank line ends the header, so there are no cues and the joiner skips the segment.
  return {};
}

}  // namespace

std::string JoinVttSegments(const std::vector<std::string>& segments) {
  std::string joined;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const std::string_view part = i == 0 ? std::string_view(segments[i]) : CuesOf(segments[i]);
    if (part.empty()) continue;
    if (!joined.empty()) {
      // Adds only the newlines lacking: "a" gets two, "a\n" one, "a\n\n" none.
      if (joined.back() != '\n') joined += '\n';
      if (joined.size() < 2 || joined[joined.size() - 2] != '\n') joined += '\n';
    }
    joined += part;
  }
  return joined;
}
