// New items, renaming an item and importing a text file of addresses.
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "downloads/download_list.h"
#include "downloads/list_texts.h"
#include "engine/address_name.h"
#include "sites/catalogue.h"

namespace {

// Name prefixes of the import for the first ten rows of the site catalogue.
constexpr std::array<const char*, 10> kImportPrefixes = {
    "Youtube1000", "Google1000", "DailyMotion1000", "IFilm1000",   "MySpace1000",
    "BlipTv1000",  "Break1000",  "Metacafe1000",    "PutFile1000", "Grouper1000",
};

constexpr int kDrawnNumbers = 9000;  // names draw a number from 0 to 8999
constexpr int kRedraws = 20;         // further draws when a drawn name is taken
// Numbers of a prefix below this are known without a look-up in the names; a few megabytes at most.
constexpr int kNumbersKept = kDrawnNumbers + (1 << 24);

// The prefixes as the duplicate test keeps names: ASCII letters lower-cased.
const std::array<std::string, kImportPrefixes.size()>& FoldedPrefixes() {
  static const auto folded = [] {
    std::array<std::string, kImportPrefixes.size()> out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = FoldAscii(kImportPrefixes[i]);
    return out;
  }();
  return folded;
}

// The prefix and number of a name of the import's form, letters in any case and the number written as the
// import writes numbers (no leading zero); -1 as the prefix otherwise.
std::pair<int, int> NumberedName(std::string_view name) {
  const auto& prefixes = FoldedPrefixes();
  for (std::size_t i = 0; i < prefixes.size(); ++i) {
    const std::string& prefix = prefixes[i];
    if (name.size() <= prefix.size() || !std::equal(prefix.begin(), prefix.end(), name.begin(), [](char p, char c) {
          return p == (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }))
      continue;
    const std::string_view digits = name.substr(prefix.size());
    // Nine digits fit an int; a longer number is past any the import reaches.
    if (digits.size() > 9 || (digits[0] == '0' && digits.size() > 1)) return {-1, 0};
    int number = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return {-1, 0};
      number = number * 10 + (c - '0');
    }
    return {static_cast<int>(i), number};
  }
  return {-1, 0};
}

// The prefix with the number after it, as QString::number writes it.
QString NumberedText(const char* prefix, int number) {
  char text[48];
  const std::size_t length = std::strlen(prefix);
  std::memcpy(text, prefix, length);
  const char* end = std::to_chars(text + length, text + sizeof text, number).ptr;
  return QString::fromLatin1(text, end - text);
}

int InRange(int value, int highest) { return value >= 0 && value <= highest ? value : 0; }

// One generator for the whole run, seeded so that no two runs draw the same numbers.
int DrawImportNumber() {
  static std::mt19937 generator([] {
    std::random_device device;
    const auto clock = static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::seed_seq seed{device(), device(), clock};
    return std::mt19937(seed);
  }());
  static std::uniform_int_distribution<int> draw(0, kDrawnNumbers - 1);
  return draw(generator);
}

}  // namespace

QStringList TDownloadList::NewItem(const QString& name, std::string address, const QString& getFrom, bool proposed) {
  auto item = std::make_shared<TDownloadItem>();
  item->Name = Utf8Of(name);
  item->NameProposed = proposed;
  item->URL = std::move(address);
  item->FileName = FileNameOf(name, item->Name);
  PushItem(std::move(item), {});
  return {name, QStringLiteral("FLV"), getFrom, QStringLiteral("0"), QStringLiteral("0.0")};
}

std::string TDownloadList::FileNameOf(const QString& name, const std::string& nameBytes) {
  // The folder's bytes are kept while it stays the same; a folder ending in half a character pair is
  // joined to the name first, so that the pair is written whole.
  if (options_.SavePath != savePath_) {
    savePath_ = options_.SavePath;
    savePathBytes_ = Utf8Of(savePath_);
  }
  if (!savePath_.isEmpty() && savePath_.back().isHighSurrogate())
    return Utf8Of(options_.SavePath + name + QStringLiteral(".flv"));
  std::string fileName;
  fileName.reserve(savePathBytes_.size() + nameBytes.size() + 4);
  fileName.append(savePathBytes_).append(nameBytes).append(".flv");
  return fileName;
}

