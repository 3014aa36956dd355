#include "engine/error_codes.h"

namespace {

struct Row {
  EngineError code;
  ErrorTexts texts;
};

// clang-format off
constexpr Row kTexts[] = {
  // code                 box (window)                                          cell (window)              line (zelvo-get)
  {kErrNotExtracted,    {"Cannot extract direct video URL!",                    "can not extract URL",     "could not find the video's address on the page"}},
  {kErrNoContentUrl,    {"Cannot find content URL!",                            "cannot find content URL", "could not find the content address on the page"}},
  {kErrCannotOpen,      {"Cannot connect to internet",                          "no Internet connection",  "could not open the address (no connection, or a malformed address)"}},
  {kErrTransferFailed,  {"The video could not be downloaded!",                  "download failed",         "the transfer failed (the server answered with an error, or the connection broke)"}},
  {kErrConfigNotOpened, {"",                                                    "",                        "could not open the site's configuration document"}},
  {kErrCannotWrite,     {"Cannot write the video file!",                        "cannot write file",       "cannot write the video file (no permission, or the disk is full)"}},
  {kErrProtected,       {"This video is protected and cannot be downloaded!",   "protected",               "the video is protected and cannot be downloaded"}},
  {kErrFileBusy,        {"This video's file is being downloaded by another program!", "file in use",      "the file is being downloaded by another process"}},
  {kErrUntrusted,       {"The server's certificate could not be verified!",     "untrusted certificate",   "the server's certificate could not be verified"}},
};
// clang-format on

}  // namespace

const ErrorTexts& TextsOf(EngineError code) {
  static const ErrorTexts kNone;
  for (const Row& row : kTexts)
    if (row.code == code) return row.texts;
  return kNone;
}

bool WindowSpeaksOf(EngineError code) { return *TextsOf(code).cell != '\0'; }
