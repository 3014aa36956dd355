/*
 * Sorts an answer into page, media or playlist from one clue at a time: the ending of its
 * address's path, its Content-Type or its first bytes. The functions keep no state and do not
 * depend on each other's results. ClassifyContentType can come back Undecided, which
 * SniffFirstBytes never does, so the bytes can settle what the header left open.
 * VideoTypeExtension turns a type found this way into a file extension.
 */
#include "engine/media_answer.h"

#include <array>
#include <string>
#include <utility>

#include "engine/ascii_text.h"
#include "engine/download_item.h"

namespace {

// The path of an address: without its query and fragment.
std::string_view PathOf(std::string_view address) { return address.substr(0, address.find_first_of("?#")); }

}  // namespace

std::optional<int> VideoTypeFromAddress(std::string_view address) {
  static constexpr std::array<std::pair<std::string_view, int>, 7> kExtensions{{
      {".flv", kVideoFLV},
      {".wmv", kVideoWMV},
      {".mov", kVideoMOV},
      {".avi", kVideoAVI},
      {".mp4", kVideoMP4},
      {".m4v", kVideoMP4},
      {".webm", kVideoWEBM},
  }};
  // Cutting the query first means "/a.mp4?x=1" gives kVideoMP4, while "/get?file=a.mp4" gives
  // nothing.
  const std::string_view path = PathOf(address);
  for (const auto& [extension, type] : kExtensions)
    if (EndsWithNoCase(path, extension)) return type;
  return std::nullopt;
}

bool IsPlaylistAddress(std::string_view address) {
  const std::string_view path = PathOf(address);
  return EndsWithNoCase(path, ".m3u8") || EndsWithNoCase(path, ".mpd");
}

AnswerClass ClassifyContentType(std::string_view contentType) {
  // A header value: blanks around it, and the line's end still after it.
  const std::string type =
      LowerAscii(TrimRight(TrimLeft(contentType.substr(0, contentType.find(';')), " \t"), " \t\r\n"));
  // clang-format off
  static constexpr std::array<std::pair<std::string_view, int>, 12> kMediaTypes{{
      {"video/mp4", kVideoMP4},        {"audio/mp4", kVideoMP4},       {"video/x-m4v", kVideoMP4},
      {"video/webm", kVideoWEBM},      {"audio/webm", kVideoWEBM},     {"video/x-matroska", kVideoWEBM},
      {"video/x-flv", kVideoFLV},      {"video/quicktime", kVideoMOV}, {"video/x-ms-wmv", kVideoWMV},
      {"video/x-ms-asf", kVideoWMV},   {"video/x-msvideo", kVideoAVI}, {"video/avi", kVideoAVI},
  }};
  // clang-format on
  if (type == "application/vnd.apple.mpegurl" || type == "application/x-mpegurl" || type == "audio/mpegurl" ||
      type == "audio/x-mpegurl" || type == "application/dash+xml")
    return {AnswerKind::Playlist, kVideoMP4};
  for (const auto& [name, videoType] : kMediaTypes)
    if (type == name) return {AnswerKind::Media, videoType};
  // Comes after the playlist names, or "audio/mpegurl" would pass as plain media here. The
  // container stays unset because the table above does not list it.
  if (type.starts_with("video/") || type.starts_with("audio/")) return {AnswerKind::Media, std::nullopt};
  if (type.empty() || type == "application/octet-stream" || type == "binary/octet-stream" || type == "text/plain")
    return {AnswerKind::Undecided, std::nullopt};
  return {AnswerKind::Page, std::nullopt};
}

AnswerClass SniffFirstBytes(std::string_view b) {
  // The size is checked first, since substr throws when the offset lies past the end of a short
  // answer.
  auto at = [&](std::size_t offset, std::string_view signature) {
    return b.size() >= offset + signature.size() && b.substr(offset, signature.size()) == signature;
  };
  if (at(0, "FLV")) return {AnswerKind::Media, kVideoFLV};
  // The first four bytes hold the box's size, so the signature sits at 4 and the major brand at 8.
  if (at(4, "ftyp")) return {AnswerKind::Media, at(8, "qt  ") ? kVideoMOV : kVideoMP4};
  if (at(0, std::string_view("\x1A\x45\xDF\xA3", 4))) return {AnswerKind::Media, kVideoWEBM};
  if (at(0, "RIFF") && at(8, "AVI ")) return {AnswerKind::Media, kVideoAVI};
  static constexpr char kAsfHeader[] = "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C";
  // The length is given outright because the signature contains a zero byte, where a view made
  // from the bare pointer would end.
  if (at(0, std::string_view(kAsfHeader, 16))) return {AnswerKind::Media, kVideoWMV};
  // Transport stream packets are 188 bytes long and start with 0x47. That byte is also the letter
  // G, so a second one is required a packet later.
  if (b.size() > 188 && b[0] == 0x47 && b[188] == 0x47) return {AnswerKind::Media, std::nullopt};

  std::string_view text = b;
  if (at(0, "\xEF\xBB\xBF")) text.remove_prefix(3);
  if (text.starts_with("#EXTM3U")) return {AnswerKind::Playlist, kVideoMP4};
  // An XML document whose root element is MPD: skip the declaration, comments and white space.
  std::size_t p = 0;
  while (p < text.size()) {
    char c = text[p];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++p;
    } else if (text.substr(p).starts_with("<?") || text.substr(p).starts_with("<!")) {
      // A comment may hold '>' inside, so only "-->" ends it. If the end is not found, p stays on
      // the "<" and the root test below fails, giving Page.
      std::string_view close = text.substr(p).starts_with("<!--") ? "-->" : ">";
      std::size_t end = text.find(close, p + 2);
      if (end == std::string_view::npos) break;
      p = end + close.size();
    } else {
      break;
    }
  }
  std::string_view root = text.substr(std::min(p, text.size()));
  // The character after the name keeps a longer name such as "<MPDx" from matching.
  if (root.starts_with("<MPD") && root.size() > 4 &&
      (root[4] == ' ' || root[4] == '>' || root[4] == '\t' || root[4] == '\r' || root[4] == '\n'))
    return {AnswerKind::Playlist, kVideoMP4};
  return {AnswerKind::Page, std::nullopt};
}

std::string_view VideoTypeExtension(int type) {
  switch (type) {
    case kVideoWMV:
      return ".wmv";
    case kVideoMOV:
      return ".mov";
    case kVideoAVI:
      return ".avi";
    case kVideoMP4:
      return ".mp4";
    case kVideoWEBM:
      return ".webm";
    default:
      return ".flv";
  }
}