void TDownloadList::PrepareForRows(std::size_t more) {
  const std::size_t most = items_.size() + more;
  names_.Reserve(most);
  addresses_.Reserve(most);
  items_.reserve(most);
  ends_.reserve(most);
  ForgetRows();
}

void TDownloadList::PushItem(ItemPtr item, TEndNote note) {
  Index(*item, +1);
  if (rowsKnown_) rows_.emplace(item.get(), static_cast<int>(items_.size()));
  items_.push_back(std::move(item));
  ends_.push_back(std::move(note));
}

TDownloadList::ItemPtr TDownloadList::ItemForProperties() {
  const ItemPtr item = SelectedItem();
  if (!item) return nullptr;
  if (item->Downloading.load()) {
    boxes_.Show(IMessageBoxes::Kind::Information, tr("Please stop the download item before to edit the properties!"),
                IMessageBoxes::Buttons::Ok);
    return nullptr;
  }
  return item;
}

bool TDownloadList::ApplyProperties(const QString& name, const QString& address) {
  if (IsBlank(name) || IsBlank(address)) return false;
  const int row = list_.FirstSelected();
  if (row < 0 || row >= static_cast<int>(items_.size())) return false;
  TDownloadItem& item = *items_[static_cast<std::size_t>(row)];
  if (item.Completed.load() && !RenameFile(item, name)) return false;
  list_.SetCell(row, kColName, name);
  Index(item, -1);
  item.Name = name.toStdString();
  Index(item, +1);
  Changed();
  return true;
}

bool TDownloadList::RenameFile(TDownloadItem& item, const QString& name) {
  const QString from = QString::fromStdString(item.FileName);
  const QFileInfo old(from);
  if (!old.exists()) return true;  // nothing on disk to follow the name
  const QString suffix = old.suffix().isEmpty() ? QString() : QLatin1Char('.') + old.suffix();
  const QString to = old.path() + QLatin1Char('/') + name + suffix;
  if (to == from) return true;
  const QFileInfo target(to);
  // Another file of that name (not the same file under a name differing only in case on such a disk).
  if ((target.exists() || target.isSymLink()) && target.canonicalFilePath() != old.canonicalFilePath()) {
    const IMessageBoxes::Answer answer =
        boxes_.Show(IMessageBoxes::Kind::Warning, tr("The file %1 already exists. Replace it?").arg(target.fileName()),
                    IMessageBoxes::Buttons::YesNo);
    if (answer != IMessageBoxes::Answer::Yes) return false;
  }
  // rename() replaces the other file in one step: there is never a moment without either.
  if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    boxes_.Show(IMessageBoxes::Kind::Error,
                tr("Cannot rename \"%1\" to \"%2\": %3").arg(old.fileName(), target.fileName(), reason),
                IMessageBoxes::Buttons::Ok);
    return false;
  }
  item.FileName = Utf8Of(to);
  return true;
}

void TDownloadList::LoadListAction(IOpenDialog& dialog) {
  const QString previous = dialog.Filter();
  dialog.SetFilter(tr("TXT files (*.txt)|*.txt|All files (*.*)|*.*"));
  const std::optional<QString> picked = dialog.PickFile();
  dialog.SetFilter(previous);
  if (picked) LoadList(*picked);
}

bool TDownloadList::LoadList(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    boxes_.Show(IMessageBoxes::Kind::Error, tr("Cannot open file \"%1\". %2").arg(path, file.errorString()),
                IMessageBoxes::Buttons::Ok);
    return false;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    boxes_.Show(IMessageBoxes::Kind::Error, tr("Cannot read file \"%1\". %2").arg(path, file.errorString()),
                IMessageBoxes::Buttons::Ok);
    return false;
  }
  const QStringList lines = SplitListLines(bytes.toStdString());
  PrepareForRows(static_cast<std::size_t>(lines.size()));
  std::vector<QStringList> rows;
  rows.reserve(kRowsAtOnce);
  bool added = false;
  for (const QString& line : lines) {
    std::optional<QStringList> row = TakeLine(line);
    if (!row) continue;
    rows.push_back(std::move(*row));
    if (rows.size() == kRowsAtOnce) {
      list_.AppendRows(rows);
      rows.clear();
    }
    added = true;
  }
  list_.AppendRows(rows);
  if (added) Changed();
  return true;
}

