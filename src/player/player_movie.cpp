/*
 * Writes and parses the small key=value text that stands for a movie, finds the video beside it
 * and formats play times. Writing puts out one embedded text; reading starts from the struct's
 * defaults and replaces a value only when the one in the file passes its checks, so a caller gets
 * usable settings whatever the file holds.
 */
#include "player/player_movie.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "shell/workspace_files.h"

namespace {

constexpr char kMovieText[] =
    "# Zelvo player movie: plays content.flv from this folder\n"
    "stage=381x341\n"
    "buffer=5\n";

}  // namespace

QByteArray PlayerMovieData() { return QByteArray(kMovieText); }

bool SavePlayerMovie(const QString& path) { return WriteWorkspaceFile(path, PlayerMovieData()); }

TPlayerMovie ReadPlayerMovie(const QString& path) {
  TPlayerMovie movie;
  // A tiny file of ours; a size cap keeps a damaged one from being read whole.
  QByteArray bytes;
  if (!ReadWorkspaceFile(path, 4096, bytes)) return movie;
  const QList<QByteArray> lines = bytes.split('\n');
  for (const QByteArray& raw : lines) {
    const QByteArray line = raw.trimmed();
    const qsizetype eq = line.indexOf('=');
    // An eq of -1 means no equals sign and 0 an empty key; both are skipped.
    if (line.startsWith('#') || eq <= 0) continue;
    const QByteArray key = line.left(eq).trimmed();
    const QByteArray value = line.mid(eq + 1).trimmed();
    if (key == "buffer") {
      bool ok = false;
      const int seconds = value.toInt(&ok);
      if (ok && seconds >= 1 && seconds <= 60) movie.BufferSeconds = seconds;
    } else if (key == "stage") {
      const QList<QByteArray> parts = value.split('x');
      bool okW = false, okH = false;
      const int w = parts.size() == 2 ? parts[0].toInt(&okW) : 0;
      const int h = parts.size() == 2 ? parts[1].toInt(&okH) : 0;
      // Width and height are taken together or not at all: "381x" leaves both at their defaults.
      if (okW && okH && w > 0 && h > 0 && w <= 4096 && h <= 4096) {
        movie.StageWidth = w;
        movie.StageHeight = h;
      }
    }
  }
  return movie;
}

QString ContentPathOf(const QString& moviePath) {
  return QFileInfo(moviePath).absolutePath() + "/" + kPlayerContentName;
}

QString FormatPlayTime(double seconds) {
  // Zero, negative and NaN input give 0; 3725.9 becomes 3725 and shows as 1:02:05.
  const long long whole = seconds > 0 ? static_cast<long long>(seconds) : 0;
  return QStringLiteral("%1:%2:%3")
      .arg(whole / 3600)
      .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(whole % 60, 2, 10, QLatin1Char('0'));
}
