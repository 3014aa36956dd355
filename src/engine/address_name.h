#pragma once
// The name a video gets from its address when nothing better names it: the window's imported lines and
// zelvo-get's jobs.
#include <cstddef>
#include <string>

// Longest name made from an address, in bytes: with a "-N" suffix and an extension it stays far below the
// file system's 255.
constexpr std::size_t kMaxDefaultName = 100;

// The address's last path or query value, percent escapes decoded, without its extension: ASCII letters,
// digits, "-", "_", spaces and printable UTF-8 characters stay, every other byte becomes "_"; at most
// kMaxDefaultName bytes, cut at a character's boundary; "video" when nothing is left.
std::string NameFromAddress(const std::string& address);
