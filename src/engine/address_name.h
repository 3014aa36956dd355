#pragma once
// The name a video gets from its address when nothing better names it: the window's imported lines and
// zelvo-get's jobs.
#include <cstddef>
#include <string>
#include <string_view>

// Longest name made from an address, in bytes: with a "-N" suffix and an extension it stays far below the
// file system's 255.
constexpr std::size_t kMaxDefaultName = 100;

// The address's last path or query value, percent escapes decoded, without its extension: ASCII letters,
// digits, "-", "_", spaces and printable UTF-8 characters stay, every other byte becomes "_"; at most
// kMaxDefaultName bytes, cut at a character's boundary; "video" when nothing is left.
std::string NameFromAddress(const std::string& address);

// A title or a server's file name made a file name base: control bytes, bytes that are no UTF-8 character
// and the characters \ / : * ? " < > | become "_"; leading dots go, spaces at either end too; at most
// kMaxDefaultName bytes, cut at a character's boundary; "video" when nothing is left.
std::string SafeName(const std::string& text);

// The first of folder/base+ext, "folder/base (2)"+ext, "folder/base (3)"+ext ... that names no file yet.
// folder may be empty or end in "/".
std::string FreeName(const std::string& folder, const std::string& base, const std::string& ext);

// The path itself when no file has it, else the next free name as FreeName makes it; the file is created
// at once, empty and exclusively, so that nothing else takes the name in between. Empty, with errno set,
// when the folder takes no file.
std::string ClaimFreeName(const std::string& path);

// The path itself when no file has it, else the next free name as FreeName makes it. Nothing is created: a
// stream is written to its partial file and takes this name only once whole.
std::string FreeNameFor(const std::string& path);

// %XX escapes made bytes again; a "%" that starts none stays.
std::string PercentDecoded(std::string_view text);
