/*
 * Turns byte counts, type numbers and raw list bytes into the texts and numbers the list shows,
 * and checks or splits the strings it is given. The functions keep no changing state and can be
 * called in any order; FixedText alone also depends on the current locale.
 */
#include "downloads/list_texts.h"

#include <QLocale>
#include <iterator>

std::int64_t BytesToKB(std::int64_t bytes) { return bytes <= 0 ? 0 : bytes / 1024; }

double BytesToMB(std::int64_t bytes) { return bytes <= 0 ? 0.0 : static_cast<double>(bytes) / 1024 / 1024; }

std::int64_t PercentOf(std::int64_t received, std::int64_t total) {
  if (received <= 0 || total <= 0) return 0;
  // Split so that the product cannot overflow for any 64-bit count.
  return (received / total) * 100 + (received % total) * 100 / total;
}

QString FixedText(double value, int decimals) {
  // QString::number writes "." in every locale, so the separator is exchanged afterwards.
  QString text = QString::number(value, 'f', decimals);
  const QString point = QLocale().decimalPoint();
  if (point != QStringLiteral(".")) text.replace(QLatin1Char('.'), point);
  return text;
}

bool IsBlank(const QString& text) {
  for (QChar c : text)
    if (c != QLatin1Char(' ')) return false;
  return true;
}

QString GetVideoId(const QString& address) {
  // A missing character yields -1, so the larger index wins: "a/b=c" gives "c", and "a/b/" gives
  // an empty text.
  const qsizetype cut = std::max(address.lastIndexOf(QLatin1Char('/')), address.lastIndexOf(QLatin1Char('=')));
  return cut < 0 ? address : address.mid(cut + 1);
}

bool IsValidFileName(const QString& name) {
  static const QString forbidden = QStringLiteral("\"*/:<>?\\|");
  for (QChar c : name)
    if (forbidden.contains(c)) return false;
  // An empty name passes too.
  return true;
}

std::string Utf8Of(const QString& text) {
  std::string bytes(static_cast<std::size_t>(text.size()), '\0');
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    // The first non-ASCII character drops the partial copy and converts the whole text.
    if (c >= 0x80) return text.toStdString();
    bytes[static_cast<std::size_t>(i)] = static_cast<char>(c);
  }
  return bytes;
}

std::string FoldAscii(std::string_view text) {
  std::string folded(text);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

QStringList SplitListLines(const std::string& bytes) {
  // Without a NUL, find returns npos and the size is used.
  const std::size_t end = std::min(bytes.find('\0'), bytes.size());
  QStringList lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < end) {
    const char c = bytes[i];
    if (c != '\r' && c != '\n') {
      ++i;
      continue;
    }
    lines.append(QString::fromUtf8(bytes.data() + start, static_cast<qsizetype>(i - start)));
    // CR LF counts as one ending: "a\r\n\nb" gives "a", "" and "b". An ending at the very end adds
    // no empty line.
    i += (c == '\r' && i + 1 < end && bytes[i + 1] == '\n') ? 2 : 1;
    start = i;
  }
  if (start < end) lines.append(QString::fromUtf8(bytes.data() + start, static_cast<qsizetype>(end - start)));
  return lines;
}

QString VideoTypeText(unsigned type) {
  static const char* const kTypes[] = {"FLV", "WMV", "MOV", "AVI", "MP4", "WEBM"};
  // A negative number converted to unsigned becomes huge and gives the empty text as well.
  return type < std::size(kTypes) ? QString::fromLatin1(kTypes[type]) : QString();
}
