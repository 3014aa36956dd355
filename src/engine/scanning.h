#pragma once
// Text-scanning helpers shared by the extractors. Positions are 1-based; 0 means "not found".
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/ascii_text.h"

// Position of the first occurrence of needle in text at or after position from, or 0.
std::size_t Pos(std::string_view needle, std::string_view text, std::size_t from = 1);

// From start backwards up to, not including, the nearest '"', '\'', ';' or '='.
std::string ReadBackToDelimiter(std::string_view text, std::size_t start);
// From start backwards up to, not including, the nearest stop.
std::string ReadBackTo(std::string_view text, std::size_t start, char stop);
// From start forwards up to, not including, the next stop; then the first "amp;" is removed.
std::string ReadForwardTo(std::string_view text, std::size_t start, char stop);
// From start forwards up to, not including, the next stop, unchanged.
std::string CopyUntil(std::string_view text, std::size_t start, char stop);

// Decodes nine fixed escapes in place, in a fixed order.
void UnescapeUrl(std::string& address);

// The page text: lines split at CR, LF or CR LF, cut at the first NUL, joined with CR LF after every line.
std::string NormalizePageText(std::string_view raw);

// path with the extension of its file name replaced (or appended when it has none). ext includes the dot.
std::string ChangeFileExt(const std::string& path, std::string_view ext);
// The extension of the file name, from its last '.' on; empty when it has none.
std::string ExtractFileExt(const std::string& path);

struct ExtensionHit {
  std::string Address;    // empty when no media file name was found
  int VideoType = 0;      // 0 FLV, 1 WMV, 2 MOV, 3 AVI
  std::string Extension;  // ".flv", ".wmv", ".mov" or ".avi"
};
// The first media file name of the page text: ".flv" anywhere wins, then ".wmv", ".mov", ".avi".
ExtensionHit FindMediaByExtension(std::string_view text);
