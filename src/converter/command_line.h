#pragma once
// The converter's command line per target, the two-step script that runs it, and the path rules of the page.
#include <QString>
#include <QStringList>

// Radio items of rgVideoType, in order; the index is the target.
enum ConverterTarget : int {
  kTargetAVI = 0,
  kTargetMPEG = 1,
  kTargetWMV = 2,
  kTargetMOV = 3,
  kTargetMP4 = 4,
  kTarget3GP = 5,
  kTargetPSP = 6,
  kTargetCount = 7
};

// "AVI video" ... "PSP video".
QString TargetRadioItem(int target);
// ".avi", ".mpg", ".wmv", ".mov", ".mp4", ".3gp", ".psp".
QString TargetExtension(int target);
// The option text between the quoted input and output paths; it begins and ends with a space.
QString ConverterOptions(int target, bool sameQuality);

// path quoted for sh: inside single quotes nothing is special, and a ' is written as '\''.
QString ShellQuote(const QString& path);
// Linux has no short (8.3) names: the path is its own short form.
QString GetShortPath(const QString& path);

// "./cnvrt.exe -i '<input>'<options>'<output>'" (paths made absolute, so no name reads as an option).
QString ConverterCommandLine(const QString& input, const QString& output, int target, bool sameQuality);
// The two steps of "~tmp.bat": the converter, then the removal of the marker; each line ends with LF.
QString ConversionScript(const QString& commandLine);

// path with the extension of its file name replaced by ext (with its dot); appended when there is none.
QString ReplaceTargetExtension(const QString& path, const QString& ext);

// The input dialog's filter and the output dialog's six filters (no MOV entry), in Qt's form.
QString FlvOpenFilter();
QStringList ConvertSaveFilters();
// The target that an output dialog filter selects; -1 when the filter is none of the six.
int TargetOfSaveFilter(const QString& filter);
