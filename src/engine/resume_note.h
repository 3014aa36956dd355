#pragma once
// The side file "<target>.zelvo-resume" beside a stream's target while it is incomplete: which version of
// the file the bytes there belong to, so that only the same version is ever appended to them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Bytes [first, end) of a file.
struct ByteSpan {
  std::int64_t first = 0;
  std::int64_t end = 0;
  bool operator==(const ByteSpan&) const = default;
};

struct ResumeNote {
  std::string address;       // what was asked for; empty in a note of an older version
  std::string etag;          // the answer's ETag, as sent
  std::string lastModified;  // the answer's Last-Modified, as sent
  std::int64_t length = -1;  // the whole file's length; -1 when the answer did not say
  // A file fetched in ranges: the spans written so far, wherever they lie. Unset, the bytes there are the
  // file's first bytes, as many as the file holds.
  std::optional<std::vector<ByteSpan>> whole;

  // What If-Range sends: a strong ETag, else the date; empty when neither can name the version.
  std::string Validator() const;
};

// Spans sorted and joined where they touch or overlap.
std::vector<ByteSpan> JoinSpans(std::vector<ByteSpan> spans);
// The spans of [0, length) that `whole` (joined) leaves out.
std::vector<ByteSpan> MissingSpans(const std::vector<ByteSpan>& whole, std::int64_t length);
std::int64_t SpanBytes(const std::vector<ByteSpan>& spans);

std::string ResumeNotePath(const std::string& target);
std::optional<ResumeNote> ReadResumeNote(const std::string& target);
// False when it could not be written; the transfer itself goes on.
bool WriteResumeNote(const std::string& target, const ResumeNote& note);
void RemoveResumeNote(const std::string& target);

// A Content-Range value "bytes FIRST-LAST/LENGTH" (LENGTH may be "*"), or "bytes */LENGTH" of a 416.
struct ContentRange {
  std::int64_t first = -1;   // -1 for "*/LENGTH"
  std::int64_t length = -1;  // -1 for "*"
};
std::optional<ContentRange> ParseContentRange(const std::string& value);
