/*
 * Cuts addresses and names out of page text and tidies them. Pos finds a mark, and the Read and
 * Copy functions take the text before or after it; FindMediaByExtension chains the two. A position
 * outside the text yields 0 or an empty string, except that reading backwards starts from the end
 * when given a position past it.
 */
#include "engine/scanning.h"

#include <array>

namespace {

bool IsBackDelimiter(char c) { return c == '"' || c == '\'' || c == ';' || c == '='; }

template <typename Stop>
std::string CollectBack(std::string_view text, std::size_t start, Stop isStop) {
  if (start < 1) return {};
  // The character at `start` is included. As a 1-based position equals the 0-based index just
  // after its character, `start` serves as the exclusive end.
  std::size_t i = std::min(start, text.size());
  std::size_t end = i;  // one past the last collected character (0-based)
  while (i >= 1 && !isStop(text[i - 1])) --i;
  return std::string(text.substr(i, end - i));
}

}  // namespace

std::size_t Pos(std::string_view needle, std::string_view text, std::size_t from) {
  // `from` 0 must stop here, since from - 1 would wrap to a huge index.
  if (needle.empty() || from < 1 || from > text.size()) return 0;
  auto at = text.find(needle, from - 1);
  return at == std::string_view::npos ? 0 : at + 1;
}

std::string ReadBackToDelimiter(std::string_view text, std::size_t start) {
  return CollectBack(text, start, IsBackDelimiter);
}

std::string ReadBackTo(std::string_view text, std::size_t start, char stop) {
  return CollectBack(text, start, [stop](char c) { return c == stop; });
}

std::string CopyUntil(std::string_view text, std::size_t start, char stop) {
  if (start < 1 || start > text.size()) return {};
  auto from = start - 1;
  auto end = text.find(stop, from);
  if (end == std::string_view::npos) end = text.size();
  return std::string(text.substr(from, end - from));
}

std::string ReadForwardTo(std::string_view text, std::size_t start, char stop) {
  std::string value = CopyUntil(text, start, stop);
  if (auto amp = value.find("amp;"); amp != std::string::npos) value.erase(amp, 4);
  return value;
}

// The order of the table matters: "%252F" becomes "%2F" in the "%25" pass and "/" later, while
// "%252D" ends as "%2D", its pass being over.
void UnescapeUrl(std::string& address) {
  static constexpr std::array<std::pair<std::string_view, char>, 9> kEscapes{{
      {"%2D", '-'},
      {"%25", '%'},
      {"%5F", '_'},
      {"%2E", '.'},
      {"%3A", ':'},
      {"%2F", '/'},
      {"%3F", '?'},
      {"%3D", '='},
      {"%26", '&'},
  }};
  // Each pass is one sweep in place. A decoded character is put over the escape's last character and read
  // again from there, which is where the search goes on; a "%" from "%25" can so begin a further escape.
  for (const auto& [escape, replacement] : kEscapes) {
    std::size_t n = address.size(), w = 0, r = 0;
    while (r < n) {
      // The table holds capitals, so "%2f" matches too.
      if (r + 2 < n && address[r] == '%' && UpperAscii(address[r + 1]) == escape[1] &&
          UpperAscii(address[r + 2]) == escape[2]) {
        address[r + 2] = replacement;
        r += 2;
        continue;
      }
      // `w` never passes `r`, so no unread character is overwritten.
      address[w++] = address[r++];
    }
    address.resize(w);
  }
}

std::string NormalizePageText(std::string_view raw) {
  if (auto nul = raw.find('\0'); nul != std::string_view::npos) raw = raw.substr(0, nul);
  std::string text;
  text.reserve(raw.size() + raw.size() / 32 + 2);
  std::size_t i = 0;
  while (i < raw.size()) {
    auto end = raw.find_first_of("\r\n", i);
    if (end == std::string_view::npos) end = raw.size();
    text.append(raw.substr(i, end - i));
    text += "\r\n";
    // CR LF is one break; without this step its LF would add an empty line.
    if (end < raw.size() && raw[end] == '\r' && end + 1 < raw.size() && raw[end + 1] == '\n') ++end;
    i = end + 1;
  }
  return text;
}

std::string ExtractFileExt(const std::string& path) {
  auto slash = path.find_last_of('/');
  auto dot = path.find_last_of('.');
  // A dot in a folder name does not count: "v.1/clip" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot);
}

std::string ChangeFileExt(const std::string& path, std::string_view ext) {
  auto current = ExtractFileExt(path);
  return path.substr(0, path.size() - current.size()) + std::string(ext);
}

ExtensionHit FindMediaByExtension(std::string_view text) {
  static constexpr std::array<std::string_view, 4> kExtensions{".flv", ".wmv", ".mov", ".avi"};
  for (int type = 0; type < 4; ++type) {
    if (auto p = Pos(kExtensions[type], text); p != 0) {
      // `p` is the dot, so p - 1 is the name's last character; with the dot first in the text the
      // address is just the extension.
      return {ReadBackToDelimiter(text, p - 1) + std::string(kExtensions[type]), type, std::string(kExtensions[type])};
    }
  }
  // VideoType is 0 here as for FLV, so a miss shows by the empty Address.
  return {};
}
