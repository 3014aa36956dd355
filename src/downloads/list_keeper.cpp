#include "downloads/list_keeper.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <utility>

#include "downloads/download_list.h"
#include "downloads/kept_list.h"
#include "downloads/list_texts.h"

TListKeeper::TListKeeper(TDownloadList& list, const TOptionsState& options, IMessageBoxes& boxes, QString path)
    : list_(list), options_(options), boxes_(boxes), path_(std::move(path)) {
  timer_.setSingleShot(true);
  timer_.setInterval(kSaveDelayMs);
  connect(&timer_, &QTimer::timeout, this, [this] { Save(); });
}

QString DamagedListText(const QString& path, const QString& keptAside, const QString& problem) {
  QString text =
      QStringLiteral("The saved download list \"%1\" is damaged (%2) and could not be read.").arg(path, problem);
  if (keptAside.isEmpty())
    text += QStringLiteral(" It could not be moved aside, so the list will not be saved until it is removed.");
  else
    text += QStringLiteral(" It was kept as \"%1\"; the download list starts empty.").arg(keptAside);
  return text;
}

QString LeftOutRowsText(const QString& path, const QString& keptAside, const std::vector<int>& rows) {
  QStringList numbers;
  for (int row : rows) numbers << QString::number(row);
  QString text = rows.size() == 1
                     ? QStringLiteral("Row %1 of the saved download list \"%2\" could not be read and was left out.")
                     : QStringLiteral("Rows %1 of the saved download list \"%2\" could not be read and were left out.");
  text = text.arg(numbers.join(QStringLiteral(", ")), path);
  if (!keptAside.isEmpty()) text += QStringLiteral(" The whole file was kept as \"%1\".").arg(keptAside);
  return text;
}

void TListKeeper::SettingsApplied() {
  const bool first = !started_;
  started_ = true;
  if (!options_.KeepList) {
    keeping_ = false;
    dirty_ = false;
    timer_.stop();
    WaitForWrites();
    if (!blocked_) QFile::remove(path_);
    return;
  }
  if (first) {
    const TKeptListLoad load = LoadKeptList(path_);
    if (load.Result == TKeptListLoad::Outcome::Damaged) {
      blocked_ = load.KeptAside.isEmpty();
      boxes_.Show(IMessageBoxes::Kind::Error, DamagedListText(path_, load.KeptAside, load.Error),
                  IMessageBoxes::Buttons::Ok);
    } else if (load.Result == TKeptListLoad::Outcome::Loaded) {
      list_.RestoreKept(load.Rows);
      if (!load.LeftOut.empty())
        boxes_.Show(IMessageBoxes::Kind::Warning, LeftOutRowsText(path_, load.KeptAside, load.LeftOut),
                    IMessageBoxes::Buttons::Ok);
    }
    keeping_ = true;
    dirty_ = false;
    timer_.stop();
    return;
  }
  if (!keeping_) {
    keeping_ = true;
    Save();
  }
}

void TListKeeper::Changed() {
  if (!keeping_ || blocked_) return;
  dirty_ = true;
  if (!timer_.isActive()) timer_.start();
}

TListKeeper::~TListKeeper() { WaitForWrites(); }

void TListKeeper::Flush() {
  timer_.stop();
  if (dirty_) Save();
  WaitForWrites();
}

void TListKeeper::WaitForWrites() {
  if (writer_.joinable()) writer_.join();
  // A failure the writer reported is shown now rather than after the window is gone.
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void TListKeeper::Save() {
  timer_.stop();
  dirty_ = false;
  if (!keeping_ || blocked_) return;
  TKeptListText text(list_.DownloadItems().size());
  for (const auto& item : list_.DownloadItems())
    text.Add(item->Name, item->URL, item->FileName, item->VideoType.load(), item->Completed.load() != 0,
             item->TotalSize.load(), item->Downloaded.load(), item->ErrorCode.load());
  std::string bytes = text.Finish();
  if (writer_.joinable()) writer_.join();
  writer_ = std::thread([this, bytes = std::move(bytes), path = path_] {
    QString error;
    const bool ok = WriteKeptList(path, bytes, &error);
    ++saves_;
    QMetaObject::invokeMethod(
        this, [this, ok, error] { WriteFinished(ok, error); }, Qt::QueuedConnection);
  });
}

void TListKeeper::WriteFinished(bool ok, const QString& error) {
  if (ok) {
    saveErrorShown_ = false;
    return;
  }
  // Said once until a save works again; the next change tries again.
  if (saveErrorShown_) return;
  saveErrorShown_ = true;
  boxes_.Show(IMessageBoxes::Kind::Error, QStringLiteral("The download list could not be saved. %1").arg(error),
              IMessageBoxes::Buttons::Ok);
}

void TDownloadList::RestoreKept(const std::vector<TKeptRow>& rows) {
  // Room for every row at once rather than growing step by step.
  const std::size_t most = items_.size() + rows.size();
  names_.Reserve(most);
  addresses_.Reserve(most);
  items_.reserve(most);
  ends_.reserve(most);
  ForgetRows();
  // The rows reach the view some thousands at a time: one change of the view each, and few texts held.
  constexpr std::size_t kRowsAtOnce = 4096;
  std::vector<QStringList> texts;
  texts.reserve(std::min(rows.size(), kRowsAtOnce));
  for (const TKeptRow& row : rows) {
    const QString name = QString::fromStdString(row.Name), address = QString::fromStdString(row.URL);
    if (IsBlank(name) || IsBlank(address) || IsInList(name, address)) continue;
    QString type = VideoTypeText(static_cast<unsigned>(row.VideoType));
    if (type.isEmpty()) type = QStringLiteral("FLV");
    texts.push_back({name, type, QString(), QStringLiteral("0"), QStringLiteral("0.0")});
    if (texts.size() == kRowsAtOnce) {
      list_.AppendRows(texts);
      texts.clear();
    }
    auto item = std::make_shared<TDownloadItem>();
    item->Name = row.Name;
    item->URL = row.URL;
    item->FileName = row.FileName;
    item->VideoType.store(static_cast<std::uint8_t>(row.VideoType));
    item->Completed.store(row.Completed ? 1 : 0);
    item->TotalSize.store(row.TotalSize);
    item->Downloaded.store(row.Downloaded);
    item->ErrorCode.store(row.ErrorCode);
    // The row says how it ended last time: failed, or stopped part way (a row that was downloading
    // when the program ended comes back stopped).
    TEndNote note;
    if (row.ErrorCode != 0)
      note.end = TItemEnd::Failed;
    else if (!row.Completed && row.Downloaded > 0)
      note.end = TItemEnd::Stopped;
    if (note.end != TItemEnd::None) {
      note.received = row.Downloaded;
      note.total = row.TotalSize;
    }
    PushItem(std::move(item), std::move(note));
  }
  list_.AppendRows(texts);
  RefreshList();
}
