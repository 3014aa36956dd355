// Starting and stopping jobs, their events on the UI thread, deleting items.
#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <thread>

#include "downloads/download_list.h"
#include "downloads/job_hand_over.h"

namespace {

using Kind = IMessageBoxes::Kind;
using Buttons = IMessageBoxes::Buttons;
using Answer = IMessageBoxes::Answer;

bool HasErrorTexts(int code) { return code == 1 || code == 4 || code == 5 || code == 6 || code == 8; }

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
    default:
      return {};
  }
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
  } else if (HasErrorTexts(code)) {
    boxes_.Show(Kind::Error, ErrorBoxText(code), Buttons::Ok);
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

  auto job = std::make_shared<TRunningJob>(item);
  TRunningJob* raw = job.get();
  TDownloadThread& thread = *job->Thread;
  thread.URL = item->URL;
  thread.FileName = item->FileName;
  thread.OnProgress = [raw](TDownloadThread&, const std::string&, std::int64_t total, std::int64_t received) {
    raw->Total.store(total);
    raw->Received.store(received);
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
}

void TDownloadList::ApplyProgress(TRunningJob& job) {
  if (!job.ProgressPending.exchange(false)) return;
  const std::int64_t received = job.Received.load();
  const std::int64_t total = job.Total.load();
  const int row = RowOf(job.Item().get());
  if (row >= 0) ShowProgress(row, received, total);
}

void TDownloadList::StopDownload(const ItemPtr& item) {
  item->Downloading.store(0);
  item->Completed.store(0);
  StopJob(item);
  button_.SetCaption(QStringLiteral("Download"));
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

void TDownloadList::DownloadLength(TRunningJob& job) {
  TDownloadItem& item = *job.Item();
  item.Downloading.store(1);
  const int row = RowOf(&item);
  if (row < 0) return;
  list_.SetCell(row, kColSize, QStringLiteral("0"));
  static const char* const kTypes[] = {"FLV", "WMV", "MOV", "AVI"};
  const unsigned type = item.VideoType.load();
  if (type < 4) list_.SetCell(row, kColType, QString::fromLatin1(kTypes[type]));
}

void TDownloadList::DownloadProgress(TRunningJob& job) { ApplyProgress(job); }

void TDownloadList::DownloadFinish(TRunningJob& job) {
  TDownloadItem& item = *job.Item();
  if (!item.Completed.load() || item.Parsing.load()) return;
  item.Downloading.store(0);
  job.Thread->Terminate();
  button_.SetCaption(QStringLiteral("Downloaded"));
}

void TDownloadList::DownloadError(TRunningJob& job, int code) {
  job.Thread->Terminate();
  TDownloadItem& item = *job.Item();
  item.Downloading.store(0);
  item.Completed.store(0);
  item.ErrorCode.store(static_cast<std::uint32_t>(code));
  button_.SetCaption(QStringLiteral("Download"));
  const int row = RowOf(&item);
  if (row < 0 || !HasErrorTexts(code)) return;
  list_.SetCell(row, kColGetFrom, ErrorCellText(code));
  list_.SetCell(row, kColStatus, QStringLiteral("error"));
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
    if (!item.Downloading.load() || item.Completed.load() || HasLiveJob(&item)) continue;
    item.Downloading.store(0);
    button_.SetCaption(QStringLiteral("Download"));
    if (job->StoppedByUser) continue;  // the user already stopped it; its row keeps what it showed
    const int row = RowOf(&item);
    if (row < 0) continue;
    list_.SetCell(row, kColGetFrom, QStringLiteral("no video found"));
    list_.SetCell(row, kColStatus, QStringLiteral("error"));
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
