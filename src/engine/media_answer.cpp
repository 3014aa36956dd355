#include "engine/media_answer.h"

#include <array>
#include <string>
#include <utility>

#include "engine/download_item.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && EqualsNoCase(text.substr(text.size() - tail.size()), tail);
}

// The path of an address: without its query and fragment.
std::string_view PathOf(std::string_view address) { return address.substr(0, address.find_first_of("?#")); }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

bool StartsWith(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }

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
  std::string type;
  for (char c : Trim(contentType.substr(0, contentType.find(';')))) type += Lower(c);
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
  if (StartsWith(type, "video/") || StartsWith(type, "audio/")) return {AnswerKind::Media, std::nullopt};
  if (type.empty() || type == "application/octet-stream" || type == "binary/octet-stream" || type == "text/plain")
    return {AnswerKind::Undecided, std::nullopt};
  return {AnswerKind::Page, std::nullopt};
}

AnswerClass SniffFirstBytes(std::string_view b) {
  auto at = [&](std::size_t offset, std::string_view signature) {
    return b.size() >= offset + signature.size() && b.substr(offset, signature.size()) == signature;
  };
  if (at(0, "FLV")) return {AnswerKind::Media, kVideoFLV};
  if (at(4, "ftyp")) return {AnswerKind::Media, at(8, "qt  ") ? kVideoMOV : kVideoMP4};
  if (at(0, std::string_view("\x1A\x45\xDF\xA3", 4))) return {AnswerKind::Media, kVideoWEBM};
  if (at(0, "RIFF") && at(8, "AVI ")) return {AnswerKind::Media, kVideoAVI};
  static constexpr char kAsfHeader[] = "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C";
  if (at(0, std::string_view(kAsfHeader, 16))) return {AnswerKind::Media, kVideoWMV};
  if (b.size() > 188 && b[0] == 0x47 && b[188] == 0x47) return {AnswerKind::Media, std::nullopt};

  std::string_view text = b;
  if (at(0, "\xEF\xBB\xBF")) text.remove_prefix(3);
  if (StartsWith(text, "#EXTM3U")) return {AnswerKind::Playlist, kVideoMP4};
  // An XML document whose root element is MPD: skip the declaration, comments and white space.
  std::size_t p = 0;
  while (p < text.size()) {
    char c = text[p];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++p;
    } else if (StartsWith(text.substr(p), "<?") || StartsWith(text.substr(p), "<!")) {
      std::string_view close = StartsWith(text.substr(p), "<!--") ? "-->" : ">";
      std::size_t end = text.find(close, p + 2);
      if (end == std::string_view::npos) break;
      p = end + close.size();
    } else {
      break;
    }
  }
  std::string_view root = text.substr(std::min(p, text.size()));
  if (StartsWith(root, "<MPD") && root.size() > 4 &&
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
