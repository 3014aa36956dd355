#pragma once
// The download list kept between runs: one JSON file, replaced whole on every save so that a crash or a
// kill in the middle of a save leaves the previous file as it was.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

// What a row keeps: enough to show it again and to start it again. Texts are UTF-8, as the items hold them.
struct TKeptRow {
  std::string Name;
  std::string URL;
  std::string FileName;
  int VideoType = 0;
  bool Completed = false;
  std::int64_t TotalSize = 0;
  std::int64_t Downloaded = 0;
  std::uint32_t ErrorCode = 0;
  // How the row last ended when its fields alone cannot tell: a page that named no video ends without an
  // error code. Lists kept before this was written read as None.
  enum class End : std::uint8_t { None, NoVideo };
  End Ended = End::None;

  bool operator==(const TKeptRow&) const = default;
};

// The file in the user's data folder.
QString KeptListPath();

// The file's content, built row by row straight from the items' fields.
class TKeptListText {
 public:
  explicit TKeptListText(std::size_t rows);
  void Add(const std::string& name, const std::string& url, const std::string& fileName, int videoType, bool completed,
           std::int64_t totalSize, std::int64_t downloaded, std::uint32_t errorCode,
           TKeptRow::End ended = TKeptRow::End::None);
  std::string Finish();

 private:
  std::string text_;
  bool first_ = true;
};

// The file's content for these rows.
std::string KeptListBytes(const std::vector<TKeptRow>& rows);
// Reads the file's content as TKeptListText writes it, with the rows LoadKeptList takes and the numbers (from
// 1) of those it leaves out. False, for the JSON parser to read, when the bytes are in any other form.
bool ReadWrittenForm(const QByteArray& bytes, std::vector<TKeptRow>& rows, std::vector<int>& leftOut);
// Writes the bytes to a temporary file beside `path`, flushes it to disk and renames it over `path`.
// False with `error` set when any step fails; `path` is then untouched. Safe on any thread.
bool WriteKeptList(const QString& path, const std::string& bytes, QString* error = nullptr);
// Both of the above.
bool SaveKeptList(const QString& path, const std::vector<TKeptRow>& rows, QString* error = nullptr);

struct TKeptListLoad {
  enum class Outcome { Absent, Loaded, Damaged };
  Outcome Result = Outcome::Absent;
  std::vector<TKeptRow> Rows;
  QString KeptAside;         // Damaged: where the file now is; empty when it could not be moved. Loaded with rows
                             // left out: where a copy of the whole file is kept
  QString Error;             // Damaged: what was wrong with it
  std::vector<int> LeftOut;  // Loaded: the numbers (from 1) of rows that could not be read
};

// Reads the rows back; a row that cannot be read is left out, and the file is first copied to a free
// "<path>.bad" name, so that the next save loses nothing. A file that cannot be read as a list is renamed to a free
// "<path>.bad" name, never written over, and no rows are given.
TKeptListLoad LoadKeptList(const QString& path);
