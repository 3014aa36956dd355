#include "engine/download_thread.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/extractors.h"
#include "engine/playlist_download.h"
#include "engine/rate_limiter.h"
#include "engine/scanning.h"
#include "engine/web_address.h"

TDownloadThread::TDownloadThread(std::shared_ptr<TDownloadItem> item) : Item(std::move(item)) {}

TDownloadThread::~TDownloadThread() {
  Terminate();
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();
  else
    thread_.join();
}

void TDownloadThread::Terminate() { stop_.Raise(); }

void TDownloadThread::Stop() {
  stoppedByUser_.store(true);
  stop_.Raise();
}

void TDownloadThread::Start() {
  thread_ = std::thread([this] { Run(); });
}

void TDownloadThread::WaitFor() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TDownloadThread::Run() {
  Execute();
  finished_.store(true);
  if (OnEnded) OnEnded(*this);
}

void TDownloadThread::Execute() {
  RunBody();
  outcome_ = MakeOutcome();
}

void TDownloadThread::RunBody() {
  try {
    auto site = FindSite(URL);
    RunExtractor(site ? site->Entry->Extractor : ExtractorKind::Generic, *this);
  } catch (const JobAborted&) {
    // A file failure or a stop during a wait ends the job; what it raised before is all there is to hear.
  }
}

// The first code is the most specific (a page answered 404, then nothing to extract from it).
JobOutcome TDownloadThread::MakeOutcome() const {
  JobOutcome o;
  o.code = firstError_;
  o.received = streamReceived_;
  o.total = streamTotal_;
  o.path = FileName;
  o.videoType = Item->VideoType.load();
  if (firstError_ == kErrProtected) {
    o.kind = JobEnd::Protected;
  } else if (firstError_ != kErrNone) {
    o.kind = neededFfmpeg_.load() ? JobEnd::NeedsFfmpeg : JobEnd::Failed;
    o.reason = firstError_ == kErrCannotWrite ? writeReason_ : errorDetail_;
  } else if (lastTransferComplete_.load() && !Item->Parsing.load()) {
    o.kind = JobEnd::Completed;
  } else if (stoppedByUser_.load()) {
    o.kind = JobEnd::Stopped;
  } else {
    o.kind = JobEnd::NoVideo;
  }
  return o;
}

void TDownloadThread::RaiseError(EngineError code) {
  if (firstError_ == kErrNone) firstError_ = code;
  if (OnError) OnError(*this, code);
}

std::string TDownloadThread::PageFileName() const { return ChangeFileExt(FileName, ".html"); }

bool TDownloadThread::ReadPageFile(const std::string& path, std::string& text) {
  if (GetFileSize(path) < 0) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw JobAborted{};  // exists but cannot be read
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw JobAborted{};
  in.close();
  std::remove(path.c_str());
  text = NormalizePageText(raw);
  return true;
}

// --- the transfer's reports ------------------------------------------------------------------------

void TDownloadThread::Begin(bool page) { Item->Parsing.store(page ? 1 : 0); }

void TDownloadThread::Media(std::optional<int> type, const std::string& target, bool pageRequest) {
  if (pageRequest) Item->Parsing.store(0);
  if (type) SetVideoType(*type);
  FileName = target;
}

void TDownloadThread::Length(std::int64_t total, std::int64_t have) {
  if (have > 0) Item->Downloaded.store(have);
  Item->TotalSize.store(total);
  if (!Item->Parsing.load()) {
    streamReceived_ = have;
    streamTotal_ = total;
  }
  if (OnLength) OnLength(*this);
}

void TDownloadThread::Progress(std::int64_t received, bool announce) {
  Item->Downloaded.store(received);
  if (!Item->Parsing.load()) streamReceived_ = received;
  if (announce && OnProgress) OnProgress(*this, address_, Item->TotalSize.load(), received);
}

void TDownloadThread::Retrying(int retry, int retries) {
  if (OnRetry) OnRetry(*this, retry, retries);
}

