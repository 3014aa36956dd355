#include "converter/command_line.h"

#include <QCoreApplication>
#include <QDir>
#include <array>

#include "converter/audio_export.h"

namespace {

struct TargetRow {
  const char* radioItem;
  const char* extension;
  const char* options;
  const char* sameQualityOptions;
};

// "-sameq" is gone from FFmpeg: same quality is a fixed high quality per encoder ("-q:v 2" for the
// MPEG-4 family and MPEG-2, "-crf 18" for the H.264 that MOV and MP4 get by default). The 3GP container
// takes neither msmpeg4 nor mp3, so 3GP uses mpeg4 video with aac audio. MP4 takes aac too: players of
// browsers and phones refuse MPEG audio layer 2 in an MP4. WEBM takes VP9 with Opus: VP9's real-time mode with
// row threads encodes several times faster here than VP8 does. The audio targets keep the first audio track only.
constexpr std::array<TargetRow, kTargetCount> kTargets{{
    {QT_TRANSLATE_NOOP("ConverterTarget", "AVI video"), ".avi", " -y -f avi -acodec mp3 -vcodec msmpeg4 ",
     " -y -f avi -q:v 2 -acodec mp3 -vcodec msmpeg4 "},
    {QT_TRANSLATE_NOOP("ConverterTarget", "MPEG video"), ".mpg", " -y -acodec mp2 -vcodec mpeg2video ",
     " -y -q:v 2 -acodec mp2 -vcodec mpeg2video "},
    {QT_TRANSLATE_NOOP("ConverterTarget", "WMV video"), ".wmv", " -y -acodec mp3 -vcodec wmv2 ",
     " -y -q:v 2 -acodec mp3 -vcodec wmv2 "},
    {QT_TRANSLATE_NOOP("ConverterTarget", "MOV video"), ".mov", " -y  ", " -y -crf 18  "},
    {QT_TRANSLATE_NOOP("ConverterTarget", "MP4 video"), ".mp4", " -y -acodec aac ", " -y -crf 18 -acodec aac "},
    {QT_TRANSLATE_NOOP("ConverterTarget", "3GP video"), ".3gp", " -y -acodec aac -vcodec mpeg4 ",
     " -y -q:v 2 -acodec aac -vcodec mpeg4 "},
    {QT_TRANSLATE_NOOP("ConverterTarget", "PSP video"), ".psp", " -y -acodec mp3 -vcodec mpeg4 ",
     " -y -q:v 2 -acodec mp3 -vcodec mpeg4 "},
    {QT_TRANSLATE_NOOP("ConverterTarget", "WEBM video"), ".webm",
     " -y -vcodec libvpx-vp9 -deadline realtime -cpu-used 8 -row-mt 1 -b:v 1M -acodec libopus ",
     " -y -vcodec libvpx-vp9 -deadline good -cpu-used 4 -row-mt 1 -crf 18 -b:v 0 -acodec libopus -b:a 160k "},
    {QT_TRANSLATE_NOOP("ConverterTarget", "MP3 (audio only)"), ".mp3",
     " -y -map 0:a:0 -vn -sn -dn -acodec libmp3lame -q:a 4 ", " -y -map 0:a:0 -vn -sn -dn -acodec libmp3lame -q:a 0 "},
    {QT_TRANSLATE_NOOP("ConverterTarget", "Audio track as it is"), ".m4a", " -y -map 0:a:0 -vn -sn -dn -acodec copy ",
     " -y -map 0:a:0 -vn -sn -dn -acodec copy "},
}};

// The output dialog's filters and their targets; MOV has none.
struct SaveFilterRow {
  const char* filter;
  int target;
};
constexpr std::array<SaveFilterRow, 9> kSaveFilters{{
    {QT_TRANSLATE_NOOP("FileFilters", "AVI files (*.avi)"), kTargetAVI},
    {QT_TRANSLATE_NOOP("FileFilters", "MPEG files  (*.mpg)"), kTargetMPEG},
    {QT_TRANSLATE_NOOP("FileFilters", "WMV files (*.wmv)"), kTargetWMV},
    {QT_TRANSLATE_NOOP("FileFilters", "MP4 files (*.mp4)"), kTargetMP4},
    {QT_TRANSLATE_NOOP("FileFilters", "3GP files (*.3gp)"), kTarget3GP},
    {QT_TRANSLATE_NOOP("FileFilters", "PSP files (*.psp)"), kTargetPSP},
    {QT_TRANSLATE_NOOP("FileFilters", "WEBM files (*.webm)"), kTargetWEBM},
    {QT_TRANSLATE_NOOP("FileFilters", "MP3 files (*.mp3)"), kTargetMP3},
    {QT_TRANSLATE_NOOP("FileFilters", "Audio track (*.m4a *.ogg *.opus *.mp3 *.flac *.mka)"), kTargetAudioCopy},
}};

// The part of a filter that names its files, "(*.avi)"; dialogs may tidy the spaces of the rest.
QString PatternOf(const QString& filter) {
  const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
  return open < 0 ? QString() : filter.mid(open).trimmed();
}

const TargetRow& Row(int target) {
  return kTargets.at(static_cast<std::size_t>(target >= 0 && target < kTargetCount ? target : 0));
}

}  // namespace

