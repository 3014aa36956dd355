// The list's data and display: adding rows, the duplicate test, cell texts, the gauge and the caption.
#include "downloads/download_list.h"

#include <unordered_set>

#include "downloads/engine_words.h"
#include "downloads/job_hand_over.h"
#include "downloads/list_texts.h"
#include "sites/catalogue.h"

namespace {

// Turns what jobs store in their items and in the end notes into row texts, gauge values and the
// button caption. An added row passes the duplicate test, joins items_ and then reaches the view;
// items_, ends_ and the view's rows must keep the same order, since one row number indexes all
// three. While jobs run, a timer calls Tick, which sends pending counts through ShowProgress,
// whereas RefreshList rewrites the cells of the whole list from stored state. The gauge follows
// the first selected row.
constexpr int kProgressClockMs = 33;

// A stored option outside its range falls back to 0, so a StatusIndex of 3 with a highest of 2
// shows percent. RefreshList indexes its caption array with the result and relies on this.
int InRange(int value, int highest) { return value >= 0 && value <= highest ? value : 0; }

std::string Bytes(const QString& text) { return Utf8Of(text); }

}  // namespace

TDownloadList::TDownloadList(IListView& list, IGauge& gauge, IDownloadButton& button, IMessageBoxes& boxes,
                             const TOptionsState& options)
    : list_(list),
      gauge_(gauge),
      button_(button),
      boxes_(boxes),
      options_(options),
      statusAs_(InRange(options.StatusIndex, 2)),
      sizeAs_(InRange(options.SizeIndex, 1)),
      handOver_(std::make_shared<TJobHandOver>(this)) {
  // The timer is only set up here: StartDownload starts it, and Tick stops it once jobs_ and
  // stopping_ are both empty.
  progressTimer_.setInterval(kProgressClockMs);
  connect(&progressTimer_, &QTimer::timeout, this, [this] { Tick(); });
}

void TDownloadList::AddItem(const QString& name, const QString& address, bool proposed) {
  if (IsBlank(name) || IsBlank(address)) return;
  if (IsInList(name, address)) {
    boxes_.Show(IMessageBoxes::Kind::Information,
                tr("This video is in download list yet: \n\rName: %1\n\rURL: %2").arg(name, address),
                IMessageBoxes::Buttons::Ok);
    return;
  }
  AppendItem(name, address, GetFromText(address, InRange(options_.GetFromIndex, 2)), proposed);
  // The new row is the one the next Download acts on.
  list_.SelectOnly(list_.RowCount() - 1);
  SelectionChanged();
}

QString TDownloadList::GetFromText(const QString& address, int getFromAs) const {
  switch (getFromAs) {
    case 1:
      return address;
    case 2:
      return GetVideoId(address);
    default:
      return SiteWords(GetSiteName(Bytes(address)));
  }
}

void TDownloadList::AppendItem(const QString& name, const QString& address, const QString& getFrom, bool proposed) {
  // NewItem is evaluated before AppendRow runs, so a signal raised by the new view row already
  // finds its item.
  list_.AppendRow(NewItem(name, Bytes(address), getFrom, proposed));
  Changed();
}

void TDownloadList::Index(const TDownloadItem& item, int delta) {
  // The item must still carry the name and address it was counted under when delta is -1.
  // RenameItem therefore calls this with -1, changes the name, then calls it with +1.
  if (names_.Add(item.Name, delta)) NoteNumberedName(item.Name, delta > 0);
  addresses_.Add(item.URL, delta);
}

bool TDownloadList::IsInList(const QString& name, const QString& address) const {
  // One match is enough: a new address under a listed name is a duplicate too.
  return names_.Contains(Bytes(name)) || addresses_.Contains(Bytes(address));
}

QString TDownloadList::SizeText(std::int64_t total, int decimals) const {
  // The decimals count only for MB; KB is shown as a whole number.
  return sizeAs_ == 1 ? FixedText(BytesToMB(total), decimals) : QString::number(BytesToKB(total));
}