// --- requests --------------------------------------------------------------------------------------

TransferResult TDownloadThread::Request(const std::string& target, const std::string& address,
                                        const RequestRules& rules) {
  lastTransferComplete_.store(false);
  if (RateLimit > 0 && (!limiter_ || limiter_->Rate() != RateLimit))
    limiter_ = std::make_unique<RateLimiter>(RateLimit);
  TransferRequest request;
  request.address = address;
  request.target = target;
  request.referer = rules.referer;
  request.detectMedia = rules.detectMedia;
  request.decideType = rules.decideType;
  request.addressType = rules.addressType;
  request.streamTarget = FileName;
  request.pageLimit = rules.pageLimit;
  request.continuePartial = ContinuePartial;
  request.retries = Retries;
  request.connections = Connections;
  request.limiter = RateLimit > 0 ? limiter_.get() : nullptr;
  request.stop = &stop_;
  address_ = address;

  TransferResult result = PerformTransfer(request, *this);
  if (result.abandoned) throw JobAborted{};
  if (result.error == kErrCannotWrite || result.error == kErrFileBusy) {
    if (result.error == kErrCannotWrite) writeReason_ = WriteFailureReason(result.target, result.systemError);
    RaiseError(result.error);
    throw JobAborted{};
  }
  if (result.error != kErrNone) {
    if (firstError_ == kErrNone) errorDetail_ = result.detail;
    RaiseError(result.error);
  }
  if (result.complete && IsPlayableTarget(result.target)) Item->Completed.store(1);
  lastTransferComplete_.store(result.complete);
  if (result.finished && OnFinish) OnFinish(*this);
  return result;
}

bool TDownloadThread::DownloadToFile(const std::string& target, const std::string& address) {
  return DownloadToFile(target, address, RequestRules{});
}

bool TDownloadThread::DownloadToFile(const std::string& target, const std::string& address, const RequestRules& rules) {
  const TransferResult result = Request(target, address, rules);
  // Half a page is no page: it is not scanned, so no stream request can follow it and replace a video.
  return result.finished && (result.error == kErrNone || !IsHtmlTarget(result.target));
}

Fetch TDownloadThread::FetchDocument(const std::string& address, std::string& text) {
  text.clear();
  const std::string page = PageFileName();
  if (!DownloadToFile(page, address)) return Fetch::NotOpened;
  return ReadPageFile(page, text) ? Fetch::Read : Fetch::Missing;
}

void TDownloadThread::SetVideoType(int type) { Item->VideoType.store(static_cast<std::uint8_t>(type)); }

void TDownloadThread::SetTargetExtension(std::string_view extension) { FileName = ChangeFileExt(FileName, extension); }

namespace {

// A page larger than this is not a page worth scanning.
constexpr std::int64_t kPageLimit = 64LL * 1024 * 1024;

}  // namespace

PageAnswer TDownloadThread::FetchPageOrMedia(std::string& text, std::string& finalAddress) {
  text.clear();
  finalAddress = URL;
  const std::string page = PageFileName();
  RequestRules rules;
  rules.detectMedia = true;
  rules.addressType = VideoTypeFromAddress(URL);
  rules.pageLimit = kPageLimit;
  const TransferResult result = Request(page, URL, rules);
  finalAddress = result.finalAddress;
  if (result.answer == AnswerKind::Playlist) {
    DownloadPlaylistStream(finalAddress, {});
    return PageAnswer::Media;
  }
  if (result.answer == AnswerKind::Media) return PageAnswer::Media;
  if (result.tooLarge) return PageAnswer::TooLarge;
  if (!result.finished || result.error != kErrNone) return PageAnswer::NotOpened;
  return ReadPageFile(page, text) ? PageAnswer::Read : PageAnswer::Missing;
}

