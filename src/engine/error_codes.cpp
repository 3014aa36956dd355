/*
 * Turns an engine error code into the wording shown for it, in three forms of differing length,
 * from one constant table. TextsOf scans that table and hands out a reference into it, or to a
 * shared blank entry when the code has no row. WindowSpeaksOf goes through the same lookup and
 * judges by the cell text alone, so a row's empty strings carry meaning and are not mere gaps.
 */
#include "engine/error_codes.h"

// The window shows these words in the user's language: the marks put them in its catalogue (context
// "EngineError"); here they stay plain English text.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

namespace {

// Pairs a code with its texts. A new code without a row still compiles, but its lookup yields the
// blank entry.
struct Row {
  EngineError code;
  ErrorTexts texts;
};

// clang-format off
constexpr Row kTexts[] = {
  // code, {box (window), cell (window), line (zelvo-get; the window's notifications)}
  {kErrNotExtracted, {QT_TRANSLATE_NOOP("EngineError", "Cannot extract direct video URL!"),
                      QT_TRANSLATE_NOOP("EngineError", "can not extract URL"),
                      QT_TRANSLATE_NOOP("EngineError", "could not find the video's address on the page")}},
  {kErrNoContentUrl, {QT_TRANSLATE_NOOP("EngineError", "Cannot find content URL!"),
                      QT_TRANSLATE_NOOP("EngineError", "cannot find content URL"),
                      QT_TRANSLATE_NOOP("EngineError", "could not find the content address on the page")}},
  {kErrCannotOpen, {QT_TRANSLATE_NOOP("EngineError", "Cannot connect to internet"),
                    QT_TRANSLATE_NOOP("EngineError", "no Internet connection"),
                    QT_TRANSLATE_NOOP("EngineError", "could not open the address (no connection, or a malformed address)")}},
  {kErrTransferFailed, {QT_TRANSLATE_NOOP("EngineError", "The video could not be downloaded!"),
                        QT_TRANSLATE_NOOP("EngineError", "download failed"),
                        QT_TRANSLATE_NOOP("EngineError", "the transfer failed (the server answered with an error, or the connection broke)")}},
  {kErrConfigNotOpened, {"",
                         "",
                         QT_TRANSLATE_NOOP("EngineError", "could not open the site's configuration document")}},
  {kErrCannotWrite, {QT_TRANSLATE_NOOP("EngineError", "Cannot write the video file!"),
                     QT_TRANSLATE_NOOP("EngineError", "cannot write file"),
                     QT_TRANSLATE_NOOP("EngineError", "cannot write the video file (no permission, or the disk is full)")}},
  {kErrProtected, {QT_TRANSLATE_NOOP("EngineError", "This video is protected and cannot be downloaded!"),
                   QT_TRANSLATE_NOOP("EngineError", "protected"),
                   QT_TRANSLATE_NOOP("EngineError", "the video is protected and cannot be downloaded")}},
  {kErrFileBusy, {QT_TRANSLATE_NOOP("EngineError", "This video's file is being downloaded by another program!"),
                  QT_TRANSLATE_NOOP("EngineError", "file in use"),
                  QT_TRANSLATE_NOOP("EngineError", "the file is being downloaded by another process")}},
  {kErrUntrusted, {QT_TRANSLATE_NOOP("EngineError", "The server's certificate could not be verified!"),
                   QT_TRANSLATE_NOOP("EngineError", "untrusted certificate"),
                   QT_TRANSLATE_NOOP("EngineError", "the server's certificate could not be verified")}},
};
// clang-format on

}  // namespace

const ErrorTexts& TextsOf(EngineError code) {
  // Static because the function returns a reference, which must stay valid after the call, as the
  // table's rows do.
  static const ErrorTexts kNone;
  // The first match wins, so a second row for the same code would have no effect.
  for (const Row& row : kTexts)
    if (row.code == code) return row.texts;
  return kNone;
}

// Reads the first character of cell, so a row without window text needs "" there, not a null
// pointer. For example, kErrConfigNotOpened has an empty cell and gives false although its line
// text is filled, while kErrProtected starts with 'p' and gives true.
bool WindowSpeaksOf(EngineError code) { return *TextsOf(code).cell != '\0'; }
