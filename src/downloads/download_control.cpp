// Starting and stopping jobs, their events on the UI thread, deleting items.
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <chrono>

#include "downloads/download_list.h"
#include "downloads/engine_words.h"
#include "downloads/job_hand_over.h"
#include "downloads/list_texts.h"
#include "engine/address_name.h"
#include "engine/resume_note.h"
#include "engine/scanning.h"

namespace {

using Kind = IMessageBoxes::Kind;
using Buttons = IMessageBoxes::Buttons;
using Answer = IMessageBoxes::Answer;

// How long the program, when it ends, lets stopped jobs leave their transfers before it stops waiting.
constexpr auto kExitGrace = std::chrono::seconds(2);

}  // namespace

TDownloadList::~TDownloadList() { Close(); }

void TDownloadList::Close() {
  handOver_->Close();
  progressTimer_.stop();
  runner_.Close(kExitGrace);
  jobs_.clear();
  stopping_.clear();
}

void TDownloadList::DownloadAction() {
  const int selected = list_.SelectedCount();
  if (selected == 0) {
    boxes_.Show(Kind::Information, tr("Please select a video to download!"), Buttons::Ok);
    return;
  }
  if (selected > 1) {
    StartSelected();
    return;
  }
  const ItemPtr item = SelectedItem();
  if (!item) return;
  if (item->Completed.load()) {
    boxes_.Show(Kind::Information, tr("This video was downloaded yet!"), Buttons::Ok);
    return;
  }
  const EngineError code = ToEngineError(item->ErrorCode.load());
  if (code == kErrNone && !item->Downloading.load()) {
    StartDownload(item);
  } else if (code == kErrNone) {
    const Answer answer =
        boxes_.Show(Kind::Warning,
                    tr("This video is downloading now! Notice: Video sites do not support resume downloading. "
                       "The partly downloaded file is kept, and Download continues it."
                       "\n\r Are you sure to stop download it now?"),
                    Buttons::YesNo);
    if (answer == Answer::Yes) StopDownload(item);
  } else if (!item->Downloading.load()) {
    // A stream that only ffmpeg fetches fails the same way until ffmpeg is installed: until then the box says what
    // to install.
    const int row = list_.FirstSelected();
    const std::shared_ptr<const JobOutcome>& last = ends_[static_cast<std::size_t>(row)].outcome;
    if (last && last->kind == JobEnd::NeedsFfmpeg &&
        QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
      boxes_.Show(Kind::Error, EngineWords(EndTexts(row).box), Buttons::Ok);
      return;
    }
    // A failed item is tried again (from where its file ended when continuing is on), not explained once more.
    TryAgain(item);
  }
}

bool TDownloadList::CanTryAgain(const TDownloadItem& item) const {
  if (item.Downloading.load() || item.Completed.load()) return false;
  const int row = RowOf(&item);
  return item.ErrorCode.load() != 0 || (row >= 0 && EndOf(row) != TItemEnd::None);
}

void TDownloadList::TryAgain(const ItemPtr& item) {
  item->ErrorCode.store(0);
  StartDownload(item);
}

void TDownloadList::TryAgainAction() {
  for (const int row : list_.SelectedRows()) {
    if (row < 0 || row >= static_cast<int>(items_.size())) continue;
    const ItemPtr item = items_[static_cast<std::size_t>(row)];
    if (CanTryAgain(*item)) TryAgain(item);
  }
  SelectionChanged();
}

void TDownloadList::ClearFinished() {
  std::vector<int> rows;
  for (std::size_t row = 0; row < items_.size(); ++row)
    if (items_[row]->Completed.load() && !items_[row]->Downloading.load() && !HasLiveJob(items_[row].get()))
      rows.push_back(static_cast<int>(row));
  RemoveRows(rows);
  SelectionChanged();
}

QString TDownloadList::EndDetail(int row) const {
  if (row < 0 || row >= static_cast<int>(items_.size())) return {};
  const TDownloadItem& item = *items_[static_cast<std::size_t>(row)];
  if (item.Downloading.load() || item.Completed.load()) return {};
  const EngineError code = ToEngineError(item.ErrorCode.load());
  if (code == kErrNone || !WindowSpeaksOf(code)) return {};
  return EngineWords(EndTexts(row).box);
}

