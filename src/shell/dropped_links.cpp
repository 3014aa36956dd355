/*
 * Picks web addresses and local video files out of dropped or copied data. Both readers prefer the
 * URI list and turn to the text, split by Lines, when there is none; each candidate then has to
 * pass WebAddressOf or IsVideoFileName.
 */
#include "shell/dropped_links.h"

#include <QFileInfo>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

namespace {

// Lines of a text as a browser or an editor puts them on the clipboard: any line end, blank lines skipped.
QStringList Lines(const QString& text) {
  QStringList lines;
  for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
    // A line of blanks survives the split, so emptiness is tested again after trimming.
    const QString trimmed = line.trimmed();
    if (!trimmed.isEmpty()) lines << trimmed;
  }
  return lines;
}

}  // namespace

QString WebAddressOf(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty() || trimmed.contains(QRegularExpression(QStringLiteral("\\s")))) return {};
  const QUrl url(trimmed, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
    return {};
  return trimmed;
}

QStringList WebAddressesIn(const QMimeData& mime) {
  QStringList found;
  const auto add = [&found](const QString& text) {
    const QString address = WebAddressOf(text);
    if (!address.isEmpty() && !found.contains(address)) found << address;
  };
  // A URI list rules out the text, even when none of its entries is a web address.
  if (mime.hasUrls()) {
    for (const QUrl& url : mime.urls()) add(url.toString(QUrl::FullyEncoded));
  } else if (mime.hasText()) {
    for (const QString& line : Lines(mime.text())) add(line);
  }
  return found;
}

bool IsVideoFileName(const QString& path) {
  static const QStringList kExtensions = {"flv", "mp4", "m4v", "webm", "mkv", "mov",
                                          "avi", "wmv", "mpg", "mpeg", "3gp", "ts"};
  // Only the last suffix counts, in any case: clip.old.MP4 gives mp4.
  return kExtensions.contains(QFileInfo(path).suffix().toLower());
}

QStringList VideoFilesIn(const QMimeData& mime) {
  QList<QUrl> urls = mime.urls();
  if (urls.isEmpty() && mime.hasText())
    for (const QString& line : Lines(mime.text())) urls << QUrl(line);
  QStringList files;
  // In the text fallback a bare path such as /tmp/a.mp4 has no file scheme, so it is skipped.
  for (const QUrl& url : urls)
    if (url.isLocalFile() && IsVideoFileName(url.toLocalFile())) files << url.toLocalFile();
  return files;
}
