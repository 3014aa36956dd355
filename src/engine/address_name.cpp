#include "engine/address_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string_view>

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the well-formed UTF-8 sequence at text[i] that is a printable character beyond ASCII; 0 when
// there is none.
std::size_t PrintableSequence(const std::string& text, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = b(i);
  const std::size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  if (len == 0 || i + len > text.size()) return 0;
  std::uint32_t cp = c & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  const bool invalid = (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF;
  const bool control = cp < 0xA0;  // C1 controls read as controls by a terminal
  return overlong || invalid || control ? 0 : len;
}

}  // namespace

std::string PercentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// The address's own characters, escapes decoded, as people read them ("vidéo ünïcode"); any byte that could
// be unsafe in a file name or on a terminal becomes "_".
std::string NameFromAddress(const std::string& address) {
  std::string s = address;
  while (!s.empty() && (s.back() == '/' || s.back() == '=' || s.back() == '?' || s.back() == '&')) s.pop_back();
  const std::size_t cut = s.find_last_of("/=");
  std::string base = cut == std::string::npos ? s : s.substr(cut + 1);
  if (const std::size_t q = base.find_first_of("?#&"); q != std::string::npos) base.resize(q);
  base = PercentDecoded(base);
  if (const std::size_t dot = base.find_last_of('.'); dot != std::string::npos && dot > 0) base.resize(dot);
  std::string name;
  for (std::size_t i = 0; i < base.size();) {
    const char c = base[i];
    const bool kept =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ' ';
    std::size_t len = kept ? 1 : PrintableSequence(base, i);
    if (name.size() + (len == 0 ? 1 : len) > kMaxDefaultName) break;  // cut at a character's boundary
    if (len == 0) {
      name += '_';
      len = 1;
    } else {
      name.append(base, i, len);
    }
    i += len;
  }
  // Spaces at either end would hide in a file name.
  const std::size_t first = name.find_first_not_of(' '), last = name.find_last_not_of(' ');
  name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
  return name.empty() ? std::string("video") : name;
}

std::string SafeName(const std::string& text) {
  static constexpr std::string_view kRefused = "\\/:*?\"<>|";
  std::string name;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t len = c < 0x80 ? 1 : PrintableSequence(text, i);
    // A C1 control is one character, made one "_".
    const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0 &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80;
    const bool refused = c < 0x20 || c == 0x7F || (c < 0x80 && kRefused.find(static_cast<char>(c)) != kRefused.npos);
    if (len == 0 || refused) len = 0;
    if (name.size() + (len == 0 ? 1 : len) > kMaxDefaultName) break;  // cut at a character's boundary
    if (len == 0) {
      name += '_';
      len = c1 ? 2 : 1;
    } else if (!(name.empty() && c == '.')) {  // a leading dot would hide the file
      name.append(text, i, len);
    }
    i += len;
    if (name == " ") name.clear();
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name.empty() ? std::string("video") : name;
}

namespace {

// Longest file name a numbered name may make: a stream's partial file's side file (".part.zelvo-resume")
// still fits beside it within the file system's 255 bytes.
constexpr std::size_t kMaxNumberedName = 255 - 18;

std::string NumberedPath(const std::string& folder, const std::string& base, const std::string& ext, long n) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  if (n <= 1) return path + base + ext;
  const std::string suffix = " (" + std::to_string(n) + ")";
  std::string kept = base;
  const std::size_t room =
      kMaxNumberedName > suffix.size() + ext.size() ? kMaxNumberedName - suffix.size() - ext.size() : 0;
  if (kept.size() > room) {
    kept.resize(room);
    // Cut at a character's boundary: no UTF-8 continuation byte left without its lead.
    while (!kept.empty() && (static_cast<unsigned char>(kept.back()) & 0xC0) == 0x80) kept.pop_back();
    if (!kept.empty() && static_cast<unsigned char>(kept.back()) >= 0xC0) kept.pop_back();
  }
  return path + kept + suffix + ext;
}

// The folder, base and extension of a path: "/a/clip.mp4" is "/a/", "clip" and ".mp4".
void SplitPath(const std::string& path, std::string& folder, std::string& base, std::string& ext) {
  const std::size_t slash = path.find_last_of('/');
  folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  base = path.substr(folder.size());
  const std::size_t dot = base.find_last_of('.');
  ext = dot == std::string::npos || dot == 0 ? std::string() : base.substr(dot);
  base.resize(base.size() - ext.size());
}

}  // namespace

std::string FreeName(const std::string& folder, const std::string& base, const std::string& ext) {
  for (long n = 1;; ++n) {
    std::string path = NumberedPath(folder, base, ext, n);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return path;
  }
}

std::string FreeNameFor(const std::string& path) {
  std::string folder, base, ext;
  SplitPath(path, folder, base, ext);
  return FreeName(folder, base, ext);
}

std::string ClaimFreeName(const std::string& path) {
  std::string folder, base, ext;
  SplitPath(path, folder, base, ext);
  for (long n = 1;; ++n) {
    std::string candidate = NumberedPath(folder, base, ext, n);
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    if (errno != EEXIST) return {};
  }
}
