#pragma once
// Small text rules of the download list: byte counts, number texts, blanks, video IDs, file names.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <string_view>

// Whole kilobytes, the remainder dropped; 0 for a count of 0 or less.
std::int64_t BytesToKB(std::int64_t bytes);
// Megabytes as a fraction; 0.0 for a count of 0 or less.
double BytesToMB(std::int64_t bytes);
// Percentage of received in total, truncated; 0 when either is 0 or less.
std::int64_t PercentOf(std::int64_t received, std::int64_t total);

// Fixed-point text with exactly `decimals` digits after the locale's decimal separator, no grouping.
QString FixedText(double value, int decimals);

// True when the text is empty or holds spaces only (a tab is not a space here).
bool IsBlank(const QString& text);

// The text after the last "/" or "=", whichever stands further right; the whole text when it has neither.
QString GetVideoId(const QString& address);

// False when the name holds one of  " * / : < > ? \ |
bool IsValidFileName(const QString& name);

// The text as UTF-8, byte for byte what QString::toStdString gives; ASCII text, the most common, is copied
// straight across.
std::string Utf8Of(const QString& text);

// Lower-cases A-Z only; every other byte stays, so only ASCII letters compare without case.
std::string FoldAscii(std::string_view text);

// Splits list-file text into lines: CR LF, LF or CR end a line; a NUL ends the text.
QStringList SplitListLines(const std::string& bytes);

// The Type column's text of a video type; empty for a number that names none.
QString VideoTypeText(unsigned type);
