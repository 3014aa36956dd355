#pragma once
// The subtitles of an HLS stream: the SUBTITLES renditions of its master playlist, each a playlist of WebVTT
// segments that are joined into one file.
#include <string>
#include <vector>

#include "engine/page_rules.h"
#include "engine/playlist_parse.h"

// A track per SUBTITLES rendition with an address of its own (the rendition's playlist), each address once;
// the language from LANGUAGE, as a page's track takes it from srclang.
std::vector<SubtitleTrack> HlsSubtitleTracks(const HlsPlaylist& master);

// One WebVTT text from a rendition's segments in order: the first whole, each further one without its header
// (the "WEBVTT" line and what follows it up to the first blank line), a blank line between them.
std::string JoinVttSegments(const std::vector<std::string>& segments);
