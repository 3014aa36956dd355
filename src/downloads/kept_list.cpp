#include "downloads/kept_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStandardPaths>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>

namespace {

constexpr int kFormat = 1;
constexpr const char* kNoVideoEnd = "novideo";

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
  // Older lists have no "end"; a kind this version does not know reads as none.
  row.Ended = o.value(QStringLiteral("end")).toString() == QLatin1String(kNoVideoEnd) ? TKeptRow::End::NoVideo
                                                                                      : TKeptRow::End::None;
  return Count(o.value(QStringLiteral("total")), row.TotalSize) &&
         Count(o.value(QStringLiteral("downloaded")), row.Downloaded);
}

// The file as TKeptListText writes it, read straight into rows: a list of a million rows then takes a fraction
// of the time and the memory of a JSON document. Whatever that writer would not have written (spaces,
// other orders or escapes, numbers of other forms, bytes that are not UTF-8) is left to the JSON parser,
// which gives the same rows for the written form.
class TWrittenForm {
 public:
  explicit TWrittenForm(const QByteArray& bytes) : at_(bytes.constData()), end_(at_ + bytes.size()) {}

  // False when the bytes are not in the written form; the rows are then to be read again.
  bool Read(std::vector<TKeptRow>& rows, std::vector<int>& leftOut) {
    if (!Take("{\"format\":") || !Number(format_) || format_ != kFormat || !Take(",\"rows\":[")) return false;
    if (!Take("]")) {
      for (int n = 1;; ++n) {
        TKeptRow row;
        bool readable = false;
        if (!Row(row, readable)) return false;
        if (readable)
          rows.push_back(std::move(row));
        else
          leftOut.push_back(n);
        if (Take(",")) continue;
        if (Take("]")) break;
        return false;
      }
    }
    if (!Take("}")) return false;
    Take("\n");
    return at_ == end_;
  }

 private:
  bool Take(std::string_view text) {
    if (static_cast<std::size_t>(end_ - at_) < text.size() || std::memcmp(at_, text.data(), text.size()) != 0)
      return false;
    at_ += text.size();
    return true;
  }

  // A row's fields in the writer's order; `readable` false for values ReadRow refuses.
  bool Row(TKeptRow& row, bool& readable) {
    std::uint64_t type = 0, error = 0;
    if (!Take("{\"name\":") || !String(row.Name) || !Take(",\"url\":") || !String(row.URL) || !Take(",\"file\":") ||
        !String(row.FileName) || !Take(",\"type\":") || !Number(type) || !Take(",\"completed\":"))
      return false;
    if (Take("true"))
      row.Completed = true;
    else if (!Take("false"))
      return false;
    if (!Take(",\"total\":\"") || !Count(row.TotalSize) || !Take("\",\"downloaded\":\"") || !Count(row.Downloaded) ||
        !Take("\",\"error\":") || !Number(error))
      return false;
    if (Take(",\"end\":\"")) {
      std::string end;
      if (!String(end, false)) return false;
      row.Ended = end == kNoVideoEnd ? TKeptRow::End::NoVideo : TKeptRow::End::None;
    }
    if (!Take("}")) return false;
    readable = type <= 255 && error <= 4294967295u;
    row.VideoType = static_cast<int>(std::min<std::uint64_t>(type, 255));
    row.ErrorCode = static_cast<std::uint32_t>(std::min<std::uint64_t>(error, 4294967295u));
    return true;
  }

  // A JSON number as the writer writes one: digits, no leading zero; few enough to be exact as a double.
  bool Number(std::uint64_t& value) {
    const char* start = at_;
    value = 0;
    while (at_ < end_ && *at_ >= '0' && *at_ <= '9' && at_ - start < 15) value = value * 10 + (*at_++ - '0');
    const auto digits = at_ - start;
    return digits > 0 && (digits == 1 || *start != '0') && (at_ == end_ || *at_ < '0' || *at_ > '9');
  }

