// Starting and stopping jobs, their events on the UI thread, deleting items.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "downloads/download_list.h"
#include "downloads/job_hand_over.h"
#include "downloads/list_texts.h"
#include "shell/web_links.h"

namespace {

using Kind = IMessageBoxes::Kind;
using Buttons = IMessageBoxes::Buttons;
using Answer = IMessageBoxes::Answer;

bool HasErrorTexts(int code) { return !ErrorCellText(code).isEmpty(); }

// How long the program, when it ends, lets stopped jobs leave their transfers before it stops waiting.
constexpr auto kExitGrace = std::chrono::seconds(2);

}  // namespace

QString ErrorBoxText(int code) {
  switch (code) {
    case 1:
      return QStringLiteral("Cannot extract direct video URL!");
    case 4:
      return QStringLiteral("Cannot find content URL!");
    case 5:
      return QStringLiteral("Cannot connect to internet");
    case 6:
      return QStringLiteral("The video could not be downloaded!");
    case 8:
      return QStringLiteral("Cannot write the video file!");
    case 9:
      return QStringLiteral("This video is protected and cannot be downloaded!");
    default:
      return {};
  }
}

QString ErrorCellText(int code) {
  switch (code) {
    case 1:
      return QStringLiteral("can not extract URL");
    case 4:
      return QStringLiteral("cannot find content URL");
    case 5:
      return QStringLiteral("no Internet connection");
    case 6:
      return QStringLiteral("download failed");
    case 8:
      return QStringLiteral("cannot write file");
    case 9:
      return QStringLiteral("protected");
    default:
      return {};
  }
}