OutcomeTexts TDownloadList::EndTexts(int row) const {
  const TDownloadItem& item = *items_[static_cast<std::size_t>(row)];
  const EngineError code = ToEngineError(item.ErrorCode.load());
  const std::shared_ptr<const JobOutcome>& last = ends_[static_cast<std::size_t>(row)].outcome;
  if (last && last->code == code) return TextsOf(*last);
  // A row kept from an earlier run, or whose code was set otherwise, has only its code to tell.
  JobOutcome byCode;
  byCode.kind = code == kErrNone ? JobEnd::NoVideo : code == kErrProtected ? JobEnd::Protected : JobEnd::Failed;
  byCode.code = code;
  return TextsOf(byCode);
}

void TDownloadList::StartSelected() {
  const int first = list_.FirstSelected();
  if (first < 0) return;
  for (int row = first; row < static_cast<int>(items_.size()); ++row) {
    const ItemPtr item = items_[static_cast<std::size_t>(row)];
    if (list_.IsSelected(row) && !item->Downloading.load()) StartDownload(item);
  }
}

std::optional<bool> TDownloadList::MayReplace(TDownloadItem& item) {
  const std::string& target = item.FileName;
  if (GetFileSize(target) < 0) return false;
  // The row's own unfinished file, continued or begun again, is no other file: a side file names it as an
  // unfinished download's, or this row's last job stopped or failed in it.
  const int row = RowOf(&item);
  const TItemEnd end = row >= 0 ? ends_[static_cast<std::size_t>(row)].end : TItemEnd::None;
  if (GetFileSize(ResumeNotePath(target)) >= 0 ||
      (!item.Completed.load() && (end == TItemEnd::Stopped || end == TItemEnd::Failed)))
    return true;
  const std::string file = target.substr(target.find_last_of('/') + 1);
  const Answer answer =
      boxes_.Show(Kind::Warning, tr("The file %1 already exists. Replace it?").arg(QString::fromStdString(file)),
                  Buttons::YesNoKeepBoth);
  if (answer == Answer::Yes) return true;
  if (answer != Answer::KeepBoth) return std::nullopt;
  const std::string ext = ExtractFileExt(file);
  RenameItem(item,
             FreeName(target.substr(0, target.size() - file.size()), file.substr(0, file.size() - ext.size()), ext));
  return false;
}

void TDownloadList::RenameItem(TDownloadItem& item, const std::string& fileName) {
  const std::string file = fileName.substr(fileName.find_last_of('/') + 1);
  const std::string name = file.substr(0, file.size() - ExtractFileExt(file).size());
  item.FileName = fileName;
  if (name == item.Name) return;
  Index(item, -1);
  item.Name = name;
  Index(item, +1);
  if (const int row = RowOf(&item); row >= 0) list_.SetCell(row, kColName, QString::fromStdString(name));
  Changed();
}

void TDownloadList::DownloadNamed(TRunningJob& job, const std::string& fileName) { RenameItem(*job.Item(), fileName); }