int TDownloadList::AddLinks(const QStringList& addresses) {
  std::vector<QStringList> rows;
  for (const QString& address : addresses)
    if (std::optional<QStringList> row = TakeLine(address)) rows.push_back(std::move(*row));
  if (rows.empty()) return 0;
  list_.AppendRows(rows);
  list_.SelectOnly(list_.RowCount() - 1);
  SelectionChanged();
  Changed();
  return static_cast<int>(rows.size());
}

void TDownloadList::ImportLine(const QString& line) {
  if (std::optional<QStringList> row = TakeLine(line)) {
    list_.AppendRow(*row);
    Changed();
  }
}

// Only the address tells that a line is listed already; a name drawn for it is only a name.
std::optional<QStringList> TDownloadList::TakeLine(const QString& line) {
  if (IsBlank(line)) return std::nullopt;
  std::string address = Utf8Of(line);
  if (addresses_.Contains(address)) return std::nullopt;
  const QString name = ImportName(address);
  if (IsBlank(name)) return std::nullopt;
  return NewItem(name, std::move(address), GetFromText(line, InRange(options_.GetFromIndex, 2)), true);
}

bool TDownloadList::NameTaken(const QString& name) const { return names_.Contains(name.toStdString()); }

QString TDownloadList::ImportName(const std::string& address) {
  const auto site = FindSite(address);
  if (!site || site->Row < 1 || site->Row > 10) {
    // Any other address is named after itself, as zelvo-get names its files: base, base-2, base-3...
    const QString base = QString::fromStdString(NameFromAddress(address));
    if (!NameTaken(base)) return base;
    int& next = nextSuffix_[FoldAscii(base.toStdString())];
    next = std::max(next, 2);
    while (NameTaken(base + QLatin1Char('-') + QString::number(next))) ++next;
    return base + QLatin1Char('-') + QString::number(next);
  }
  const auto index = static_cast<std::size_t>(site->Row - 1);
  const std::string& folded = FoldedPrefixes()[index];
  TNumberedNames& numbered = numbered_[index];
  const auto taken = [&](int number) {
    if (number >= kNumbersKept) return names_.Contains(folded + std::to_string(number));
    return static_cast<std::size_t>(number) < numbered.taken.size() && numbered.taken[static_cast<std::size_t>(number)];
  };
  // Once every drawn number names a row no draw can succeed; only then are the draws left out.
  if (numbered.drawnTaken < kDrawnNumbers) {
    for (int attempt = 0; attempt <= kRedraws; ++attempt) {
      const int number = DrawImportNumber();
      if (!taken(number)) return NumberedText(kImportPrefixes[index], number);
    }
  }
  // The drawn range is crowded: the lowest free number above it.
  int& next = numbered.nextFree;
  next = std::max(next, kDrawnNumbers);
  while (taken(next)) ++next;
  return NumberedText(kImportPrefixes[index], next);
}

void TDownloadList::NoteNumberedName(std::string_view name, bool taken) {
  const auto [prefix, number] = NumberedName(name);
  if (prefix < 0) return;
  TNumberedNames& numbered = numbered_[static_cast<std::size_t>(prefix)];
  if (number < kNumbersKept) {
    const auto at = static_cast<std::size_t>(number);
    if (at >= numbered.taken.size()) numbered.taken.resize(std::max(at + 1, numbered.taken.size() * 2));
    numbered.taken[at] = taken;
  }
  if (number < kDrawnNumbers)
    numbered.drawnTaken += taken ? 1 : -1;
  else if (!taken && number < numbered.nextFree)
    numbered.nextFree = number;  // every number below the freed one is still taken
}