void TDownloadList::RefreshList() {
  // The units are copied from the options only here and in the constructor, so progress keeps
  // writing in the unit the column captions name until the next refresh.
  statusAs_ = InRange(options_.StatusIndex, 2);
  sizeAs_ = InRange(options_.SizeIndex, 1);
  const int getFromAs = InRange(options_.GetFromIndex, 2);
  const QString statusCaptions[] = {tr("Status(%)"), tr("Status(KB)"), tr("Status(MB)")};
  list_.SetColumnCaption(kColStatus, statusCaptions[statusAs_]);
  list_.SetColumnCaption(kColSize, sizeAs_ == 1 ? tr("Size(MB)") : tr("Size(KB)"));
  // Rows waiting for their turn say so, whatever the counts.
  std::unordered_set<const TDownloadItem*> queued;
  for (const auto& job : jobs_)
    if (runner_.IsQueued(job->Ticket)) queued.insert(job->Item().get());
  for (int row = 0; row < static_cast<int>(items_.size()); ++row) {
    const TDownloadItem& item = *items_[static_cast<std::size_t>(row)];
    const TEndNote& ended = ends_[static_cast<std::size_t>(row)];
    const QString url = QString::fromStdString(item.URL);
    QString getFrom;
    switch (getFromAs) {
      case 1:
        getFrom = url;
        break;
      case 2:
        getFrom = GetVideoId(url);
        break;
      default:
        getFrom = SiteWords(GetListSiteName(item.URL));
        break;
    }
    std::int64_t downloaded = item.Downloaded.load();
    std::int64_t total = item.TotalSize.load();
    QString status;
    switch (statusAs_) {
      case 1:
        status = QString::number(BytesToKB(downloaded));
        break;
      case 2:
        status = FixedText(BytesToMB(downloaded), 2);
        break;
      default:
        status = QString::number(PercentOf(downloaded, total));
        break;
    }
    // An item that is neither running nor done keeps saying how it ended; its counts are its video's,
    // not those of a page fetched to find it.
    if (!item.Downloading.load() && !item.Completed.load()) {
      const std::uint32_t code = item.ErrorCode.load();
      // An error code outranks a stop, and NoVideo counts as an error even with code 0. Without
      // words for the cause, the Get from cell keeps its usual text.
      if (code != 0 || ended.end == TItemEnd::NoVideo) {
        const QString cause = EngineWords(EndTexts(row).cell);
        if (!cause.isEmpty()) getFrom = cause;
        status = tr("error");
        total = ended.total;
      } else if (ended.end == TItemEnd::Stopped) {
        status = tr("stopped");
        total = ended.total;
      }
    }
    if (!queued.empty() && item.Downloading.load() && queued.count(&item)) status = tr("queued");
    list_.SetCell(row, kColGetFrom, getFrom);
    list_.SetCell(row, kColStatus, status);
    // The Status cell may now hold a word or another unit. Without this reset, a row last shown at
    // 40 percent would skip its next 40 and keep the old text.
    ends_[static_cast<std::size_t>(row)].shownPercent = -1;
    list_.SetCell(row, kColSize, SizeText(total, 2));
  }
}

void TDownloadList::ShowProgress(int row, std::int64_t received, std::int64_t total) {
  if (row < 0 || row >= static_cast<int>(items_.size())) return;
  if (items_[static_cast<std::size_t>(row)]->Parsing.load()) {
    list_.SetCell(row, kColStatus, tr("parsing"));
    list_.SetCell(row, kColSize, tr("extracting"));
    return;
  }
  switch (statusAs_) {
    case 1:
      list_.SetCell(row, kColStatus, QString::number(BytesToKB(received)));
      break;
    case 2:
      list_.SetCell(row, kColStatus, FixedText(BytesToMB(received), 3));
      break;
    default: {
      // Each row keeps its own: rows of several jobs take turns here.
      const int percent = static_cast<int>(PercentOf(received, total));
      int& shown = ends_[static_cast<std::size_t>(row)].shownPercent;
      // Ticks come far more often than the percent changes, so the view is touched only when the
      // number differs.
      if (percent != shown) {
        list_.SetCell(row, kColStatus, QString::number(percent));
        shown = percent;
        lastPercent_ = percent;
      }
      break;
    }
  }
  // A total of 0 means the size is not known yet and shows a question mark; a negative one leaves
  // the cell as it was.
  if (total > 0)
    list_.SetCell(row, kColSize, SizeText(total, 3));
  else if (total == 0)
    list_.SetCell(row, kColSize, QStringLiteral("?"));
}

