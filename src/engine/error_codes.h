#pragma once
// The codes a job raises through OnError, and the one table of what each says to the user.
#include <string>

enum EngineError : int {
  kErrNone = 0,
  kErrNotExtracted = 1,     // the stream address could not be extracted
  kErrNoContentUrl = 4,     // the content address of a Google video page is missing
  kErrCannotOpen = 5,       // the address could not be opened (no connection, malformed address)
  kErrTransferFailed = 6,   // the server answered with an error status, or the connection broke
  kErrConfigNotOpened = 7,  // a second, configuration request of an extractor could not be opened
  kErrCannotWrite = 8,      // the target file could not be created or written
  kErrProtected = 9,        // the stream is protected by DRM and cannot be downloaded
  kErrFileBusy = 10,        // another download (this program or another) is writing the target file
  kErrUntrusted = 11,       // a server's certificate could not be verified against the trusted authorities
};

// A code's words: the window's box (Download on a failed row), the row's Get From cell, and zelvo-get's
// line. The window says nothing of a code whose box and cell are empty; a code the table does not know
// has every text empty.
struct ErrorTexts {
  const char* box = "";
  const char* cell = "";
  const char* line = "";
};
const ErrorTexts& TextsOf(EngineError code);
// Whether the window has words for the code.
bool WindowSpeaksOf(EngineError code);

// Any number a kept list or a caller holds, as a code: one the table does not know stays as it is.
inline EngineError ToEngineError(unsigned long code) { return static_cast<EngineError>(code); }
