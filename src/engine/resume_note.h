#pragma once
// The side file "<target>.zelvo-resume" beside a stream's target while it is incomplete: which version of
// the file the bytes there belong to, so that only the same version is ever appended to them.
#include <cstdint>
#include <optional>
#include <string>

struct ResumeNote {
  std::string address;       // what was asked for; empty in a note of an older version
  std::string etag;          // the answer's ETag, as sent
  std::string lastModified;  // the answer's Last-Modified, as sent
  std::int64_t length = -1;  // the whole file's length; -1 when the answer did not say

  // What If-Range sends: a strong ETag, else the date; empty when neither can name the version.
  std::string Validator() const;
};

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
