/*
 * Keeps a small text note beside an unfinished download, does the arithmetic on byte spans and
 * parses Content-Range values. The note is a fixed first line, then one key and its value on each
 * line. Writing joins the spans first, since reading refuses spans that touch, overlap or run out
 * of order. A note that fails a check gives nullopt, just as an absent one does.
 */
#include "engine/resume_note.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <sstream>

#include "engine/ascii_text.h"

namespace {

constexpr const char* kFirstLine = "zelvo-resume 1";

// The whole text must be one number: "12" passes, "12x" fails because parsing stops before the
// end, and a value too large for 64 bits fails by its error code. A false return may still have
// changed `out`.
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

// Works on its own copy, so the caller's spans keep their order. 0-10, 10-20 and 30-40 come back
// as 0-20 and 30-40; empty and reversed spans are dropped.
std::vector<ByteSpan> JoinSpans(std::vector<ByteSpan> spans) {
  std::erase_if(spans, [](const ByteSpan& s) { return s.end <= s.first; });
  std::sort(spans.begin(), spans.end(), [](const ByteSpan& a, const ByteSpan& b) { return a.first < b.first; });
  std::vector<ByteSpan> joined;
  for (const ByteSpan& s : spans) {
    // Sorted by start, a span can only meet the last joined one. The greater end is kept, since a
    // span may lie inside it: 0-100 then 20-30 stays 0-100.
    if (!joined.empty() && s.first <= joined.back().end)
      joined.back().end = std::max(joined.back().end, s.end);
    else
      joined.push_back(s);
  }
  return joined;
}

std::vector<ByteSpan> MissingSpans(const std::vector<ByteSpan>& whole, std::int64_t length) {
  std::vector<ByteSpan> missing;
  // The first byte not yet accounted for. With 10-20 and 30-40 written of 50, the gaps are 0-10,
  // 20-30 and, after the loop, 40-50.
  std::int64_t at = 0;
  for (const ByteSpan& s : JoinSpans(whole)) {
    if (s.first >= length) break;
    if (s.first > at) missing.push_back({at, s.first});
    at = std::max(at, s.end);
  }
  if (at < length) missing.push_back({at, length});
  return missing;
}

std::int64_t SpanBytes(const std::vector<ByteSpan>& spans) {
  std::int64_t bytes = 0;
  for (const ByteSpan& s : spans) bytes += s.end - s.first;
  return bytes;
}

std::string ResumeNotePath(const std::string& target) { return target + ".zelvo-resume"; }

namespace {

// The note's bytes, read only from a regular file at its own name: a link or a FIFO planted there is no note.
std::optional<std::string> ReadNoteFile(const std::string& path) {
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, and O_NOFOLLOW makes it
  // fail on a link. The type is then checked on the open descriptor, so the file tested is the
  // file read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::string text;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < 64 * 1024) {
    text.resize(static_cast<std::size_t>(st.st_size));
    ssize_t n = ::read(fd, text.data(), text.size());
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  ::close(fd);
  return text;
}

// "FIRST-END FIRST-END ...", each span not empty, in order and apart.
bool ReadSpans(std::string_view text, std::vector<ByteSpan>& spans) {
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    // At the last word the view is emptied by hand: npos + 1 wraps to 0 and would hand back the
    // same text for ever.
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    const std::size_t dash = word.find('-');
    ByteSpan span;
    if (dash == std::string_view::npos || !ReadNumber(word.substr(0, dash), span.first) ||
        !ReadNumber(word.substr(dash + 1), span.end) || span.end <= span.first ||
        (!spans.empty() && span.first <= spans.back().end))
      return false;
    spans.push_back(span);
  }
  return true;
}

}  // namespace

std::optional<ResumeNote> ReadResumeNote(const std::string& target) {
  const std::optional<std::string> text = ReadNoteFile(ResumeNotePath(target));
  if (!text) return std::nullopt;
  std::istringstream in(*text);
  std::string line;
  if (!std::getline(in, line) || line != kFirstLine) return std::nullopt;
  ResumeNote note;
  while (std::getline(in, line)) {
    const std::size_t space = line.find(' ');
    // A bare "whole" gives an empty value, which ReadSpans accepts as no spans: fetched in ranges,
    // nothing written yet. Keys not named below are skipped.
    const std::string key = line.substr(0, space), value = space == std::string::npos ? "" : line.substr(space + 1);
    if (key == "address")
      note.address = value;
    else if (key == "etag")
      note.etag = value;
    else if (key == "last-modified")
      note.lastModified = value;
    else if (key == "length" && !ReadNumber(value, note.length))
      return std::nullopt;
    else if (key == "whole" && !ReadSpans(value, note.whole.emplace()))
      return std::nullopt;
  }
  if (note.Validator().empty()) return std::nullopt;
  // Spans say nothing without the length they lie within.
  if (note.whole && (note.length < 0 || (!note.whole->empty() && note.whole->back().end > note.length)))
    return std::nullopt;
  return note;
}

bool WriteResumeNote(const std::string& target, const ResumeNote& note) {
  // Header values cannot hold line breaks; one that did would make the note unreadable, never wrong.
  std::ostringstream text;
  text << kFirstLine << "\naddress " << note.address << "\netag " << note.etag << "\nlast-modified "
       << note.lastModified << "\nlength " << note.length << "\n";
  // Written even for an empty list, because an absent line means something else: the bytes there
  // are the file's first ones.
  if (note.whole) {
    text << "whole";
    for (const ByteSpan& s : JoinSpans(*note.whole)) text << ' ' << s.first << '-' << s.end;
    text << "\n";
  }
  const std::string bytes = text.str();
  // Made anew beside it, never through whatever stands at its name, and put in its place whole: a note
  // cut short by a kill would be no note, and the bytes it kept would be fetched again.
  const std::string path = ResumeNotePath(target), fresh = target + ".zelvo-new";
  ::unlink(fresh.c_str());
  const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  if (::close(fd) != 0 || !written || std::rename(fresh.c_str(), path.c_str()) != 0) {
    ::unlink(fresh.c_str());
    return false;
  }
  return true;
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
