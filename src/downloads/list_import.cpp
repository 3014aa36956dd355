// Renaming an item and importing a text file of addresses.
#include <QFile>
#include <array>
#include <chrono>
#include <random>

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

TDownloadList::ItemPtr TDownloadList::ItemForProperties() {
  const ItemPtr item = SelectedItem();
  if (!item) return nullptr;
  if (item->Downloading.load()) {
    boxes_.Show(IMessageBoxes::Kind::Information,
                QStringLiteral("Please stop the download item before to edit the properties!"),
                IMessageBoxes::Buttons::Ok);
    return nullptr;
  }
  return item;
}

void TDownloadList::ApplyProperties(const QString& name, const QString& address) {
  if (IsBlank(name) || IsBlank(address)) return;
  const int row = list_.FirstSelected();
  if (row < 0 || row >= static_cast<int>(items_.size())) return;
  TDownloadItem& item = *items_[static_cast<std::size_t>(row)];
  list_.SetCell(row, kColName, name);
  Index(item, -1);
  item.Name = name.toStdString();
  Index(item, +1);
  Changed();
}

void TDownloadList::LoadListAction(IOpenDialog& dialog) {
  const QString previous = dialog.Filter();
  dialog.SetFilter(QStringLiteral("TXT files (*.txt)|*.txt|All files (*.*)|*.*"));
  const std::optional<QString> picked = dialog.PickFile();
  dialog.SetFilter(previous);
  if (picked) LoadList(*picked);
}

bool TDownloadList::LoadList(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    boxes_.Show(IMessageBoxes::Kind::Error, QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()),
                IMessageBoxes::Buttons::Ok);
    return false;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    boxes_.Show(IMessageBoxes::Kind::Error, QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()),
                IMessageBoxes::Buttons::Ok);
    return false;
  }
  for (const QString& line : SplitListLines(bytes.toStdString())) ImportLine(line);
  return true;
}

// Only the address tells that a line is listed already; a name drawn for it is only a name.
void TDownloadList::ImportLine(const QString& line) {
  if (IsBlank(line)) return;
  if (addresses_.count(FoldAscii(line.toStdString())) > 0) return;
  const QString name = ImportName(line);
  if (IsBlank(name)) return;
  AppendItem(name, line, GetFromText(line, InRange(options_.GetFromIndex, 2)));
}

bool TDownloadList::NameTaken(const QString& name) const { return names_.count(FoldAscii(name.toStdString())) > 0; }

QString TDownloadList::ImportName(const QString& line) {
  const std::string address = line.toStdString();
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
  const QString prefix = QString::fromLatin1(kImportPrefixes[static_cast<std::size_t>(site->Row - 1)]);
  for (int attempt = 0; attempt <= kRedraws; ++attempt) {
    const QString name = prefix + QString::number(DrawImportNumber());
    if (!NameTaken(name)) return name;
  }
  // The drawn range is crowded: the lowest free number above it.
  int& next = nextSuffix_[FoldAscii(prefix.toStdString())];
  next = std::max(next, kDrawnNumbers);
  while (NameTaken(prefix + QString::number(next))) ++next;
  return prefix + QString::number(next);
}
