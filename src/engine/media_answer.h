#pragma once
// What an answer is, told from its address, its Content-Type and its first bytes: a page to scan, a media
// stream of some type, or a playlist (HLS or DASH) for the playlist downloader.
#include <cstddef>
#include <optional>
#include <string_view>

enum class AnswerKind {
  Page,       // text to scan for the video's address
  Media,      // the video itself
  Playlist,   // an HLS or DASH playlist
  Undecided,  // the type says nothing; the first bytes will
};

struct AnswerClass {
  AnswerKind Kind = AnswerKind::Page;
  std::optional<int> VideoType;  // VideoTypes, when the answer tells it
};

// The type named by the extension of the address's path (".flv" ".wmv" ".mov" ".avi" ".mp4" ".m4v"
// ".webm"), ignoring its query and fragment.
std::optional<int> VideoTypeFromAddress(std::string_view address);

// Whether the address's path ends in ".m3u8" or ".mpd".
bool IsPlaylistAddress(std::string_view address);

// What a Content-Type header value says (parameters and case ignored); an empty value is a missing type.
AnswerClass ClassifyContentType(std::string_view contentType);

// How many first bytes SniffFirstBytes wants to decide; fewer are enough when the answer is shorter.
inline constexpr std::size_t kSniffBytes = 1024;

// What the first bytes of an answer are: a known container signature is Media, "#EXTM3U" or an XML root
// "MPD" a Playlist, anything else a Page.
AnswerClass SniffFirstBytes(std::string_view bytes);

// The target extension of a type (".flv" ... ".webm").
std::string_view VideoTypeExtension(int type);
