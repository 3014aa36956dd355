#include "engine/download_thread.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "engine/extractors.h"
#include "engine/playlist_download.h"
#include "engine/rate_limiter.h"
#include "engine/scanning.h"

TDownloadThread::TDownloadThread(std::shared_ptr<TDownloadItem> item) : Item(std::move(item)) {}

TDownloadThread::~TDownloadThread() {
  Terminate();
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();
  else
    thread_.join();
}

void TDownloadThread::Terminate() {
  {
    std::lock_guard lock(waitMutex_);
    terminated_.store(true);
  }
  waitSignal_.notify_all();
}

bool TDownloadThread::WaitUnlessTerminated(std::chrono::steady_clock::duration time) {
  std::unique_lock lock(waitMutex_);
  return !waitSignal_.wait_for(lock, time, [this] { return terminated_.load(); });
}

void TDownloadThread::Start() {
  thread_ = std::thread([this] { Run(); });
}

void TDownloadThread::WaitFor() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TDownloadThread::Run() {
  try {
    Execute();
  } catch (const JobAborted&) {
    // A file failure ends the job; whatever it raised before is all the caller hears.
  }
  finished_.store(true);
}

void TDownloadThread::Execute() {
  auto site = FindSite(URL);
  RunExtractor(site ? site->Entry->Extractor : ExtractorKind::Generic, *this);
}

void TDownloadThread::RaiseError(int code) {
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
  const bool opened = DownloadToFile(page, URL, rules);
  finalAddress = lastFinalAddress_;
  if (lastAnswer_ == AnswerKind::Playlist) {
    DownloadPlaylistStream(finalAddress, {});
    return PageAnswer::Media;
  }
  if (lastAnswer_ == AnswerKind::Media) return PageAnswer::Media;
  if (lastPageTooLarge_) return PageAnswer::TooLarge;
  if (!opened) return PageAnswer::NotOpened;
  return ReadPageFile(page, text) ? PageAnswer::Read : PageAnswer::Missing;
}

bool TDownloadThread::RequestMedia(const std::string& address, const std::string& referer) {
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
  const bool opened = DownloadToFile(FileName, address, rules);
  if (lastAnswer_ == AnswerKind::Playlist) {
    DownloadPlaylistStream(lastFinalAddress_, referer);
    return true;
  }
  return opened;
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
  bool announced = false;
  // The list's percentage follows the media time done against the whole duration.
  request.progress = [&](std::int64_t done, std::int64_t total) {
    if (!announced || item.TotalSize.load() != total) {
      announced = true;
      item.TotalSize.store(total);
      if (OnLength) OnLength(*this);
    }
    item.Downloaded.store(done);
    if (OnProgress) OnProgress(*this, address, total, done);
  };
  request.stopRequested = [this] { return Terminated(); };

  switch (DownloadPlaylist(request)) {
    case PlaylistOutcome::Complete:
      item.Completed.store(1);
      lastTransferComplete_.store(true);
      break;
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
  }
  if (OnFinish) OnFinish(*this);
}
