#pragma once
// The player movie: the small settings file staged as "player.swf" in each player slot. The player is
// pointed at a slot by this file's path and plays the "content.flv" lying beside it.
#include <QByteArray>
#include <QString>

inline constexpr const char* kPlayerMovieName = "player.swf";
inline constexpr const char* kPlayerContentName = "content.flv";

struct TPlayerMovie {
  int StageWidth = 381;
  int StageHeight = 341;
  int BufferSeconds = 5;  // read-ahead before and while playing
};

// The embedded bytes written out as "player.swf".
QByteArray PlayerMovieData();

// Writes the embedded movie to `path` in the workspace as a fresh file in place of whatever was there. False
// when it cannot be written.
bool SavePlayerMovie(const QString& path);

// Reads a movie file; values it lacks, or holds out of range, keep their defaults, as do all of them when the
// file is not a regular file of ours.
TPlayerMovie ReadPlayerMovie(const QString& path);

// The video a movie plays: "content.flv" in the movie's own folder.
QString ContentPathOf(const QString& moviePath);

// Elapsed and total time as the player shows them: h:mm:ss.
QString FormatPlayTime(double seconds);
