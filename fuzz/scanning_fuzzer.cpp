// The scanning helpers against plain models of their rules: each model is the rule written the slowest,
// most obvious way, so any difference is a fault in the fast version (or a crash found on the way).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/scanning.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "scanning model differs: %s\n", what);
  std::abort();
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::size_t ModelPos(std::string_view needle, std::string_view text, std::size_t from) {
  if (needle.empty() || from < 1) return 0;
  for (std::size_t i = from - 1; i + needle.size() <= text.size(); ++i) {
    bool same = true;
    for (std::size_t k = 0; k < needle.size() && same; ++k) same = text[i + k] == needle[k];
    if (same) return i + 1;
  }
  return 0;
}

bool BackStop(char c) { return c == '"' || c == '\'' || c == ';' || c == '='; }

template <typename Stop>
std::string ModelBack(std::string_view text, std::size_t start, Stop stop) {
  std::string out;
  if (start < 1) return out;
  std::size_t i = start > text.size() ? text.size() : start;  // 1-based position of the last character taken
  while (i >= 1 && !stop(text[i - 1])) {
    out += text[i - 1];
    --i;
  }
  return std::string(out.rbegin(), out.rend());
}

std::string ModelCopyUntil(std::string_view text, std::size_t start, char stop) {
  std::string out;
  if (start < 1) return out;
  for (std::size_t i = start - 1; i < text.size() && text[i] != stop; ++i) out += text[i];
  return out;
}

std::string ModelReadForward(std::string_view text, std::size_t start, char stop) {
  std::string out = ModelCopyUntil(text, start, stop);
  for (std::size_t i = 0; i + 4 <= out.size(); ++i)
    if (out.compare(i, 4, "amp;") == 0) return out.erase(i, 4);
  return out;
}

// Nine escapes, one after the other; within one escape the text is read left to right and a decoded
// character is read again together with what follows it.
std::string ModelUnescape(const std::string& address) {
  static const char* const kEscapes[9][2] = {{"2D", "-"}, {"25", "%"}, {"5F", "_"}, {"2E", "."}, {"3A", ":"},
                                             {"2F", "/"}, {"3F", "?"}, {"3D", "="}, {"26", "&"}};
  std::string text = address;
  for (const auto& e : kEscapes) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      out += text[i];
      const std::size_t n = out.size();
      if (n >= 3 && out[n - 3] == '%' && Upper(out[n - 2]) == e[0][0] && Upper(out[n - 1]) == e[0][1]) {
        out.resize(n - 3);
        // The decoded character starts the next look; it cannot complete an escape by itself.
        out += e[1][0];
      }
    }
    text = out;
  }
  return text;
}

std::string ModelNormalize(std::string_view raw) {
  std::string text, line;
  bool any = false;
  for (std::size_t i = 0; i < raw.size() && raw[i] != '\0'; ++i) {
    any = true;
    const char c = raw[i];
    if (c == '\r' || c == '\n') {
      text += line + "\r\n";
      line.clear();
      if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      any = false;
    } else {
      line += c;
    }
  }
  if (any) text += line + "\r\n";
  return text;
}

std::string ModelExt(const std::string& path) {
  for (std::size_t i = path.size(); i-- > 0;) {
    if (path[i] == '/') return {};
    if (path[i] == '.') return path.substr(i);
  }
  return {};
}

bool ModelSameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  // Two small numbers and a stop character steer the positions; the rest is split into needle and text.
  const std::size_t a = data[0], b = data[1];
  const char stop = static_cast<char>(data[2]);
  const std::size_t cut = data[3] % 8;
  const std::string_view rest(reinterpret_cast<const char*>(data + 4), size - 4);
  const std::string_view needle = rest.substr(0, cut < rest.size() ? cut : rest.size());
  const std::string_view text = rest.substr(needle.size());
  const std::string owned(text);

  Check(Pos(needle, text, a) == ModelPos(needle, text, a), "Pos");
  Check(ReadBackToDelimiter(text, b) == ModelBack(text, b, BackStop), "ReadBackToDelimiter");
  Check(ReadBackTo(text, b, stop) == ModelBack(text, b, [stop](char c) { return c == stop; }), "ReadBackTo");
  Check(CopyUntil(text, a, stop) == ModelCopyUntil(text, a, stop), "CopyUntil");
  Check(ReadForwardTo(text, a, stop) == ModelReadForward(text, a, stop), "ReadForwardTo");

  std::string unescaped = owned;
  UnescapeUrl(unescaped);
  Check(unescaped == ModelUnescape(owned), "UnescapeUrl");

  Check(NormalizePageText(text) == ModelNormalize(text), "NormalizePageText");

  const std::string ext = ExtractFileExt(owned);
  Check(ext == ModelExt(owned), "ExtractFileExt");
  const std::string changed = ChangeFileExt(owned, ".html");
  Check(changed == owned.substr(0, owned.size() - ext.size()) + ".html", "ChangeFileExt");
  Check(ExtractFileExt(changed) == ".html", "ChangeFileExt gives the new extension");

  Check(SameTextAscii(needle, text.substr(0, needle.size())) == ModelSameText(needle, text.substr(0, needle.size())),
        "SameTextAscii");

  // The first kind in the fixed order that occurs anywhere wins; the address reads back to a delimiter.
  const ExtensionHit hit = FindMediaByExtension(text);
  static const char* const kExtensions[] = {".flv", ".wmv", ".mov", ".avi"};
  int type = -1;
  std::size_t at = 0;
  for (int t = 0; t < 4 && type < 0; ++t)
    if ((at = ModelPos(kExtensions[t], text, 1)) != 0) type = t;
  if (type < 0) {
    Check(hit.Address.empty() && hit.Extension.empty(), "FindMediaByExtension without a hit");
  } else {
    Check(hit.VideoType == type && hit.Extension == kExtensions[type], "FindMediaByExtension kind");
    Check(hit.Address == ModelBack(text, at - 1, BackStop) + kExtensions[type], "FindMediaByExtension address");
  }
  return 0;
}
