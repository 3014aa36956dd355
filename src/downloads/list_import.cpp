// Renaming an item and importing a text file of addresses.
#include <QFile>
#include <array>
#include <chrono>
#include <random>

#include "downloads/download_list.h"
#include "downloads/list_texts.h"
#include "sites/catalogue.h"

namespace {

// Name prefixes of the import for the first ten rows of the site catalogue.
constexpr std::array<const char*, 10> kImportPrefixes = {
    "Youtube1000", "Google1000", "DailyMotion1000", "IFilm1000",   "MySpace1000",
    "BlipTv1000",  "Break1000",  "Metacafe1000",    "PutFile1000", "Grouper1000",
};

// One generator for the whole run, seeded so that no two runs draw the same numbers.
int DrawImportNumber() {
  static std::mt19937 generator([] {
    std::random_device device;
    const auto clock = static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::seed_seq seed{device(), device(), clock};
    return std::mt19937(seed);
  }());
  static std::uniform_int_distribution<int> draw(0, 8999);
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

void TDownloadList::ImportLine(const QString& line) {
  if (IsBlank(line)) return;
  const std::string address = line.toStdString();
  const QString siteName = QString::fromStdString(GetSiteName(address));
  QString name;
  if (const auto site = FindSite(address); site && site->Row >= 1 && site->Row <= 10)
    name = QString::fromLatin1(kImportPrefixes[static_cast<std::size_t>(site->Row - 1)]) +
           QString::number(DrawImportNumber());
  if (IsInList(name, line) || IsBlank(name)) return;
  QString getFrom;
  switch (options_.GetFromIndex) {
    case 1:
      getFrom = line;
      break;
    case 2:
      getFrom = GetVideoId(line);
      break;
    default:
      getFrom = siteName;
      break;
  }
  AppendItem(name, line, getFrom);
}
