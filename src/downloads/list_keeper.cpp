/*
 * Brings a saved download list back into the running list and writes it out again as it changes,
 * with long reads and all writes on separate threads. The first SettingsApplied with keeping on
 * loads the file; the result passes through Read and RestorePart or RestoreRest to Restored, and
 * nothing is saved until then. Afterwards Changed arms a timer, Save hands a snapshot to the
 * writer thread, and WriteFinished returns through the event queue. The flag restoring_ holds
 * early changes back as dirty_, while blocked_ protects a damaged file from being overwritten or
 * removed. A pending change reaches the disk at exit only if Flush is called before destruction.
 */
#include "downloads/list_keeper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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
  if (keptAside.isEmpty())
    return TListKeeper::tr(
               "The saved download list \"%1\" is damaged (%2) and could not be read. It could not be "
               "moved aside, so the list will not be saved until it is removed.")
        .arg(path, problem);
  // Passing all strings to one arg call replaces the markers in a single pass, so a path that
  // itself contains "%2" stays intact.
  return TListKeeper::tr(
             "The saved download list \"%1\" is damaged (%2) and could not be read. It was kept as "
             "\"%3\"; the download list starts empty.")
      .arg(path, problem, keptAside);
}

QString LeftOutRowsText(const QString& path, const QString& keptAside, const std::vector<int>& rows) {
  // Rows 3 and 7 become "3, 7" and take the plural sentence; a single row takes the singular one.
  QStringList numbers;
  for (int row : rows) numbers << QString::number(row);
  const bool one = rows.size() == 1;
  if (keptAside.isEmpty())
    return (one ? TListKeeper::tr("Row %1 of the saved download list \"%2\" could not be read and was left out.")
                : TListKeeper::tr("Rows %1 of the saved download list \"%2\" could not be read and were left out."))
        .arg(numbers.join(QStringLiteral(", ")), path);
  return (one ? TListKeeper::tr("Row %1 of the saved download list \"%2\" could not be read and was left out. The "
                                "whole file was kept as \"%3\".")
              : TListKeeper::tr("Rows %1 of the saved download list \"%2\" could not be read and were left out. "
                                "The whole file was kept as \"%3\"."))
      .arg(numbers.join(QStringLiteral(", ")), path, keptAside);
}

void TListKeeper::SettingsApplied() {
  const bool first = !started_;
  // Set even when keeping is off, so turning it on later saves the current list instead of reading
  // a file.
  started_ = true;
  // The options are looked at again once the kept rows are back.
  if (restoring_) return;
  if (!options_.KeepList) {
    keeping_ = false;
    dirty_ = false;
    timer_.stop();
    // A write still under way could put the file back after its removal, so it has to end first.
    WaitForWrites();
    if (!blocked_) QFile::remove(path_);
    return;
  }
  if (first) {
    // A missing file has size 0 and so takes the direct path too.
    if (QFileInfo(path_).size() <= kReadAtOnceBytes) {
      Read(LoadKeptList(path_), true);
      return;
    }
    restoring_ = true;
    reader_ = std::thread([this, path = path_] {
      // The shared pointer lets the queued call carry the rows without copying them. The call runs
      // on the keeper's thread, where the list and the boxes may be used.
      auto load = std::make_shared<TKeptListLoad>(LoadKeptList(path));
      QMetaObject::invokeMethod(
          this, [this, load] { Read(std::move(*load), false); }, Qt::QueuedConnection);
    });
    return;
  }
  // Settings confirmed again with keeping already on need no new save.
  if (!keeping_) {
    keeping_ = true;
    Save();
  }
}

void TListKeeper::Read(TKeptListLoad load, bool atOnce) {
  // The reader posts its result as its last step, so this join is short; after a direct read there
  // is no thread to join.
  if (reader_.joinable()) reader_.join();
  if (load.Result == TKeptListLoad::Outcome::Damaged) {
    blocked_ = load.KeptAside.isEmpty();
    boxes_.Show(IMessageBoxes::Kind::Error, DamagedListText(path_, load.KeptAside, load.Error),
                IMessageBoxes::Buttons::Ok);
  }
  read_ = std::make_unique<TKeptListLoad>(std::move(load));
  restored_ = 0;
  restoring_ = true;
  if (atOnce)
    RestoreRest();
  else
    RestorePart();
}

void TListKeeper::RestorePart() {
  // A part queued earlier can still fire after FinishRestoring has done all the work; read_ is
  // null by then.
  if (!read_) return;
  if (read_->Result != TKeptListLoad::Outcome::Loaded) return Restored();
  constexpr std::size_t kRowsAtOnce = 4096;
  const std::vector<TKeptRow>& rows = read_->Rows;
  // The view lays the whole list out again after each part, so a part is at least half as long as the
  // list: all parts together then cost a few layouts of the whole list.
  const std::size_t least = restored_ + list_.DownloadItems().size() / 2;
  QElapsedTimer clock;
  clock.start();
  // An empty list gives a minimum of 0, so time alone ends the part. With 8192 rows read back and
  // listed, the minimum is 8192 + 4096 = 12288: one more batch is brought back even if it takes
  // longer than kPartMs.
  while (restored_ < rows.size() && (clock.elapsed() < kPartMs || restored_ < least)) {
    const std::size_t to = std::min(rows.size(), restored_ + kRowsAtOnce);
    list_.RestoreKept(rows, restored_, to);
    restored_ = to;
  }
  if (restored_ < rows.size()) {
    // Goes back to the event loop so that input and painting get their turn before the next part.
    QTimer::singleShot(0, this, [this] { RestorePart(); });
    return;
  }
  Restored();
}

