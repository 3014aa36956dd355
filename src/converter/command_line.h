#pragma once
// The converter's command line per target, the two-step script that runs it, and the path rules of the page.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>

// Radio items of rgVideoType, in order; the index is the target.
enum ConverterTarget : int {
  kTargetAVI = 0,
  kTargetMPEG = 1,
  kTargetWMV = 2,
  kTargetMOV = 3,
  kTargetMP4 = 4,
  kTarget3GP = 5,
  kTargetPSP = 6,
  kTargetWEBM = 7,       // VP9 video and Opus audio
  kTargetMP3 = 8,        // the audio track only, encoded as MP3
  kTargetAudioCopy = 9,  // the audio track only, as it is
  kTargetCount = 10
};

// "AVI video" ... "PSP video", "WEBM video", "MP3 (audio only)", "Audio track as it is".
QString TargetRadioItem(int target);
// ".avi", ".mpg", ".wmv", ".mov", ".mp4", ".3gp", ".psp", ".webm", ".mp3"; ".m4a" for the audio track as it
// is, whose real container follows its codec (AudioTrackExtension).
QString TargetExtension(int target);
// The container that takes an audio codec as it is (audio_export.h), Matroska audio for any other.
QString AudioTrackExtension(const std::string& codec);
// The option text between the quoted input and output paths; it begins and ends with a space.
QString ConverterOptions(int target, bool sameQuality);

// path quoted for sh: inside single quotes nothing is special, and a ' is written as '\''.
QString ShellQuote(const QString& path);
// Linux has no short (8.3) names: the path is its own short form.
QString GetShortPath(const QString& path);

// "./cnvrt.exe -i '<input>'<options>'<output>'" (paths made absolute, so no name reads as an option).
// With a progress file, the converter also writes its progress reports there, a few times a second.
QString ConverterCommandLine(const QString& input, const QString& output, int target, bool sameQuality,
                             const QString& progressFile = {});
// The two steps of "~tmp.bat": the converter, then the removal of the marker; each line ends with LF.
QString ConversionScript(const QString& commandLine);

// path with the extension of its file name replaced by ext (with its dot); appended when there is none.
QString ReplaceTargetExtension(const QString& path, const QString& ext);

// The input dialog's filters (FLV, the common video files, all files) and the output dialog's filters (no
// MOV entry), in Qt's form.
QString FlvOpenFilter();
QStringList ConvertSaveFilters();
// The output dialog's filter of a target; the first filter for MOV, which has none.
QString SaveFilterOfTarget(int target);

// What the converter's progress reports and its log tell while it runs.
struct TConverterReport {
  std::int64_t durationMs = -1;  // the input's duration; -1 while unknown
  std::int64_t doneMs = -1;      // media time written so far; -1 before the first report
  bool ended = false;            // the converter's last report
};
// Reads "Duration: HH:MM:SS.ss" from the converter's log.
std::int64_t DurationFromLog(const QByteArray& log);
// Reads the last "out_time_us=" and "progress=end" of the progress reports.
void ReadProgressReports(const QByteArray& reports, TConverterReport& report);
// The log's last line that says what went wrong (not the closing "Conversion failed!").
QString LastErrorLine(const QByteArray& log);
// The target that an output dialog filter selects; -1 when the filter is none of them.
int TargetOfSaveFilter(const QString& filter);
