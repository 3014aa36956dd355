#include "engine/resume_note.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/ascii_text.h"

namespace {

constexpr const char* kFirstLine = "zelvo-resume 1";

bool ReadNumber(std::string_view text, std::int64_t& out) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size() && out >= 0;
}

}  // namespace

std::string ResumeNote::Validator() const {
  // A weak ETag may not name a byte range's version.
  if (!etag.empty() && etag.rfind("W/", 0) != 0) return etag;
  return lastModified;
}

std::string ResumeNotePath(const std::string& target) { return target + ".zelvo-resume"; }

std::optional<ResumeNote> ReadResumeNote(const std::string& target) {
  std::ifstream in(ResumeNotePath(target), std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line) || line != kFirstLine) return std::nullopt;
  ResumeNote note;
  while (std::getline(in, line)) {
    const std::size_t space = line.find(' ');
    const std::string key = line.substr(0, space), value = space == std::string::npos ? "" : line.substr(space + 1);
    if (key == "etag")
      note.etag = value;
    else if (key == "last-modified")
      note.lastModified = value;
    else if (key == "length" && !ReadNumber(value, note.length))
      return std::nullopt;
  }
  if (note.Validator().empty()) return std::nullopt;
  return note;
}

bool WriteResumeNote(const std::string& target, const ResumeNote& note) {
  // Header values cannot hold line breaks; one that did would make the note unreadable, never wrong.
  std::ostringstream text;
  text << kFirstLine << "\netag " << note.etag << "\nlast-modified " << note.lastModified << "\nlength " << note.length
       << "\n";
  std::ofstream out(ResumeNotePath(target), std::ios::binary | std::ios::trunc);
  out << text.str();
  out.close();
  return static_cast<bool>(out);
}

void RemoveResumeNote(const std::string& target) { std::remove(ResumeNotePath(target).c_str()); }

std::optional<ContentRange> ParseContentRange(const std::string& value) {
  std::string_view v = TrimRight(TrimLeft(value, " "), " \r");
  if (v.substr(0, 6) != "bytes ") return std::nullopt;
  v.remove_prefix(6);
  const std::size_t slash = v.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  ContentRange range;
  const std::string_view span = v.substr(0, slash), length = v.substr(slash + 1);
  if (length != "*" && !ReadNumber(length, range.length)) return std::nullopt;
  if (span == "*") return range.length >= 0 ? std::optional(range) : std::nullopt;
  const std::size_t dash = span.find('-');
  std::int64_t last = 0;
  if (dash == std::string_view::npos || !ReadNumber(span.substr(0, dash), range.first) ||
      !ReadNumber(span.substr(dash + 1), last) || last < range.first)
    return std::nullopt;
  return range;
}