void TDownloadList::StartDownload(const ItemPtr& item) {
  const std::optional<bool> replace = MayReplace(*item);
  if (!replace) return;  // the user keeps the file there and the row waits
  lastPercent_ = 111;
  const QString target = QString::fromStdString(item->FileName);
  const QString folder = QFileInfo(target).path();
  if (!QFileInfo::exists(folder)) QDir().mkpath(folder);
  item->Downloading.store(1);
  if (const int row = RowOf(item.get()); row >= 0) {
    // A row started again no longer says how it ended before.
    if (ends_[static_cast<std::size_t>(row)].end == TItemEnd::Failed ||
        ends_[static_cast<std::size_t>(row)].end == TItemEnd::NoVideo)
      list_.SetCell(row, kColGetFrom,
                    GetFromText(QString::fromStdString(item->URL),
                                options_.GetFromIndex >= 0 && options_.GetFromIndex <= 2 ? options_.GetFromIndex : 0));
    ends_[static_cast<std::size_t>(row)] = {};
  }

  auto job = std::make_shared<TRunningJob>(item);
  TRunningJob* raw = job.get();
  TDownloadThread& thread = *job->Thread;
  thread.URL = item->URL;
  thread.FileName = item->FileName;
  thread.ContinuePartial = options_.ContinuePartial;
  thread.NameFromTitle = options_.NameFromTitle && item->NameProposed;
  // A file the user did not agree to replace is kept: the job takes a free name beside it.
  thread.KeepExisting = !*replace;
  thread.Retries = options_.Retries;
  thread.WithSubtitles = options_.SaveSubtitles;
  thread.Connections = std::max(options_.Connections, 1);
  thread.RateLimit = static_cast<std::int64_t>(options_.RateLimitKB) * 1024;
  thread.OnRetry = [raw](TDownloadThread&, int retry, int retries) {
    raw->Retries.store(retries);
    raw->Retry.store(retry);
    raw->ProgressPending.store(true);
  };
  thread.OnProgress = [raw](TDownloadThread&, const std::string&, std::int64_t total, std::int64_t received) {
    raw->Retry.store(0);
    raw->Total.store(total);
    raw->Received.store(received);
    if (!raw->Item()->Parsing.load()) {
      raw->StreamTotal.store(total);
      raw->StreamReceived.store(received);
    }
    raw->ProgressPending.store(true);
  };
  // The job thread touches only the hand-over, never the list: the list may be gone by then.
  std::shared_ptr<TJobHandOver> handOver = handOver_;
  thread.OnLength = [this, raw, handOver](TDownloadThread&) {
    handOver->Run([this, raw] { HandleEvent(*raw, [this, raw] { DownloadLength(*raw); }); });
  };
  thread.OnNamed = [this, raw, handOver](TDownloadThread& t) {
    handOver->Run(
        [this, raw, file = t.FileName] { HandleEvent(*raw, [this, raw, file] { DownloadNamed(*raw, file); }); });
  };
  thread.OnFinish = [this, raw, handOver](TDownloadThread&) {
    handOver->Run([this, raw] { HandleEvent(*raw, [this, raw] { DownloadFinish(*raw); }); });
  };
  thread.OnError = [this, raw, handOver](TDownloadThread&, EngineError code) {
    handOver->Run([this, raw, code] { HandleEvent(*raw, [this, raw, code] { DownloadError(*raw, code); }); });
  };
  runner_.SetMaxJobs(static_cast<std::size_t>(std::max(options_.MaxDownloads, 1)));
  raw->Ticket = runner_.Enqueue(job->Thread);
  // Its turn comes when a running one ends; until then the row says it waits.
  if (const int row = RowOf(item.get()); row >= 0 && runner_.IsQueued(raw->Ticket))
    list_.SetCell(row, kColStatus, tr("queued"));
  jobs_.push_back(std::move(job));
  button_.SetCaption(tr("Stop"));
  if (!progressTimer_.isActive()) progressTimer_.start();
}

// The progress stored so far is shown before the event itself, so the row never goes back in time.
void TDownloadList::HandleEvent(TRunningJob& job, const std::function<void()>& handler) {
  ApplyProgress(job);
  handler();
  Changed();
}

void TDownloadList::ApplyProgress(TRunningJob& job) {
  if (!job.ProgressPending.exchange(false)) return;
  const std::int64_t received = job.Received.load();
  const std::int64_t total = job.Total.load();
  const int row = RowOf(job.Item().get());
  if (const int retry = job.Retry.load(); retry > 0 && row >= 0) {
    list_.SetCell(row, kColStatus, tr("retry %1/%2").arg(retry).arg(job.Retries.load()));
    lastPercent_ = 111;
    ends_[static_cast<std::size_t>(row)].shownPercent = -1;  // the next progress is shown whatever it is
  } else if (row >= 0) {
    ShowProgress(row, received, total);
  }
  Changed();
}

void TDownloadList::StopDownload(const ItemPtr& item) {
  item->Downloading.store(0);
  item->Completed.store(0);
  for (const auto& job : jobs_) {
    if (job->Item() != item || job->Thread->Finished()) continue;
    NoteEnd(*job, TItemEnd::Stopped);
    // A row that said it was waiting, to try again or for its turn, no longer is.
    const bool waiting = job->Retry.exchange(0) > 0 || runner_.IsQueued(job->Ticket);
    if (const int row = RowOf(item.get()); row >= 0 && waiting) list_.SetCell(row, kColStatus, tr("stopped"));
  }
  StopJob(item);
  button_.SetCaption(tr("Download"));
  Changed();
}