// The name is shown in the user's language; the target is kept and compared by its number only.
QString TargetRadioItem(int target) { return QCoreApplication::translate("ConverterTarget", Row(target).radioItem); }
QString TargetExtension(int target) { return QString::fromLatin1(Row(target).extension); }

QString AudioTrackExtension(const std::string& codec) {
  const std::string extension = AudioCopyExtension(codec);
  return extension.empty() ? QStringLiteral(".mka") : QString::fromStdString(extension);
}

QString ConverterOptions(int target, bool sameQuality) {
  return QString::fromLatin1(sameQuality ? Row(target).sameQualityOptions : Row(target).options);
}

QString ShellQuote(const QString& path) {
  QString quoted = path;
  quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString GetShortPath(const QString& path) { return path; }

QString ConverterCommandLine(const QString& input, const QString& output, int target, bool sameQuality,
                             const QString& progressFile) {
  // Absolute paths start with "/": ffmpeg can take neither for an option nor for a protocol ("x:...").
  const QString in = GetShortPath(QDir::current().absoluteFilePath(input));
  const QString out = GetShortPath(QDir::current().absoluteFilePath(output));
  QString reports;
  if (!progressFile.isEmpty())
    reports = QLatin1String(" -nostdin -nostats -stats_period 0.25 -progress ") +
              ShellQuote(QDir::current().absoluteFilePath(progressFile));
  return QLatin1String("./cnvrt.exe") + reports + QLatin1String(" -i ") + ShellQuote(in) +
         ConverterOptions(target, sameQuality) + ShellQuote(out);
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

QString FlvOpenFilter() {
  return QCoreApplication::translate("FileFilters",
                                     "FLV files (*.flv);;"
                                     "Video files (*.flv *.mp4 *.m4v *.webm *.mkv *.mov *.avi *.wmv *.mpg *.mpeg "
                                     "*.3gp *.ts);;"
                                     "All files (*)");
}

QString SaveFilterOfTarget(int target) {
  const QStringList filters = ConvertSaveFilters();
  for (const QString& filter : filters)
    if (TargetOfSaveFilter(filter) == target) return filter;
  return filters.first();
}

std::int64_t DurationFromLog(const QByteArray& log) {
  const qsizetype at = log.indexOf("Duration: ");
  if (at < 0) return -1;
  const QByteArray text = log.mid(at + 10, 11);  // HH:MM:SS.ss
  const QList<QByteArray> parts = text.split(':');
  if (parts.size() != 3) return -1;
  bool okH = false, okM = false, okS = false;
  const double seconds = parts[0].toInt(&okH) * 3600.0 + parts[1].toInt(&okM) * 60.0 + parts[2].toDouble(&okS);
  if (!okH || !okM || !okS) return -1;
  return static_cast<std::int64_t>(seconds * 1000 + 0.5);
}

void ReadProgressReports(const QByteArray& reports, TConverterReport& report) {
  for (const QByteArray& line : reports.split('\n')) {
    const QByteArray entry = line.trimmed();
    if (entry.startsWith("out_time_us=")) {
      bool ok = false;
      const qint64 us = entry.mid(12).toLongLong(&ok);
      if (ok && us >= 0) report.doneMs = std::max<std::int64_t>(report.doneMs, us / 1000);
    } else if (entry == "progress=end") {
      report.ended = true;
    }
  }
}

QString LastErrorLine(const QByteArray& log) {
  const QList<QByteArray> lines = log.split('\n');
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const QByteArray line = it->trimmed();
    if (line.isEmpty() || line == "Conversion failed!" || line.startsWith("Exiting")) continue;
    return QString::fromLocal8Bit(line);
  }
  return {};
}

QStringList ConvertSaveFilters() {
  QStringList filters;
  // A filter is told by its pattern (TargetOfSaveFilter), so its words may be the user's language.
  for (const SaveFilterRow& row : kSaveFilters) filters << QCoreApplication::translate("FileFilters", row.filter);
  return filters;
}

int TargetOfSaveFilter(const QString& filter) {
  const QString pattern = PatternOf(filter);
  if (pattern.isEmpty()) return -1;
  for (const SaveFilterRow& row : kSaveFilters)
    if (PatternOf(QString::fromLatin1(row.filter)) == pattern) return row.target;
  return -1;
}
