#pragma once
// Test videos made on the spot with ffmpeg: a test pattern with a tone, FLV1 video and MP3 audio.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "player/player_movie.h"

// Writes an FLV of `seconds` to `path`; false when ffmpeg failed.
inline bool MakeTestFlv(const QString& path, int seconds) {
  const QString d = QString::number(seconds);
  const QStringList args = {"-hide_banner", "-loglevel", "error", "-y",
                            "-f",           "lavfi",     "-i",    "testsrc=size=320x240:rate=25:duration=" + d,
                            "-f",           "lavfi",     "-i",    "sine=frequency=440:sample_rate=44100:duration=" + d,
                            "-c:v",         "flv1",      "-c:a",  "libmp3lame",
                            "-shortest",    path};
  return QProcess::execute(QStringLiteral("ffmpeg"), args) == 0 && QFile::exists(path);
}

// Stages a video into a slot folder the way a load does; returns the slot's movie path.
inline QString StageSlot(const QString& slotDir, const QString& video) {
  QDir().mkpath(slotDir);
  const QString movie = slotDir + "/" + kPlayerMovieName;
  SavePlayerMovie(movie);
  QFile::remove(slotDir + "/" + kPlayerContentName);
  QFile::copy(video, slotDir + "/" + kPlayerContentName);
  return movie;
}
