#pragma once
// Codes a job raises through OnError.
enum EngineError : int {
  kErrNotExtracted = 1,     // the stream address could not be extracted
  kErrNoContentUrl = 4,     // the content address of a Google video page is missing
  kErrCannotOpen = 5,       // the address could not be opened (no connection, malformed address)
  kErrConfigNotOpened = 7,  // a second, configuration request of an extractor could not be opened
  kErrTransferFailed = 6,   // the server answered with an error status, or the connection broke
  kErrCannotWrite = 8,      // the target file could not be created or written
  kErrProtected = 9,        // the stream is protected by DRM and cannot be downloaded
};
