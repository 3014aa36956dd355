/*
 * Turns a job's outcome into the words the front ends show and into an exit status, keeping no
 * state. The kind is looked at first; only the three failing kinds go on to the error code's own
 * texts, which then gain either the ffmpeg advice or the recorded reason.
 */
#include "engine/job_outcome.h"

// Marked for the window's catalogue (context "EngineError"), as in error_codes.cpp.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

OutcomeTexts TextsOf(const JobOutcome& outcome) {
  OutcomeTexts texts;
  switch (outcome.kind) {
    case JobEnd::Completed:
      break;
    case JobEnd::NoVideo:
      texts.cell = QT_TRANSLATE_NOOP("EngineError", "no video found");
      texts.status = QT_TRANSLATE_NOOP("EngineError", "error");
      texts.line = QT_TRANSLATE_NOOP("EngineError", "no video found on the page");
      break;
    case JobEnd::Stopped:
      texts.status = QT_TRANSLATE_NOOP("EngineError", "stopped");
      texts.line = QT_TRANSLATE_NOOP("EngineError", "stopped");
      break;
    case JobEnd::Failed:
    case JobEnd::Protected:
    case JobEnd::NeedsFfmpeg: {
      const ErrorTexts& words = TextsOf(outcome.code);
      texts.box = words.box;
      texts.cell = words.cell;
      // A code with no line text shows its number instead, so a failure's line is never empty.
      texts.line = *words.line ? std::string(words.line) : "error " + std::to_string(static_cast<int>(outcome.code));
      if (WindowSpeaksOf(outcome.code)) texts.status = QT_TRANSLATE_NOOP("EngineError", "error");
      if (outcome.kind == JobEnd::NeedsFfmpeg) {
        // The missing converter replaces the code's own box text, and in this branch
        // outcome.reason is not shown.
        texts.box = kFfmpegMissingText;
        texts.line += QT_TRANSLATE_NOOP("EngineError", "; this stream needs ffmpeg: install it (apt install ffmpeg)");
      } else if (!outcome.reason.empty()) {
        // The window's boxes keep their words; only a file's folder and the system's reason join them.
        if (outcome.code == kErrCannotWrite || outcome.code == kErrUntrusted) texts.box += "\n" + outcome.reason;
        // A line "X" with the reason "the server answered 404" becomes "X: the server answered
        // 404"; for kErrUntrusted the reason goes in brackets.
        texts.line += outcome.code == kErrUntrusted ? " (" + outcome.reason + ")" : ": " + outcome.reason;
      }
      break;
    }
  }
  return texts;
}

int ExitStatusOf(JobEnd kind) {
  switch (kind) {
    case JobEnd::Completed:
      return 0;
    case JobEnd::NoVideo:
      return 3;
    default:
      return 1;
  }
}