bool TDownloadThread::RequestMedia(const std::string& address, const std::string& page) {
  // The page's address goes to the video's host, which may be another: never with the page's password.
  const std::string referer = RefererOf(page);
  if (IsPlaylistAddress(address)) {
    DownloadPlaylistStream(address, referer);
    return true;
  }
  RequestRules rules;
  rules.referer = referer;
  if (auto type = VideoTypeFromAddress(address)) {
    SetVideoType(*type);
    SetTargetExtension(VideoTypeExtension(*type));
  } else {
    rules.decideType = true;
  }
  const TransferResult result = Request(FileName, address, rules);
  if (result.answer == AnswerKind::Playlist) {
    DownloadPlaylistStream(result.finalAddress, referer);
    return true;
  }
  return result.finished;
}

void TDownloadThread::DownloadPlaylistStream(const std::string& address, const std::string& referer) {
  TDownloadItem& item = *Item;
  SetVideoType(kVideoMP4);
  SetTargetExtension(".mp4");
  item.Parsing.store(0);
  lastTransferComplete_.store(false);

  PlaylistRequest request;
  request.address = address;
  request.target = FileName;
  request.referer = referer;
  request.userAgent = "MSIE6.0";
  // The percentage follows the media time done against the whole duration, while the counts are bytes:
  // those written, of a whole that the share of the time done foretells (unknown until time is known).
  bool announced = false;
  std::int64_t written = 0;
  request.written = [&](std::int64_t bytes) { written = bytes; };
  request.progress = [&](std::int64_t doneMs, std::int64_t totalMs) {
    const std::int64_t whole =
        totalMs > 0 && doneMs > 0 ? static_cast<std::int64_t>(static_cast<double>(written) * totalMs / doneMs) : 0;
    item.TotalSize.store(whole);
    streamTotal_ = whole;
    if (!announced) {
      announced = true;
      if (OnLength) OnLength(*this);
    }
    item.Downloaded.store(written);
    streamReceived_ = written;
    if (OnProgress) OnProgress(*this, address, whole, written);
  };
  request.stopRequested = [this] { return Terminated(); };

  switch (DownloadPlaylist(request)) {
    case PlaylistOutcome::Complete: {
      // The file as it is, its index written last, is the whole.
      const std::int64_t size = std::max<std::int64_t>(GetFileSize(FileName), 0);
      item.TotalSize.store(size);
      item.Downloaded.store(size);
      streamTotal_ = streamReceived_ = size;
      if (!announced && OnLength) OnLength(*this);
      if (OnProgress) OnProgress(*this, address, size, size);
      item.Completed.store(1);
      lastTransferComplete_.store(true);
      break;
    }
    case PlaylistOutcome::Stopped:
      break;
    case PlaylistOutcome::Protected:
      RaiseError(kErrProtected);
      break;
    case PlaylistOutcome::NoFfmpeg:
      neededFfmpeg_.store(true);  // before the error, whose handlers read it
      RaiseError(kErrTransferFailed);
      break;
    case PlaylistOutcome::Failed:
      RaiseError(kErrTransferFailed);
      break;
    case PlaylistOutcome::Busy:
      RaiseError(kErrFileBusy);
      break;
  }
  if (OnFinish) OnFinish(*this);
}

std::string WriteFailureReason(const std::string& path, int error) {
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::absolute(path, ec);
  const std::string folder = file.parent_path().string();
  auto with = [&](int error) { return folder + ": " + std::strerror(error); };
  if (error != 0) return with(error);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return with(errno);
  if (!S_ISDIR(st.st_mode)) return with(ENOTDIR);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return with(errno);
  if (::stat(file.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return with(EISDIR);
    if (::access(file.c_str(), W_OK) != 0) return with(errno);
  }
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) == 0) {
    if (fs.f_flag & ST_RDONLY) return with(EROFS);
    if (fs.f_bavail == 0) return with(ENOSPC);
    if (fs.f_favail == 0 && fs.f_files > 0) return with(ENOSPC);
  }
  return folder;
}
