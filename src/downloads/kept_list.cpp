#include "downloads/kept_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace {

constexpr int kFormat = 1;

QString SystemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool WriteAll(int fd, const std::string& bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// The folder's entry for the new name is on disk too, not only the file's bytes.
void SyncFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The list is written by hand, straight from the items' bytes: a save of many rows runs on the window's
// thread and must stay quick. It is read back with the JSON parser.
void AppendText(std::string& out, const std::string& text) {
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // Text that is not valid UTF-8 would make the whole file unreadable; its bad bytes become U+FFFD.
  const std::string valid =
      ascii ? std::string() : QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdString();
  out += '"';
  for (const char ch : ascii ? text : valid) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  out += '"';
}

void AppendNumber(std::string& out, std::int64_t n) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

bool Count(const QJsonValue& value, std::int64_t& out) {
  bool ok = false;
  const qlonglong n = value.toString().toLongLong(&ok);
  if (!value.isString() || !ok || n < 0) return false;
  out = n;
  return true;
}

// Reads one row; false when a field is missing or of the wrong kind.
bool ReadRow(const QJsonValue& value, TKeptRow& row) {
  if (!value.isObject()) return false;
  const QJsonObject o = value.toObject();
  const QJsonValue name = o.value(QStringLiteral("name")), url = o.value(QStringLiteral("url")),
                   file = o.value(QStringLiteral("file")), type = o.value(QStringLiteral("type")),
                   completed = o.value(QStringLiteral("completed")), error = o.value(QStringLiteral("error"));
  if (!name.isString() || !url.isString() || !file.isString() || !type.isDouble() || !completed.isBool() ||
      !error.isDouble())
    return false;
  const double typeNumber = type.toDouble(), errorNumber = error.toDouble();
  if (typeNumber < 0 || typeNumber > 255 || typeNumber != static_cast<int>(typeNumber)) return false;
  if (errorNumber < 0 || errorNumber > 4294967295.0 || errorNumber != static_cast<double>(error.toInteger()))
    return false;
  row.Name = name.toString().toStdString();
  row.URL = url.toString().toStdString();
  row.FileName = file.toString().toStdString();
  row.VideoType = static_cast<int>(typeNumber);
  row.Completed = completed.toBool();
  row.ErrorCode = static_cast<std::uint32_t>(error.toInteger());
  return Count(o.value(QStringLiteral("total")), row.TotalSize) &&
         Count(o.value(QStringLiteral("downloaded")), row.Downloaded);
}

QString FreeBadName(const QString& path) {
  QString candidate = path + QStringLiteral(".bad");
  for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
    candidate = path + QStringLiteral(".%1.bad").arg(n);
  return candidate;
}

}  // namespace

QString KeptListPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/DownloadList.json");
}

TKeptListText::TKeptListText(std::size_t rows) {
  text_.reserve(rows * 200 + 32);
  text_ += "{\"format\":";
  AppendNumber(text_, kFormat);
  text_ += ",\"rows\":[";
}

void TKeptListText::Add(const std::string& name, const std::string& url, const std::string& fileName, int videoType,
                        bool completed, std::int64_t totalSize, std::int64_t downloaded, std::uint32_t errorCode) {
  text_ += first_ ? "{\"name\":" : ",{\"name\":";
  first_ = false;
  AppendText(text_, name);
  text_ += ",\"url\":";
  AppendText(text_, url);
  text_ += ",\"file\":";
  AppendText(text_, fileName);
  text_ += ",\"type\":";
  AppendNumber(text_, videoType);
  text_ += completed ? ",\"completed\":true" : ",\"completed\":false";
  // Counts past 2^53 do not fit a JSON number exactly; as text they keep every digit.
  text_ += ",\"total\":\"";
  AppendNumber(text_, totalSize);
  text_ += "\",\"downloaded\":\"";
  AppendNumber(text_, downloaded);
  text_ += "\",\"error\":";
  AppendNumber(text_, errorCode);
  text_ += '}';
}

std::string TKeptListText::Finish() {
  text_ += "]}\n";
  return std::move(text_);
}

std::string KeptListBytes(const std::vector<TKeptRow>& rows) {
  TKeptListText text(rows.size());
  for (const TKeptRow& r : rows)
    text.Add(r.Name, r.URL, r.FileName, r.VideoType, r.Completed, r.TotalSize, r.Downloaded, r.ErrorCode);
  return text.Finish();
}

bool SaveKeptList(const QString& path, const std::vector<TKeptRow>& rows, QString* error) {
  return WriteKeptList(path, KeptListBytes(rows), error);
}

bool WriteKeptList(const QString& path, const std::string& bytes, QString* error) {
  const QString folder = QFileInfo(path).absolutePath();
  const auto fail = [error](const QString& what) {
    if (error) *error = what;
    return false;
  };
  if (!QDir().mkpath(folder)) return fail(QStringLiteral("Cannot create the folder \"%1\"").arg(folder));
  // A name of our own beside the file: the rename then stays within one file system.
  QByteArray temp = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail(QStringLiteral("Cannot create a file beside \"%1\": %2").arg(path, SystemError()));
  const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  const QString writeError = SystemError();
  if (::close(fd) != 0 || !written) {
    ::unlink(temp.constData());
    return fail(QStringLiteral("Cannot write \"%1\": %2").arg(QFile::decodeName(temp), writeError));
  }
  if (::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
    const QString renameError = SystemError();
    ::unlink(temp.constData());
    return fail(QStringLiteral("Cannot replace \"%1\": %2").arg(path, renameError));
  }
  SyncFolder(folder);
  return true;
}

TKeptListLoad LoadKeptList(const QString& path) {
  // A save cut short (a crash, a kill) leaves its temporary file behind; the list itself is whole.
  const QFileInfo info(path);
  QDir folder = info.absoluteDir();
  for (const QString& stale :
       folder.entryList({info.fileName() + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden))
    folder.remove(stale);

  TKeptListLoad load;
  QFile file(path);
  if (!file.exists() && !QFileInfo(path).isSymLink()) return load;
  QString problem;
  // Only a regular file of its own name is read: a FIFO or a device planted there would block the start.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd < 0) {
    problem = SystemError();
  } else if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    problem = QStringLiteral("not a regular file");
  } else if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    problem = file.errorString();
  } else {
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    const QJsonObject root = document.object();
    if (parse.error != QJsonParseError::NoError) {
      problem = QStringLiteral("%1 at byte %2").arg(parse.errorString()).arg(parse.offset);
    } else if (!document.isObject() || root.value(QStringLiteral("format")).toInt() != kFormat ||
               !root.value(QStringLiteral("rows")).isArray()) {
      problem = QStringLiteral("not a download list");
    } else {
      const QJsonArray array = root.value(QStringLiteral("rows")).toArray();
      load.Rows.reserve(static_cast<std::size_t>(array.size()));
      for (qsizetype i = 0; i < array.size(); ++i) {
        TKeptRow row;
        if (ReadRow(array.at(i), row))
          load.Rows.push_back(std::move(row));
        else
          load.LeftOut.push_back(static_cast<int>(i + 1));
      }
    }
  }
  if (problem.isEmpty()) {
    load.Result = TKeptListLoad::Outcome::Loaded;
    if (!load.LeftOut.empty()) {
      const QString copy = FreeBadName(path);
      if (QFile::copy(path, copy)) load.KeptAside = copy;
    }
    return load;
  }
  load.Rows.clear();
  load.Result = TKeptListLoad::Outcome::Damaged;
  load.Error = problem;
  const QString aside = FreeBadName(path);
  if (QFile::rename(path, aside)) load.KeptAside = aside;
  return load;
}
