#include "converter/command_line.h"

#include <QDir>
#include <array>

namespace {

struct TargetRow {
  const char* radioItem;
  const char* extension;
  const char* options;
  const char* sameQualityOptions;
};

// "-sameq" is gone from FFmpeg: same quality is a fixed high quality per encoder ("-q:v 2" for the
// MPEG-4 family and MPEG-2, "-crf 18" for the H.264 that MOV and MP4 get by default). The 3GP container
// takes neither msmpeg4 nor mp3, so 3GP uses mpeg4 video with aac audio.
constexpr std::array<TargetRow, kTargetCount> kTargets{{
    {"AVI video", ".avi", " -y -f avi -acodec mp3 -vcodec msmpeg4 ", " -y -f avi -q:v 2 -acodec mp3 -vcodec msmpeg4 "},
    {"MPEG video", ".mpg", " -y -acodec mp2 -vcodec mpeg2video ", " -y -q:v 2 -acodec mp2 -vcodec mpeg2video "},
    {"WMV video", ".wmv", " -y -acodec mp3 -vcodec wmv2 ", " -y -q:v 2 -acodec mp3 -vcodec wmv2 "},
    {"MOV video", ".mov", " -y  ", " -y -crf 18  "},
    {"MP4 video", ".mp4", " -y -acodec mp2 ", " -y -crf 18 -acodec mp2 "},
    {"3GP video", ".3gp", " -y -acodec aac -vcodec mpeg4 ", " -y -q:v 2 -acodec aac -vcodec mpeg4 "},
    {"PSP video", ".psp", " -y -acodec mp3 -vcodec mpeg4 ", " -y -q:v 2 -acodec mp3 -vcodec mpeg4 "},
}};

const TargetRow& Row(int target) {
  return kTargets.at(static_cast<std::size_t>(target >= 0 && target < kTargetCount ? target : 0));
}

}  // namespace

QString TargetRadioItem(int target) { return QString::fromLatin1(Row(target).radioItem); }
QString TargetExtension(int target) { return QString::fromLatin1(Row(target).extension); }

QString ConverterOptions(int target, bool sameQuality) {
  return QString::fromLatin1(sameQuality ? Row(target).sameQualityOptions : Row(target).options);
}

QString ShellQuote(const QString& path) {
  QString quoted = path;
  quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString GetShortPath(const QString& path) { return path; }

QString ConverterCommandLine(const QString& input, const QString& output, int target, bool sameQuality) {
  // Absolute paths start with "/": ffmpeg can take neither for an option nor for a protocol ("x:...").
  const QString in = GetShortPath(QDir::current().absoluteFilePath(input));
  const QString out = GetShortPath(QDir::current().absoluteFilePath(output));
  return QLatin1String("./cnvrt.exe -i ") + ShellQuote(in) + ConverterOptions(target, sameQuality) + ShellQuote(out);
}

QString ConversionScript(const QString& commandLine) {
  // "~" at the start of a word may be read as a home folder, so the marker's name is quoted too.
  return commandLine + QLatin1Char('\n') + QLatin1String("rm -f '~tmp.cnv'") + QLatin1Char('\n');
}

QString ReplaceTargetExtension(const QString& path, const QString& ext) {
  const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  if (dot < nameStart) return path + ext;
  return path.left(dot) + ext;
}

QString FlvOpenFilter() { return QStringLiteral("FLV files (*.flv)"); }

QStringList ConvertSaveFilters() {
  return {QStringLiteral("AVI files (*.avi)"), QStringLiteral("MPEG files  (*.mpg)"),
          QStringLiteral("WMV files (*.wmv)"), QStringLiteral("MP4 files (*.mp4)"),
          QStringLiteral("3GP files (*.3gp)"), QStringLiteral("PSP files (*.psp)")};
}

int TargetOfSaveFilter(const QString& filter) {
  static constexpr std::array<int, 6> kFilterTargets{kTargetAVI, kTargetMPEG, kTargetWMV,
                                                     kTargetMP4, kTarget3GP,  kTargetPSP};
  // Dialogs may tidy the spaces of a filter's name, so it is recognised by its pattern.
  for (std::size_t i = 0; i < kFilterTargets.size(); ++i) {
    const QString pattern = QLatin1String("(*") + TargetExtension(kFilterTargets[i]) + QLatin1Char(')');
    if (filter.trimmed().endsWith(pattern)) return kFilterTargets[i];
  }
  return -1;
}
