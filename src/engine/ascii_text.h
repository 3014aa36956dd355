#pragma once
// Case folding and trimming for the engine's scanning rules: ASCII only, the same bytes in every locale.
// Bytes outside A-Z / a-z never change case, and only the white space named is trimmed.
#include <string>
#include <string_view>

// What counts as white space where: HTML's (attributes, text, scripts) and C's isspace in the "C" locale
// (playlists and manifests).
inline constexpr std::string_view kHtmlSpaces = " \t\n\r\f";
inline constexpr std::string_view kCSpaces = " \t\n\r\f\v";

constexpr bool IsSpace(char c, std::string_view spaces) { return spaces.find(c) != std::string_view::npos; }

constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
std::string LowerAscii(std::string_view text);
std::string UpperAscii(std::string_view text);

// Equal, or starting / ending with the other, when ASCII letters are compared without their case.
bool SameTextAscii(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view head);
bool EndsWithNoCase(std::string_view text, std::string_view tail);

// text without the given white space at its start, its end, or both.
std::string_view TrimLeft(std::string_view text, std::string_view spaces);
std::string_view TrimRight(std::string_view text, std::string_view spaces);
std::string_view Trim(std::string_view text, std::string_view spaces);