QString WriteFailureReason(const QString& path) {
  const QByteArray file = QFile::encodeName(QFileInfo(path).absoluteFilePath());
  const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
  auto reason = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
  struct stat st {};
  if (::stat(folder.constData(), &st) != 0) return reason(errno);
  if (!S_ISDIR(st.st_mode)) return reason(ENOTDIR);
  if (::access(folder.constData(), W_OK | X_OK) != 0) return reason(errno);
  if (::stat(file.constData(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return reason(EISDIR);
    if (::access(file.constData(), W_OK) != 0) return reason(errno);
  }
  struct statvfs fs {};
  if (::statvfs(folder.constData(), &fs) == 0) {
    if (fs.f_flag & ST_RDONLY) return reason(EROFS);
    if (fs.f_bavail == 0) return reason(ENOSPC);
    if (fs.f_favail == 0 && fs.f_files > 0) return reason(ENOSPC);
  }
  return {};
}

TDownloadList::~TDownloadList() { Close(); }

void TDownloadList::Close() {
  handOver_->Close();
  progressTimer_.stop();
  std::vector<std::shared_ptr<TRunningJob>> all = jobs_;
  all.insert(all.end(), stopping_.begin(), stopping_.end());
  jobs_.clear();
  stopping_.clear();
  for (auto& job : all) job->Thread->Terminate();
  const auto deadline = std::chrono::steady_clock::now() + kExitGrace;
  for (auto& job : all)
    while (!job->Thread->Finished() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // A job still inside a stalled connection is left to the end of the program rather than waited for.
  static auto* abandoned = new std::vector<std::shared_ptr<TRunningJob>>;
  for (auto& job : all)
    if (!job->Thread->Finished()) abandoned->push_back(job);
}

void TDownloadList::DownloadAction() {
  const int selected = list_.SelectedCount();
  if (selected == 0) {
    boxes_.Show(Kind::Information, QStringLiteral("Please select a video to download!"), Buttons::Ok);
    return;
  }
  if (selected > 1) {
    StartSelected();
    return;
  }
  const ItemPtr item = SelectedItem();
  if (!item) return;
  if (item->Completed.load()) {
    boxes_.Show(Kind::Information, QStringLiteral("This video was downloaded yet!"), Buttons::Ok);
    return;
  }
  const int code = static_cast<int>(item->ErrorCode.load());
  if (code == 0 && !item->Downloading.load()) {
    StartDownload(item);
  } else if (code == 0) {
    const Answer answer = boxes_.Show(
        Kind::Warning,
        QStringLiteral("This video is downloading now! Notice: Video sites do not support resume downloading. "
                       "\n\r Are you sure to stop download it now?"),
        Buttons::YesNo);
    if (answer == Answer::Yes) StopDownload(item);
  } else if (options_.ContinuePartial && !item->Downloading.load()) {
    // A failed item is tried again from where its file ended, rather than explained once more.
    item->ErrorCode.store(0);
    StartDownload(item);
  } else if (HasErrorTexts(code)) {
    const TEndNote& ended = ends_[static_cast<std::size_t>(list_.FirstSelected())];
    QString box = ErrorBoxText(code);
    if (code == kErrCannotWrite && !ended.writeReason.isEmpty())
      box = QStringLiteral("Cannot write the video file!\n") + ended.writeReason;
    else if (ended.needsFfmpeg)
      box = QString::fromLatin1(kFfmpegMissingText);
    boxes_.Show(Kind::Error, box, Buttons::Ok);
  }
}

void TDownloadList::StartSelected() {
  const int first = list_.FirstSelected();
  if (first < 0) return;
  for (int row = first; row < static_cast<int>(items_.size()); ++row) {
    const ItemPtr item = items_[static_cast<std::size_t>(row)];
    if (list_.IsSelected(row) && !item->Downloading.load()) StartDownload(item);
  }
}

void TDownloadList::StartDownload(const ItemPtr& item) {
  lastPercent_ = 111;
  const QString target = QString::fromStdString(item->FileName);
  const QString folder = QFileInfo(target).path();
  if (!QFileInfo::exists(folder)) QDir().mkpath(folder);
  item->Downloading.store(1);
  if (const int row = RowOf(item.get()); row >= 0) ends_[static_cast<std::size_t>(row)] = {};

  auto job = std::make_shared<TRunningJob>(item);
  TRunningJob* raw = job.get();
  TDownloadThread& thread = *job->Thread;
  thread.URL = item->URL;
  thread.FileName = item->FileName;
  thread.ContinuePartial = options_.ContinuePartial;
  thread.Retries = options_.Retries;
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
  thread.OnFinish = [this, raw, handOver](TDownloadThread&) {
    handOver->Run([this, raw] { HandleEvent(*raw, [this, raw] { DownloadFinish(*raw); }); });
  };
  thread.OnError = [this, raw, handOver](TDownloadThread&, int code) {
    handOver->Run([this, raw, code] { HandleEvent(*raw, [this, raw, code] { DownloadError(*raw, code); }); });
  };
  jobs_.push_back(std::move(job));
  button_.SetCaption(QStringLiteral("Stop"));
  if (!progressTimer_.isActive()) progressTimer_.start();
  thread.Start();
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
    list_.SetCell(row, kColStatus, QStringLiteral("retry %1/%2").arg(retry).arg(job.Retries.load()));
    lastPercent_ = 111;  // the next progress is shown whatever its percentage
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
    // A row that said it was waiting to try again no longer is.
    if (const int row = RowOf(item.get()); row >= 0 && job->Retry.exchange(0) > 0)
      list_.SetCell(row, kColStatus, QStringLiteral("stopped"));
  }
  StopJob(item);
  button_.SetCaption(QStringLiteral("Download"));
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
  job->Thread->Terminate();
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
  button_.SetCaption(QStringLiteral("Downloaded"));
}

void TDownloadList::DownloadError(TRunningJob& job, int code) {
  job.Thread->Terminate();
  TDownloadItem& item = *job.Item();
  item.Downloading.store(0);
  item.Completed.store(0);
  button_.SetCaption(QStringLiteral("Download"));
  // A job may raise a second code as a consequence of its first (a page answered 404, then nothing to
  // extract from it); the first, most specific one speaks for the job. A code without texts gives way.
  if (job.FirstError != 0 && HasErrorTexts(job.FirstError)) return;
  job.FirstError = code;
  item.ErrorCode.store(static_cast<std::uint32_t>(code));
  NoteEnd(job, TItemEnd::Failed);
  const int row = RowOf(&item);
  if (row < 0 || !HasErrorTexts(code)) return;
  if (code == kErrTransferFailed && job.Thread->NeededFfmpeg()) ends_[static_cast<std::size_t>(row)].needsFfmpeg = true;
  if (code == kErrCannotWrite) {
    const QString target = QString::fromStdString(job.Thread->FileName);
    const QString reason = WriteFailureReason(target);
    ends_[static_cast<std::size_t>(row)].writeReason =
        QFileInfo(target).absolutePath() + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
  }
  list_.SetCell(row, kColGetFrom, ErrorCellText(code));
  list_.SetCell(row, kColStatus, QStringLiteral("error"));
  list_.SetCell(row, kColSize, SizeText(ends_[static_cast<std::size_t>(row)].total, 2));
}

void TDownloadList::Tick() {
  for (auto& job : jobs_) ApplyProgress(*job);
  for (auto& job : stopping_) ApplyProgress(*job);
  SettleEndedJobs();
  if (jobs_.empty() && stopping_.empty()) progressTimer_.stop();
}

bool TDownloadList::HasLiveJob(const TDownloadItem* item) const {
  for (const auto* list : {&jobs_, &stopping_})
    for (const auto& job : *list)
      if (job->Item().get() == item && !job->Thread->Finished()) return true;
  return false;
}

// A job whose thread has ended raises nothing more. When it ended silently (a page without a video),
// its item would otherwise count as running for ever.
void TDownloadList::SettleEndedJobs() {
  std::vector<std::shared_ptr<TRunningJob>> ended;
  for (auto* list : {&jobs_, &stopping_}) {
    for (auto it = list->begin(); it != list->end();) {
      if ((*it)->Thread->Finished()) {
        ended.push_back(*it);
        it = list->erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& job : ended) {
    ApplyProgress(*job);
    TDownloadItem& item = *job->Item();
    if (const int row = RowOf(&item); job->StoppedByUser && row >= 0 && !HasLiveJob(&item) &&
                                      ends_[static_cast<std::size_t>(row)].end == TItemEnd::Stopped)
      NoteEnd(*job, TItemEnd::Stopped);  // the counts it reached before it left its transfer
    if (!item.Downloading.load() || item.Completed.load() || HasLiveJob(&item)) continue;
    item.Downloading.store(0);
    button_.SetCaption(QStringLiteral("Download"));
    Changed();
    if (job->StoppedByUser) continue;  // the user already stopped it; its row keeps what it showed
    const int row = RowOf(&item);
    if (row < 0) continue;
    NoteEnd(*job, TItemEnd::NoVideo);
    list_.SetCell(row, kColGetFrom, QStringLiteral("no video found"));
    list_.SetCell(row, kColStatus, QStringLiteral("error"));
    list_.SetCell(row, kColSize, SizeText(ends_[static_cast<std::size_t>(row)].total, 2));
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
        Kind::Warning, QStringLiteral("This video is downloading now! Are you sure to stop and delete this item?"),
        Buttons::YesNo);
    if (answer != Answer::Yes) return;
    StopJob(item);
  }
  RemoveAt(row);
}

void TDownloadList::DeleteSelectedItems() {
  const Answer answer = boxes_.Show(
      Kind::Warning,
      QStringLiteral("Some of the videos can be downloading now! Are you sure to stop and delete all the items?"),
      Buttons::YesNo);
  if (answer != Answer::Yes) return;
  int row = list_.FirstSelected();
  if (row < 0) return;
  while (row < static_cast<int>(items_.size())) {
    if (!list_.IsSelected(row)) {
      ++row;
      continue;
    }
    const ItemPtr item = items_[static_cast<std::size_t>(row)];
    if (item->Downloading.load()) StopJob(item);
    RemoveAt(row);
  }
}
