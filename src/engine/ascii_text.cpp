/*
 * Folds, compares and trims text byte by byte, with no locale involved. The string forms of the
 * case functions run the header's one-character forms over a copy, and the prefix and suffix tests
 * cut a piece of equal length and leave the rest to SameTextAscii. The trimming functions return
 * views into the caller's text, which must outlive them.
 */
#include "engine/ascii_text.h"

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view head) {
  return text.size() >= head.size() && SameTextAscii(text.substr(0, head.size()), head);
}

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  // The size test comes first: with a longer tail the subtraction would wrap around and substr
  // would throw.
  return text.size() >= tail.size() && SameTextAscii(text.substr(text.size() - tail.size()), tail);
}

std::string_view TrimLeft(std::string_view text, std::string_view spaces) {
  while (!text.empty() && IsSpace(text.front(), spaces)) text.remove_prefix(1);
  return text;
}

std::string_view TrimRight(std::string_view text, std::string_view spaces) {
  while (!text.empty() && IsSpace(text.back(), spaces)) text.remove_suffix(1);
  return text;
}

std::string_view Trim(std::string_view text, std::string_view spaces) {
  return TrimRight(TrimLeft(text, spaces), spaces);
}