void TDownloadList::StopJob(const ItemPtr& item) {
  // An ended job of the item may still be listed; the one still running is the one to stop.
  auto found = jobs_.end();
  for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
    if ((*it)->Item() != item) continue;
    if (found == jobs_.end()) found = it;
    if (!(*it)->Thread->Finished()) {
      found = it;
      break;
    }
  }
  if (found == jobs_.end()) return;
  std::shared_ptr<TRunningJob> job = *found;
  jobs_.erase(found);
  job->StoppedByUser = true;
  runner_.Stop(job->Ticket);
  stopping_.push_back(std::move(job));
}

void TDownloadList::NoteEnd(const TRunningJob& job, TItemEnd end) {
  const int row = RowOf(job.Item().get());
  if (row < 0) return;
  TEndNote& note = ends_[static_cast<std::size_t>(row)];
  note.end = end;
  note.received = job.StreamReceived.load();
  note.total = job.StreamTotal.load();
}

void TDownloadList::DownloadLength(TRunningJob& job) {
  TDownloadItem& item = *job.Item();
  item.Downloading.store(1);
  // The job may have given the target another extension (the video's type); the job waits meanwhile.
  item.FileName = job.Thread->FileName;
  const int row = RowOf(&item);
  if (row < 0) return;
  list_.SetCell(row, kColSize, QStringLiteral("0"));
  if (const QString type = VideoTypeText(item.VideoType.load()); !type.isEmpty()) list_.SetCell(row, kColType, type);
}

void TDownloadList::DownloadProgress(TRunningJob& job) { ApplyProgress(job); }

void TDownloadList::DownloadFinish(TRunningJob& job) {
  TDownloadItem& item = *job.Item();
  if (!item.Completed.load() || item.Parsing.load()) return;
  item.FileName = job.Thread->FileName;
  item.Downloading.store(0);
  job.Thread->Terminate();
  button_.SetCaption(tr("Downloaded"));
}

void TDownloadList::DownloadError(TRunningJob& job, EngineError code) {
  job.Thread->Terminate();
  TDownloadItem& item = *job.Item();
  item.Downloading.store(0);
  item.Completed.store(0);
  button_.SetCaption(tr("Download"));
  // A job may raise a second code as a consequence of its first (a page answered 404, then nothing to
  // extract from it); the first, most specific one speaks for the job, as the engine's outcome will say.
  if (job.FirstError != kErrNone) return;
  job.FirstError = code;
  item.ErrorCode.store(static_cast<std::uint32_t>(code));
  NoteEnd(job, TItemEnd::Failed);
  const int row = RowOf(&item);
  if (row < 0 || !WindowSpeaksOf(code)) return;
  list_.SetCell(row, kColGetFrom, EngineWords(TextsOf(code).cell));
  list_.SetCell(row, kColStatus, tr("error"));
  list_.SetCell(row, kColSize, SizeText(ends_[static_cast<std::size_t>(row)].total, 2));
}

void TDownloadList::JobEnded(TRunningJob& job, const JobOutcome& outcome) {
  TDownloadItem& item = *job.Item();
  const int row = RowOf(&item);
  // A newer job of the item (started again after a stop) speaks for it now.
  if (row < 0 || HasLiveJob(&item)) return;
  TEndNote& note = ends_[static_cast<std::size_t>(row)];
  note.outcome = std::make_shared<const JobOutcome>(outcome);
  note.received = outcome.received;
  note.total = outcome.total;
  const bool wasRunning = item.Downloading.exchange(0) != 0;
  const OutcomeTexts texts = TextsOf(outcome);
  switch (outcome.kind) {
    case JobEnd::Completed:
      note.end = TItemEnd::Completed;
      item.FileName = outcome.path;
      if (wasRunning) button_.SetCaption(tr("Downloaded"));
      break;
    case JobEnd::Stopped:
      note.end = TItemEnd::Stopped;  // the row keeps what it showed
      break;
    case JobEnd::NoVideo:
    case JobEnd::Failed:
    case JobEnd::Protected:
    case JobEnd::NeedsFfmpeg:
      note.end = outcome.kind == JobEnd::NoVideo ? TItemEnd::NoVideo : TItemEnd::Failed;
      item.Completed.store(0);
      if (wasRunning) button_.SetCaption(tr("Download"));
      if (texts.status.empty()) break;  // a code the window has no words for changes no cell
      list_.SetCell(row, kColGetFrom, EngineWords(texts.cell));
      list_.SetCell(row, kColStatus, EngineWords(texts.status));
      list_.SetCell(row, kColSize, SizeText(note.total, 2));
      break;
  }
  Changed();
  if (OnJobEnded) OnJobEnded(item, outcome);
}