  // A count's digits inside its string, within a signed 64-bit number.
  bool Count(std::int64_t& value) {
    const char* start = at_;
    std::uint64_t n = 0;
    while (at_ < end_ && *at_ >= '0' && *at_ <= '9' && at_ - start < 19)
      n = n * 10 + static_cast<unsigned>(*at_++ - '0');
    value = static_cast<std::int64_t>(n);
    return at_ > start && n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) &&
           (at_ == end_ || *at_ < '0' || *at_ > '9');
  }

  // A string with the writer's escapes (\" \\ and \u00XX below 0x20) and UTF-8 that the JSON parser takes
  // and gives back byte for byte: no overlong forms, surrogates or noncharacters.
  bool String(std::string& out, bool opening = true) {
    if (opening && !Take("\"")) return false;
    for (;;) {
      const char* plain = at_;
      while (at_ < end_ && static_cast<unsigned char>(*at_) >= 0x20 && static_cast<unsigned char>(*at_) < 0x80 &&
             *at_ != '"' && *at_ != '\\')
        ++at_;
      out.append(plain, static_cast<std::size_t>(at_ - plain));
      if (at_ == end_) return false;
      const auto c = static_cast<unsigned char>(*at_);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c == '\\') {
        if (end_ - at_ >= 2 && (at_[1] == '"' || at_[1] == '\\')) {
          out += at_[1];
          at_ += 2;
          continue;
        }
        if (end_ - at_ >= 6 && at_[1] == 'u' && at_[2] == '0' && at_[3] == '0' && (at_[4] == '0' || at_[4] == '1') &&
            std::isxdigit(static_cast<unsigned char>(at_[5]))) {
          const int low = std::isdigit(static_cast<unsigned char>(at_[5])) ? at_[5] - '0' : (at_[5] | 0x20) - 'a' + 10;
          out += static_cast<char>((at_[4] - '0') * 16 + low);
          at_ += 6;
          continue;
        }
        return false;
      }
      if (c < 0x20) return false;
      const int length = Utf8Length();
      if (length == 0) return false;
      out.append(at_, static_cast<std::size_t>(length));
      at_ += length;
    }
  }

  // The length of the well-formed UTF-8 character of a scalar value other than a noncharacter at at_; 0
  // otherwise.
  int Utf8Length() const {
    const auto* p = reinterpret_cast<const unsigned char*>(at_);
    const auto left = end_ - at_;
    auto follows = [&](int i) { return i < left && (p[i] & 0xc0) == 0x80; };
    char32_t code = 0;
    int length = 0;
    if (p[0] >= 0xc2 && p[0] <= 0xdf && follows(1)) {
      code = (p[0] & 0x1fu) << 6 | (p[1] & 0x3fu);
      length = 2;
    } else if (p[0] >= 0xe0 && p[0] <= 0xef && follows(1) && follows(2)) {
      code = (p[0] & 0x0fu) << 12 | (p[1] & 0x3fu) << 6 | (p[2] & 0x3fu);
      length = code >= 0x800 && (code < 0xd800 || code > 0xdfff) ? 3 : 0;
    } else if (p[0] >= 0xf0 && p[0] <= 0xf4 && follows(1) && follows(2) && follows(3)) {
      code = (p[0] & 0x07u) << 18 | (p[1] & 0x3fu) << 12 | (p[2] & 0x3fu) << 6 | (p[3] & 0x3fu);
      length = code >= 0x10000 && code <= 0x10ffff ? 4 : 0;
    }
    const bool nonCharacter = (code >= 0xfdd0 && code <= 0xfdef) || (code & 0xfffe) == 0xfffe;
    return nonCharacter ? 0 : length;
  }

  const char* at_;
  const char* end_;
  std::uint64_t format_ = 0;
};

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
                        bool completed, std::int64_t totalSize, std::int64_t downloaded, std::uint32_t errorCode,
                        TKeptRow::End ended) {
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
  if (ended == TKeptRow::End::NoVideo) {
    text_ += ",\"end\":";
    AppendText(text_, kNoVideoEnd);
  }
  text_ += '}';
}

std::string TKeptListText::Finish() {
  text_ += "]}\n";
  return std::move(text_);
}

std::string KeptListBytes(const std::vector<TKeptRow>& rows) {
  TKeptListText text(rows.size());
  for (const TKeptRow& r : rows)
    text.Add(r.Name, r.URL, r.FileName, r.VideoType, r.Completed, r.TotalSize, r.Downloaded, r.ErrorCode, r.Ended);
  return text.Finish();
}

bool ReadWrittenForm(const QByteArray& bytes, std::vector<TKeptRow>& rows, std::vector<int>& leftOut) {
  rows.clear();
  leftOut.clear();
  if (TWrittenForm(bytes).Read(rows, leftOut)) return true;
  rows.clear();
  leftOut.clear();
  return false;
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
  if (!QDir().mkpath(folder))
    return fail(QCoreApplication::translate("KeptList", "Cannot create the folder \"%1\"").arg(folder));
  // A name of our own beside the file: the rename then stays within one file system.
  QByteArray temp = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0)
    return fail(
        QCoreApplication::translate("KeptList", "Cannot create a file beside \"%1\": %2").arg(path, SystemError()));
  const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  const QString writeError = SystemError();
  if (::close(fd) != 0 || !written) {
    ::unlink(temp.constData());
    return fail(
        QCoreApplication::translate("KeptList", "Cannot write \"%1\": %2").arg(QFile::decodeName(temp), writeError));
  }
  if (::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
    const QString renameError = SystemError();
    ::unlink(temp.constData());
    return fail(QCoreApplication::translate("KeptList", "Cannot replace \"%1\": %2").arg(path, renameError));
  }
  SyncFolder(folder);
  return true;
}

namespace {

TKeptListLoad Loaded(TKeptListLoad load, const QString& path) {
  load.Result = TKeptListLoad::Outcome::Loaded;
  if (!load.LeftOut.empty()) {
    const QString copy = FreeBadName(path);
    if (QFile::copy(path, copy)) load.KeptAside = copy;
  }
  return load;
}

}  // namespace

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
    problem = QCoreApplication::translate("KeptList", "not a regular file");
  } else if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    problem = file.errorString();
  } else {
    const QByteArray bytes = file.readAll();
    file.close();
    if (ReadWrittenForm(bytes, load.Rows, load.LeftOut)) return Loaded(std::move(load), path);
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    const QJsonObject root = document.object();
    if (parse.error != QJsonParseError::NoError) {
      problem = QCoreApplication::translate("KeptList", "%1 at byte %2").arg(parse.errorString()).arg(parse.offset);
    } else if (!document.isObject() || root.value(QStringLiteral("format")).toInt() != kFormat ||
               !root.value(QStringLiteral("rows")).isArray()) {
      problem = QCoreApplication::translate("KeptList", "not a download list");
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
  if (problem.isEmpty()) return Loaded(std::move(load), path);
  load.Rows.clear();
  load.Result = TKeptListLoad::Outcome::Damaged;
  load.Error = problem;
  const QString aside = FreeBadName(path);
  if (QFile::rename(path, aside)) load.KeptAside = aside;
  return load;
}
