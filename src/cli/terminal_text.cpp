#include "cli/terminal_text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>

namespace {

void Escape(std::string& out, unsigned char byte) {
  char buf[5];
  std::snprintf(buf, sizeof buf, "\\x%02X", byte);
  out += buf;
}

// Length of the well-formed UTF-8 sequence at text[i] that is not a control character; 0 when there is none.
std::size_t PrintableSequence(std::string_view text, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = b(i);
  std::size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  if (len == 0 || i + len > text.size()) return 0;
  std::uint32_t cp = c & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  bool invalid = (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF;
  bool c1 = cp >= 0x80 && cp < 0xA0;  // a terminal reads these as controls
  return overlong || invalid || c1 ? 0 : len;
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      out += "\\\\";
      ++i;
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++i;
    } else if (std::size_t len = c >= 0x80 ? PrintableSequence(text, i) : 0; len > 0) {
      out.append(text.substr(i, len));
      i += len;
    } else {
      Escape(out, c);
      ++i;
    }
  }
  return out;
}

namespace {

// Whether text up to the first "/", "?" or "#" (or its end) can be a host with a port.
bool LooksLikeHost(std::string_view text) {
  const std::size_t end = std::min(text.find_first_of("/?#"), text.size());
  if (end == 0) return false;
  for (char c : text.substr(0, end))
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']' ||
          c == '_' || c == '%' || static_cast<unsigned char>(c) >= 0x80))
      return false;
  return true;
}

}  // namespace

// A password may hold "/", "?", "#" and "@" when it is not escaped: the user part ends at the first "@" that
// a host follows, and the address may lack its scheme.
std::string MaskPassword(std::string_view address) {
  const auto scheme = address.find("://");
  const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
  const std::size_t colon = address.find(':', start);
  if (colon == std::string_view::npos ||
      address.substr(start, colon - start).find_first_of("/?#@") != std::string_view::npos)
    return std::string(address);
  for (std::size_t at = address.find('@', colon); at != std::string_view::npos; at = address.find('@', at + 1)) {
    if (!LooksLikeHost(address.substr(at + 1))) continue;
    std::string out(address.substr(0, colon + 1));
    out += "***";
    out += address.substr(at);
    return out;
  }
  return std::string(address);
}

std::string ShownAddress(std::string_view address) { return Printable(MaskPassword(address)); }