void TDownloadList::Tick() {
  const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  for (auto& job : jobs_) {
    ApplyProgress(*job);
    if (!job->Item()->Parsing.load()) job->Meter.Add(now, job->StreamReceived.load());
  }
  for (auto& job : stopping_) ApplyProgress(*job);
  SettleEndedJobs();
  if (jobs_.empty() && stopping_.empty()) progressTimer_.stop();
}

bool TDownloadList::HasLiveJob(const TDownloadItem* item) const {
  for (const auto* list : {&jobs_, &stopping_})
    for (const auto& job : *list)
      if (job->Item().get() == item) return true;
  return false;
}

void TDownloadList::SettleEndedJobs() {
  for (TJobRunner::Ended& ended : runner_.TakeEnded()) {
    std::shared_ptr<TRunningJob> job;
    for (auto* list : {&jobs_, &stopping_}) {
      auto it = std::find_if(list->begin(), list->end(), [&](const auto& j) { return j->Ticket == ended.ticket; });
      if (it == list->end()) continue;
      job = *it;
      list->erase(it);
    }
    if (!job) continue;
    ApplyProgress(*job);
    JobEnded(*job, ended.outcome);
  }
}

void TDownloadList::DeleteAction() {
  const int selected = list_.SelectedCount();
  if (selected == 0) return;
  if (selected > 1) {
    DeleteSelectedItems();
    return;
  }
  const int row = list_.FirstSelected();
  if (row < 0 || row >= static_cast<int>(items_.size())) return;
  const ItemPtr item = items_[static_cast<std::size_t>(row)];
  if (item->Downloading.load()) {
    const Answer answer = boxes_.Show(
        Kind::Warning, tr("This video is downloading now! Are you sure to stop and delete this item?"), Buttons::YesNo);
    if (answer != Answer::Yes) return;
    StopJob(item);
  }
  RemoveRows({row});
}

void TDownloadList::DeleteSelectedItems() {
  const Answer answer = boxes_.Show(
      Kind::Warning, tr("Some of the videos can be downloading now! Are you sure to stop and delete all the items?"),
      Buttons::YesNo);
  if (answer != Answer::Yes) return;
  std::vector<int> rows = list_.SelectedRows();
  std::erase_if(rows, [this](int row) { return row < 0 || row >= static_cast<int>(items_.size()); });
  for (int row : rows)
    if (const ItemPtr& item = items_[static_cast<std::size_t>(row)]; item->Downloading.load()) StopJob(item);
  RemoveRows(rows);
}

void TDownloadList::RemoveRows(const std::vector<int>& rows) {
  if (rows.empty()) return;
  // The items first, so that the view's selection signals during its deletion find the items of its rows.
  std::size_t kept = static_cast<std::size_t>(rows.front());
  auto next = rows.begin();
  for (std::size_t row = kept; row < items_.size(); ++row) {
    if (next != rows.end() && static_cast<std::size_t>(*next) == row) {
      ++next;
      Index(*items_[row], -1);
      continue;
    }
    items_[kept] = std::move(items_[row]);
    ends_[kept] = std::move(ends_[row]);
    ++kept;
  }
  items_.resize(kept);
  ends_.resize(kept);
  ForgetRows();
  list_.DeleteRows(rows);
  nextSuffix_.clear();
  Changed();
}
