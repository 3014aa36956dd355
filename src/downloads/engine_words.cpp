#include "downloads/engine_words.h"

#include <QCoreApplication>
#include <string_view>

#include "engine/job_outcome.h"

namespace {

// The engine's header keeps its text free of Qt; the same words are marked here for the catalogue.
constexpr const char* kFfmpegMissingWords = QT_TRANSLATE_NOOP(
    "EngineError", "Cannot find the converter (ffmpeg)! Please install the \"ffmpeg\" package and start Zelvo again.");
static_assert(std::string_view(kFfmpegMissingWords) == kFfmpegMissingText);

QString Translated(const std::string& words) { return QCoreApplication::translate("EngineError", words.c_str()); }

}  // namespace

QString EngineWords(const std::string& text) {
  const std::size_t end = text.find('\n');
  if (end == std::string::npos) return Translated(text);
  return Translated(text.substr(0, end)) + QString::fromStdString(text.substr(end));
}

QString EngineWords(const std::string& text, const std::string& head) {
  if (head.empty() || text.compare(0, head.size(), head) != 0) return EngineWords(text);
  // What follows is the engine's own addition (a hint of ours, in the catalogue) or the system's reason (not
  // in it, so it stays as it is).
  return Translated(head) + Translated(text.substr(head.size()));
}

QString SiteWords(const std::string& siteName) {
  if (siteName == "Unknown") return QCoreApplication::translate("Sites", "Unknown");
  return QString::fromStdString(siteName);
}