const TRunningJob* TDownloadList::RunningJobOf(const TDownloadItem* item) const {
  // A finished job stays in jobs_ until SettleEndedJobs takes it out, so an item started again can
  // have two entries; the search passes over the ended one. The pointer is good only while jobs_
  // holds the job.
  for (const auto& job : jobs_)
    if (job->Item().get() == item && !job->Thread->Finished() && !runner_.IsQueued(job->Ticket)) return job.get();
  return nullptr;
}

void TDownloadList::UpdateGauge() {
  const ItemPtr item = SelectedItem();
  const TRunningJob* job =
      item && item->Downloading.load() && !item->Parsing.load() ? RunningJobOf(item.get()) : nullptr;
  gauge_.SetTransferLine(
      job ? QString::fromStdString(TransferLine(job->Meter, job->StreamReceived.load(), job->StreamTotal.load()))
          : QString());
  if (!item) {
    gauge_.SetMin(0);
    gauge_.SetPosition(0);
    return;
  }
  std::int64_t total = item->TotalSize.load();
  std::int64_t received = item->Downloaded.load();
  // The index is in range because SelectedItem returned an item for this same first selected row.
  const TEndNote& ended = ends_[static_cast<std::size_t>(list_.FirstSelected())];
  // StartDownload clears the note, so a row started again falls through to its live counts.
  if (ended.end != TItemEnd::None || (item->ErrorCode.load() != 0 && !item->Downloading.load())) {
    // What the video itself reached; a page fetched whole is no 100%.
    total = ended.total;
    received = ended.received;
    if (total <= 0) {
      gauge_.SetMin(0);
      gauge_.SetMax(1);
      gauge_.SetPosition(0);
      return;
    }
  }
  if (total <= 0) {
    // A row never started shows nothing of the row selected before it; a running one keeps what it showed.
    if (!item->Downloading.load()) {
      gauge_.SetMin(0);
      gauge_.SetMax(1);
      gauge_.SetPosition(0);
    }
    return;
  }
  gauge_.SetMax(total);
  gauge_.SetPosition(received);
}

void TDownloadList::SelectionChanged() {
  // This stays for no selection, for several rows and for an idle or failed one. With several rows
  // DownloadAction only starts those not running, so Stop would not fit.
  QString caption = tr("Download");
  if (list_.SelectedCount() == 1) {
    if (const ItemPtr item = SelectedItem()) {
      if (item->Downloading.load())
        caption = tr("Stop");
      else if (item->Completed.load())
        caption = tr("Downloaded");
    }
  }
  button_.SetCaption(caption);
}

TDownloadList::ItemPtr TDownloadList::SelectedItem() const {
  const int row = list_.FirstSelected();
  // Null covers both no selection and a view row without an item; callers must test for it.
  if (row < 0 || row >= static_cast<int>(items_.size())) return nullptr;
  return items_[static_cast<std::size_t>(row)];
}

int TDownloadList::RowOf(const TDownloadItem* item) const {
  // Removing rows shifts those below: with row 2 gone, row 3 becomes row 2. RemoveRows therefore
  // drops the map, and the first lookup afterwards rebuilds it.
  if (!rowsKnown_) {
    rows_.clear();
    rows_.reserve(items_.size());
    for (std::size_t row = 0; row < items_.size(); ++row) rows_.emplace(items_[row].get(), static_cast<int>(row));
    rowsKnown_ = true;
  }
  const auto found = rows_.find(item);
  // A job can outlive its deleted row, so its late events get -1 here and must leave the cells
  // alone.
  return found == rows_.end() ? -1 : found->second;
}

bool TDownloadList::IsAnyDownloading() const {
  // A queued item counts, as StartDownload sets the flag before its turn comes. A stopped one does
  // not, though its thread may still be ending; AllJobsEnded covers that.
  for (const ItemPtr& item : items_)
    if (item->Downloading.load()) return true;
  return false;
}

void TDownloadList::SelectAll() { list_.SelectAll(); }