void TListKeeper::FinishRestoring() {
  if (!restoring_) return;
  // Joining first guarantees that the hand-over is already in the queue when the posted events are
  // sent. Delivering it runs Read and a first part; RestoreRest then continues from restored_, or
  // does nothing if that part was the last.
  if (reader_.joinable()) reader_.join();
  // The reader's hand-over, waiting in the queue.
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
  RestoreRest();
}

void TListKeeper::RestoreRest() {
  if (!read_) return;
  if (read_->Result == TKeptListLoad::Outcome::Loaded) {
    list_.RestoreKept(read_->Rows, restored_, read_->Rows.size());
    restored_ = read_->Rows.size();
  }
  Restored();
}

void TListKeeper::Restored() {
  // Emptying read_ first marks the restore as finished for any part still queued; the rows are
  // freed when this method returns.
  const std::unique_ptr<TKeptListLoad> load = std::move(read_);
  restoring_ = false;
  if (load->Result == TKeptListLoad::Outcome::Loaded && !load->LeftOut.empty())
    boxes_.Show(IMessageBoxes::Kind::Warning, LeftOutRowsText(path_, load->KeptAside, load->LeftOut),
                IMessageBoxes::Buttons::Ok);
  keeping_ = true;
  timer_.stop();
  // Keeping may have been turned off meanwhile; changes made meanwhile are saved as any change is.
  if (!options_.KeepList)
    SettingsApplied();
  else if (dirty_ && !blocked_)
    timer_.start();
}

void TListKeeper::Changed() {
  if (restoring_) {
    dirty_ = true;
    return;
  }
  if (!keeping_ || blocked_) return;
  dirty_ = true;
  // A running timer is not restarted, since a steady stream of changes would otherwise put the
  // save off for ever.
  if (!timer_.isActive()) timer_.start();
}

TListKeeper::~TListKeeper() {
  // The reader's code uses this object, and destroying a std::thread that is still joinable ends
  // the program.
  if (reader_.joinable()) reader_.join();
  // Rows still on their way are not brought back into a list that is going.
  if (!restoring_) WaitForWrites();
  if (writer_.joinable()) writer_.join();
}

void TListKeeper::Flush() {
  timer_.stop();
  if (restoring_) {
    // Until the kept rows are back the kept file is whole and nothing was written: only changes made
    // meanwhile need the rows back first.
    if (!dirty_) {
      if (reader_.joinable()) reader_.join();
      return;
    }
    FinishRestoring();
  }
  // Restored may just have started the timer for the same changes; Save stops it again.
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
  const auto& items = list_.DownloadItems();
  for (std::size_t row = 0; row < items.size(); ++row) {
    const auto& item = items[row];
    // This ending needs a mark of its own: unlike a failed or stopped one, it cannot be told from
    // the error code and counts when the row is restored.
    const bool noVideo = list_.EndOf(static_cast<int>(row)) == TItemEnd::NoVideo;
    text.Add(item->Name, item->URL, item->FileName, item->VideoType.load(), item->Completed.load() != 0,
             item->TotalSize.load(), item->Downloaded.load(), item->ErrorCode.load(),
             noVideo ? TKeptRow::End::NoVideo : TKeptRow::End::None);
  }
  std::string bytes = text.Finish();
  // Keeps writes to the same path in order; assigning to a thread that is still joinable would
  // also end the program. The new thread works on its own copies of the bytes and path, not on the
  // list.
  if (writer_.joinable()) writer_.join();
  writer_ = std::thread([this, bytes = std::move(bytes), path = path_] {
    QString error;
    const bool ok = WriteKeptList(path, bytes, &error);
    // Failed writes count as well.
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
  boxes_.Show(IMessageBoxes::Kind::Error, tr("The download list could not be saved. %1").arg(error),
              IMessageBoxes::Buttons::Ok);
}

void TDownloadList::RestoreKept(const std::vector<TKeptRow>& rows) { RestoreKept(rows, 0, rows.size()); }

// Restores the half-open range from..to. Parts must come in order: the one starting at 0 prepares
// for the whole list, and the one reaching the end refreshes it.
void TDownloadList::RestoreKept(const std::vector<TKeptRow>& rows, std::size_t from, std::size_t to) {
  if (from == 0) PrepareForRows(rows.size());
  std::vector<QStringList> texts;
  texts.reserve(std::min(to - from, kRowsAtOnce));
  for (std::size_t i = from; i < to; ++i) {
    const TKeptRow& row = rows[i];
    const QString name = QString::fromStdString(row.Name), address = QString::fromStdString(row.URL);
    // A skipped row gets neither a view row nor an item, so both keep the same numbering.
    if (IsBlank(name) || IsBlank(address) || IsInList(name, address)) continue;
    QString type = VideoTypeText(static_cast<unsigned>(row.VideoType));
    // Only the displayed text falls back to FLV.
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
    // An error code wins over everything else. Without one, an unfinished row with 500 of 2000
    // bytes comes back Stopped with those counts, and a completed row keeps the default note.
    if (row.ErrorCode != 0)
      note.end = TItemEnd::Failed;
    else if (row.Ended == TKeptRow::End::NoVideo && !row.Completed)
      note.end = TItemEnd::NoVideo;
    else if (!row.Completed && row.Downloaded > 0)
      note.end = TItemEnd::Stopped;
    // No video was received: what the counts hold is the page's.
    if (note.end != TItemEnd::None && note.end != TItemEnd::NoVideo) {
      note.received = row.Downloaded;
      note.total = row.TotalSize;
    }
    PushItem(std::move(item), std::move(note));
  }
  // Hands over the last, possibly empty, batch; until here the view can lag behind the items
  // already pushed.
  list_.AppendRows(texts);
  if (to == rows.size()) RefreshList();
}
