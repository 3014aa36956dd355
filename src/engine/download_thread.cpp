/*
 * Runs one download on a thread of its own. The extractor chosen for the URL calls back into the
 * request methods here, which hand addresses to PerformTransfer or DownloadPlaylist and turn their
 * reports into item counts, events and members. Pages pass through a temporary .html beside
 * FileName and are removed once read, while media goes to FileName itself, whose extension follows
 * the type found. JobAborted unwinds from a request to RunBody, after which MakeOutcome condenses
 * the members into the job's outcome.
 */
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

#include "engine/address_name.h"
#include "engine/extractors.h"
#include "engine/hls_subtitles.h"
#include "engine/page_charset.h"
#include "engine/page_title.h"
#include "engine/playlist_download.h"
#include "engine/rate_limiter.h"
#include "engine/resume_note.h"
#include "engine/scanning.h"
#include "engine/web_address.h"

TDownloadThread::TDownloadThread(std::shared_ptr<TDownloadItem> item) : Item(std::move(item)) {}

// The stop is raised first, so that join waits for the job to wind down and not for the whole
// download. A thread cannot join itself, so when the object goes on the job's own thread, that
// thread is detached; left joinable, it would end the program.
TDownloadThread::~TDownloadThread() {
  Terminate();
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();
  else
    thread_.join();
}

void TDownloadThread::Terminate() { stop_.Raise(); }

// The flag is set before the stop is raised, so that a job which ends at once already finds it.
// Terminate leaves it unset: such a job, with no error and no finished file, counts as NoVideo and
// not as Stopped.
void TDownloadThread::Stop() {
  stoppedByUser_.store(true);
  stop_.Raise();
}

void TDownloadThread::Start() {
  thread_ = std::thread([this] { Run(); });
}

// Only waits, without asking the job to stop. It returns at once before Start, after an earlier
// join, and on the job's own thread, where a join could never end.
void TDownloadThread::WaitFor() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

// The outcome is made inside Execute, before finished_ is set and OnEnded is called, so whoever
// learns of the end finds it ready. Nothing here touches the object after the handler returns.
void TDownloadThread::Run() {
  Execute();
  finished_.store(true);
  if (OnEnded) OnEnded(*this);
}

void TDownloadThread::Execute() {
  RunBody();
  NoteAnswerContentType({});  // the thread may run other work after the job
  outcome_ = MakeOutcome();
}

void TDownloadThread::RunBody() {
  try {
    // An address that no site claims goes to the generic extractor. JobAborted is the one
    // exception taken as an ending, so an extractor must let no other out.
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
  // Filled in only while FileName is still the claimed name and that name differs from the one
  // asked for; after a later rename it stays empty.
  if (!claimed_.empty() && claimed_ == FileName && asked_ != claimed_) o.setAside = asked_;
  o.videoType = Item->VideoType.load();
  o.videos = videos_;
  o.subtitles = subtitles_;
  o.subtitlesMissed = subtitlesMissed_;
  // The order ranks the endings: an error outweighs a complete file, and a complete file outweighs
  // the user's stop, so a stop that comes too late still gives Completed. Parsing has to be 0
  // because a page fetched whole sets lastTransferComplete_ as well.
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

// The outcome keeps the first code only, while OnError hears each one. Callers that store
// errorDetail_ do so before this call and under the same first-error test, so that the text
// belongs to the code kept.
void TDownloadThread::RaiseError(EngineError code) {
  if (firstError_ == kErrNone) firstError_ = code;
  if (OnError) OnError(*this, code);
}

std::string TDownloadThread::PageFileName() const { return ChangeFileExt(FileName, ".html"); }

// False means there is no file, and a file that exists but cannot be read ends the job. Reading
// consumes it: the file is removed, so the next page can use the same name.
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

// When a page request turns out to bring media, Parsing has to go to 0: until then Length and
// Progress leave the stream counts alone, and MakeOutcome would not report Completed. directLink_
// lets NewStreamFile consider the name the server sends.
void TDownloadThread::Media(std::optional<int> type, const std::string& target, bool pageRequest) {
  if (pageRequest) {
    Item->Parsing.store(0);
    directLink_ = true;
  }
  if (type) SetVideoType(*type);
  FileName = target;
}

// With 400 of 1000 bytes already there, Downloaded starts at 400. With none, the item's earlier
// count stays until the next Progress, though streamReceived_ goes back to 0 for a stream.
void TDownloadThread::Length(std::int64_t total, std::int64_t have) {
  if (have > 0) Item->Downloaded.store(have);
  Item->TotalSize.store(total);
  if (!Item->Parsing.load()) {
    streamReceived_ = have;
    streamTotal_ = total;
  }
  if (OnLength) OnLength(*this);
}

// The counts follow each report, but handlers are called only when announce is set. They get the
// address as the extractor gave it, not the form made for sending.
void TDownloadThread::Progress(std::int64_t received, bool announce) {
  Item->Downloaded.store(received);
  if (!Item->Parsing.load()) streamReceived_ = received;
  if (announce && OnProgress) OnProgress(*this, address_, Item->TotalSize.load(), received);
}

void TDownloadThread::Retrying(int retry, int retries) {
  if (OnRetry) OnRetry(*this, retry, retries);
}

// Settles a stream's name in two steps: the server's name may replace the proposed one, then
// KeepExisting moves it to a free one. FileName and OnNamed follow only when the result differs
// from target.
std::string TDownloadThread::NewStreamFile(const std::string& target, const std::string& disposition) {
  std::string path = target;
  if (NameFromTitle && !named_ && directLink_ && !disposition.empty()) {
    if (const std::string file = DispositionFileName(disposition); !file.empty()) {
      named_ = true;
      const std::string ext = ExtractFileExt(file);
      const std::size_t slash = path.find_last_of('/');
      // Only the base of the server's name is used; folder and extension stay the target's. A
      // target /v/clip.mp4 with a header naming Talk.mov becomes /v/Talk.mp4.
      path = path.substr(0, slash == std::string::npos ? 0 : slash + 1) +
             SafeName(file.substr(0, file.size() - ext.size())) + ExtractFileExt(target);
    }
  }
  if (KeepExisting) {
    // A further try, or a later request of the job, writes to the name made before.
    if (path == asked_ || path == claimed_) {
      path = claimed_;
    } else {
      // Both names are remembered, so that a further try is recognised whichever of the two it
      // passes. Otherwise it would find the name taken by its own file and claim yet another.
      asked_ = path;
      claimed_ = path = FreeNameFor(path);
    }
  }
  if (path != target) {
    FileName = path;
    if (OnNamed) OnNamed(*this);
  }
  return path;
}

// The charset is taken anew from each page, since AddressToSend uses it for the addresses sent
// afterwards. The name is taken once: named_ is set even when the page has no title, so a later
// page cannot supply one.
void TDownloadThread::TakePage(const std::string& text, const std::string& contentType) {
  pageCharset_ = PageCharset(text, contentType);
  NoteAnswerContentType(contentType);
  if (!NameFromTitle || named_) return;
  named_ = true;  // the first page names the video; pages read after it are the site's inner workings
  if (const std::string title = PageTitle(ToUtf8(text, pageCharset_)); !title.empty()) Rename(SafeName(title));
}

// Replaces the base alone: /v/clip.mp4 with the base Talk becomes /v/Talk.mp4. A FileName without
// a slash gives an empty folder and stays relative.
void TDownloadThread::Rename(const std::string& base) {
  const std::size_t slash = FileName.find_last_of('/');
  const std::string folder = FileName.substr(0, slash == std::string::npos ? 0 : slash + 1);
  const std::string renamed = folder + base + ExtractFileExt(FileName);
  if (renamed == FileName) return;
  FileName = renamed;
  if (OnNamed) OnNamed(*this);
}

// Made at the first request and shared by the page, media and playlist requests after it.
// UserAgent, CaCertificate and CookieFile are read only at that moment, so they have to be set
// before.
const WebSession& TDownloadThread::Session() {
  if (!session_) {
    session_ = std::make_unique<WebSession>();
    session_->SetUserAgent(UserAgent);
    session_->SetCaFile(CaCertificate);
    // A file that cannot be read leaves the job without its cookies; zelvo-get checks it before any job.
    if (!CookieFile.empty()) session_->LoadCookies(CookieFile);
  }
  return *session_;
}

// --- requests --------------------------------------------------------------------------------------

TransferResult TDownloadThread::Request(const std::string& target, const std::string& address,
                                        const RequestRules& rules) {
  // Cleared before anything can throw, so that MakeOutcome does not take an earlier request's
  // success for this one's.
  lastTransferComplete_.store(false);
  // Kept from one request to the next and remade only when RateLimit has changed.
  if (RateLimit > 0 && (!limiter_ || limiter_->Rate() != RateLimit))
    limiter_ = std::make_unique<RateLimiter>(RateLimit);
  TransferRequest request;
  request.address = AddressToSend(address, pageCharset_);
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
  request.session = &Session();
  address_ = address;

  TransferResult result = PerformTransfer(request, *this);
  // Ends the job without a code of its own: MakeOutcome then reports an earlier error, or Stopped
  // when the user asked for it.
  if (result.abandoned) throw JobAborted{};
  // These two concern the file on disk, so another address would not help and the job ends. Other
  // errors are raised and returned, which leaves the extractor free to try something else.
  if (result.error == kErrCannotWrite || result.error == kErrFileBusy) {
    if (result.error == kErrCannotWrite) writeReason_ = WriteFailureReason(result.target, result.systemError);
    RaiseError(result.error);
    throw JobAborted{};
  }
  if (result.error != kErrNone) {
    if (firstError_ == kErrNone) errorDetail_ = result.detail;
    RaiseError(result.error);
  }
  // Pages pass through here too, so the item is marked completed only for a target that can be
  // played.
  if (result.complete && IsPlayableTarget(result.target)) Item->Completed.store(1);
  lastTransferComplete_.store(result.complete);
  if (result.finished && OnFinish) OnFinish(*this);
  return result;
}

bool TDownloadThread::DownloadToFile(const std::string& target, const std::string& address) {
  return DownloadToFile(target, address, RequestRules{});
}

// True does not mean the file is whole. A finished request with an error counts as failure for an
// HTML target but as success for another one; lastTransferComplete_ tells whether everything came.
bool TDownloadThread::DownloadToFile(const std::string& target, const std::string& address, const RequestRules& rules) {
  const TransferResult result = Request(target, address, rules);
  // Half a page is no page: it is not scanned, so no stream request can follow it and replace a video.
  return result.finished && (result.error == kErrNone || !IsHtmlTarget(result.target));
}

// NotOpened means the request failed, Missing that it ended without leaving a page file. The text
// is cleared first, so neither case hands back the previous page. Unlike FetchFrame, this lets the
// page set the charset and the video's name through TakePage.
Fetch TDownloadThread::FetchDocument(const std::string& address, std::string& text) {
  text.clear();
  const std::string page = PageFileName();
  const TransferResult result = Request(page, address, RequestRules{});
  if (!result.finished || (result.error != kErrNone && IsHtmlTarget(result.target))) return Fetch::NotOpened;
  if (!ReadPageFile(page, text)) return Fetch::Missing;
  TakePage(text, result.contentType);
  return Fetch::Read;
}

void TDownloadThread::SetVideoType(int type) { Item->VideoType.store(static_cast<std::uint8_t>(type)); }

void TDownloadThread::SetTargetExtension(std::string_view extension) { FileName = ChangeFileExt(FileName, extension); }

namespace {

// A page larger than this is not a page worth scanning.
constexpr std::int64_t kPageLimit = 64LL * 1024 * 1024;

}  // namespace

namespace {

// Hears nothing: a frame or a subtitle file is fetched beside the job, without its events.
class QuietSink final : public TransferSink {
 public:
  void Begin(bool) override {}
  void Media(std::optional<int>, const std::string&, bool) override {}
  void Length(std::int64_t, std::int64_t) override {}
  void Progress(std::int64_t, bool) override {}
  void Retrying(int, int) override {}
};

// Subtitles are small; an answer larger than this is not one.
constexpr std::int64_t kSubtitleLimit = 16LL * 1024 * 1024;

}  // namespace

// Leaves the job's state alone: without its session, limiter and sink, the counts, events, Parsing
// and lastTransferComplete_ stay as they were. Errors go back in the result for the caller to
// weigh; only an abandoned transfer throws, as that ends the whole job.
TransferResult TDownloadThread::QuietRequest(const std::string& target, const std::string& address,
                                             const std::string& referer, std::int64_t limit) {
  TransferRequest request;
  request.address = address;
  request.target = target;
  request.referer = referer;
  request.pageLimit = limit;
  request.retries = Retries;
  request.limiter = nullptr;
  request.stop = &stop_;
  QuietSink sink;
  TransferResult result = PerformTransfer(request, sink);
  if (result.abandoned) throw JobAborted{};
  return result;
}

// A frame that cannot be had is no error of the job: the next frame may hold the video.
Fetch TDownloadThread::FetchFrame(const std::string& address, const std::string& referer, std::string& text) {
  text.clear();
  const std::string page = PageFileName();
  const TransferResult result = QuietRequest(page, address, referer, kPageLimit);
  // A page file that cannot be written is not the frame's doing, and the video goes to the same
  // folder, so this error does end the job.
  if (result.error == kErrCannotWrite) {
    writeReason_ = WriteFailureReason(result.target, result.systemError);
    RaiseError(kErrCannotWrite);
    throw JobAborted{};
  }
  if (!result.complete || result.error != kErrNone) {
    // The next frame or page uses the same file name, so what came of this one must not stay to be
    // read in its place.
    std::remove(page.c_str());
    return Fetch::NotOpened;
  }
  return ReadPageFile(page, text) ? Fetch::Read : Fetch::Missing;
}

// NAME.LANG.vtt beside the video; two tracks of one language: the second gets a number of its own.
std::string TDownloadThread::SubtitleTarget(const std::string& language) {
  // For clip.mp4, two tracks in en give clip.en.vtt and clip.en-2.vtt. Names are compared with
  // those given earlier in this job, not with files on disk, and a name stays taken even when its
  // track then fails.
  std::string target = ChangeFileExt(FileName, "." + language + ".vtt");
  for (int n = 2; std::find(subtitleTargets_.begin(), subtitleTargets_.end(), target) != subtitleTargets_.end(); ++n)
    target = ChangeFileExt(FileName, "." + language + "-" + std::to_string(n) + ".vtt");
  subtitleTargets_.push_back(target);
  return target;
}

// Each track goes to NAME.LANG.vtt beside the video, before the video comes; one that cannot be had is
// noted and takes nothing else with it.
void TDownloadThread::SaveSubtitles(const std::vector<SubtitleTrack>& tracks, const std::string& referer) {
  if (!WithSubtitles) return;
  for (const SubtitleTrack& track : tracks) {
    if (Terminated()) return;
    const std::string target = SubtitleTarget(track.language);
    const TransferResult result = QuietRequest(target, track.address, referer, kSubtitleLimit);
    if (result.complete && result.error == kErrNone && !result.tooLarge) {
      subtitles_.push_back(target);
      continue;
    }
    std::remove(target.c_str());
    // The note goes together with the file, or it would describe a partial download that no longer
    // exists.
    RemoveResumeNote(target);
    subtitlesMissed_.push_back(track.address);
  }
}

// Borrows the page file as scratch space and removes it either way, so no page may be waiting
// there unread. On failure text stays empty, while finalAddress is still set; the callers use it
// as the base for parsing a playlist.
bool TDownloadThread::FetchQuietText(const std::string& address, const std::string& referer, std::string& text,
                                     std::string& finalAddress) {
  text.clear();
  const std::string file = PageFileName();
  const TransferResult result = QuietRequest(file, address, referer, kSubtitleLimit);
  const bool whole = result.complete && result.error == kErrNone && !result.tooLarge;
  if (whole) {
    std::ifstream in(file, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::remove(file.c_str());
  finalAddress = result.finalAddress;
  return whole;
}

// The subtitle renditions of an HLS stream, each joined from its segments into NAME.LANG.vtt.
void TDownloadThread::SaveHlsSubtitles(const std::string& address, const std::string& referer) {
  if (!WithSubtitles) return;
  std::string text, base;
  // A playlist that cannot be read is the playlist downloader's to report.
  if (!FetchQuietText(address, referer, text, base)) return;
  const HlsPlaylist master = ParseHls(text, base);
  if (!master.valid) return;
  // The master playlist names the tracks, and each track's own playlist names its segments. whole
  // carries the verdict through these steps: once it is false no further segment is fetched,
  // nothing is written and the track is noted as missed.
  for (const SubtitleTrack& track : HlsSubtitleTracks(master)) {
    if (Terminated()) return;
    const std::string target = SubtitleTarget(track.language);
    std::vector<std::string> segments;
    bool whole = FetchQuietText(track.address, referer, text, base);
    if (whole) {
      const HlsPlaylist list = ParseHls(text, base);
      whole = list.valid && !list.segments.empty() && list.segments.size() <= 20000;
      std::size_t total = 0;
      for (std::size_t i = 0; whole && i < list.segments.size(); ++i) {
        std::string segment, at;
        // The limit holds for the sum: two segments of 10 MiB each pass alone, but the second
        // brings the total to 20 MiB, over the 16 allowed, and the track is dropped. The stop is
        // asked first, so that no further request begins after it.
        whole = !Terminated() && FetchQuietText(list.segments[i], referer, segment, at) &&
                (total += segment.size()) <= static_cast<std::size_t>(kSubtitleLimit);
        segments.push_back(std::move(segment));
      }
    }
    if (whole) {
      std::ofstream out(target, std::ios::binary | std::ios::trunc);
      const std::string joined = JoinVttSegments(segments);
      out.write(joined.data(), static_cast<std::streamsize>(joined.size()));
      out.close();
      // Closing flushes what is still buffered, so only now does the stream's state tell whether
      // all of it was written.
      whole = static_cast<bool>(out);
    }
    if (whole) {
      subtitles_.push_back(target);
    } else {
      std::remove(target.c_str());
      subtitlesMissed_.push_back(track.address);
    }
  }
}

PageAnswer TDownloadThread::FetchPageOrMedia(std::string& text, std::string& finalAddress) {
  text.clear();
  finalAddress = URL;
  const std::string page = PageFileName();
  RequestRules rules;
  rules.detectMedia = true;
  rules.addressType = VideoTypeFromAddress(URL);
  rules.pageLimit = kPageLimit;
  rules.referer = Referer;
  const TransferResult result = Request(page, URL, rules);
  finalAddress = result.finalAddress;
  // Playlist and media are settled before the tests for a page's errors, so a stream that failed
  // also returns Media. Its error has been raised by then, and there is no page to scan.
  if (result.answer == AnswerKind::Playlist) {
    DownloadPlaylistStream(finalAddress, Referer);
    return PageAnswer::Media;
  }
  if (result.answer == AnswerKind::Media) return PageAnswer::Media;
  if (result.tooLarge) return PageAnswer::TooLarge;
  if (!result.finished || result.error != kErrNone) return PageAnswer::NotOpened;
  if (!ReadPageFile(page, text)) return PageAnswer::Missing;
  TakePage(text, result.contentType);
  return PageAnswer::Read;
}

// The type comes from the address where possible: a playlist goes straight to its downloader, a
// known type fixes the extension before the request, and otherwise decideType leaves it to the
// answer. For a playlist, true says only that it was handled; its success shows in
// lastTransferComplete_.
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
  // The type and extension are set first because the subtitle names and the stream's own name are
  // built from FileName.
  SetVideoType(kVideoMP4);
  SetTargetExtension(".mp4");
  SaveHlsSubtitles(address, referer);
  // Both may be left over from the request that led here. A Parsing of 1 would keep a finished
  // stream from counting as Completed, and a stale lastTransferComplete_ would let a stopped one
  // pass for it.
  item.Parsing.store(0);
  lastTransferComplete_.store(false);

  // Without a header to read a name from, only the step that claims a free name takes effect.
  if (KeepExisting) FileName = NewStreamFile(FileName, {});
  PlaylistRequest request;
  request.address = AddressToSend(address, pageCharset_);
  request.target = FileName;
  request.referer = referer;
  request.session = &Session();
  request.connections = Connections;
  request.retries = Retries;
  if (RateLimit > 0 && (!limiter_ || limiter_->Rate() != RateLimit))
    limiter_ = std::make_unique<RateLimiter>(RateLimit);
  request.limiter = RateLimit > 0 ? limiter_.get() : nullptr;
  // The percentage follows the media time done against the whole duration, while the counts are bytes:
  // those received, of a whole that the share of the time done foretells (unknown until time is known).
  bool announced = false;
  std::int64_t written = 0;
  request.written = [&](std::int64_t bytes) { written = bytes; };
  request.progress = [&](std::int64_t doneMs, std::int64_t totalMs) {
    // With 5,000,000 bytes written after 30,000 of 120,000 ms, the whole is put at 20,000,000. The
    // product is formed as a double, since bytes times milliseconds could overflow 64 bits.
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

  std::string reason;
  const PlaylistOutcome outcome = DownloadPlaylist(request, &reason);
  // The name made for it goes again when nothing came to take it.
  if (outcome != PlaylistOutcome::Complete && FileName == claimed_ && GetFileSize(FileName) == 0)
    std::remove(FileName.c_str());
  // Errors are raised here but not thrown as JobAborted, unlike in Request, so OnFinish below
  // follows each outcome and the extractor gets control back.
  switch (outcome) {
    case PlaylistOutcome::Complete: {
      // The file as it is, its index written last, is the whole.
      const std::int64_t size = std::max<std::int64_t>(GetFileSize(FileName), 0);
      // The real size replaces the estimate in both counts, so that they end equal. OnLength is
      // still owed when the stream finished without a single progress report.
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
      // MakeOutcome reads this flag too, and turns the general transfer error into NeedsFfmpeg.
      neededFfmpeg_.store(true);  // before the error, whose handlers read it
      RaiseError(kErrTransferFailed);
      break;
    case PlaylistOutcome::Failed:
      if (firstError_ == kErrNone) errorDetail_ = reason;
      RaiseError(kErrTransferFailed);
      break;
    case PlaylistOutcome::Untrusted:
      if (firstError_ == kErrNone) errorDetail_ = reason;
      RaiseError(kErrUntrusted);
      break;
    case PlaylistOutcome::Busy:
      RaiseError(kErrFileBusy);
      break;
  }
  if (OnFinish) OnFinish(*this);
}

// Gives the folder and a reason, such as "/v: No space left on device". An error number passed in
// is used as it is; with 0 the cause is looked for afterwards in the folder, the file and the file
// system, and the first one found is reported. When none is found, the folder stands alone.
std::string WriteFailureReason(const std::string& path, int error) {
  std::error_code ec;
  // Made absolute so that a bare name such as clip.mp4 yields the working folder and not an empty
  // parent.
  const std::filesystem::path file = std::filesystem::absolute(path, ec);
  const std::string folder = file.parent_path().string();
  auto with = [&](int error) { return folder + ": " + std::strerror(error); };
  if (error != 0) return with(error);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return with(errno);
  if (!S_ISDIR(st.st_mode)) return with(ENOTDIR);
  // Making a file takes both write and search permission on its folder.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return with(errno);
  if (::stat(file.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return with(EISDIR);
    if (::access(file.c_str(), W_OK) != 0) return with(errno);
  }
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) == 0) {
    if (fs.f_flag & ST_RDONLY) return with(EROFS);
    // f_bavail counts the blocks open to ordinary users, so a disk with only its reserved space
    // left counts as full.
    if (fs.f_bavail == 0) return with(ENOSPC);
    // A file system can run out of inodes with blocks to spare, which is reported as no space too.
    // One that gives no inode total has 0 in f_files, and its 0 free then means nothing.
    if (fs.f_favail == 0 && fs.f_files > 0) return with(ENOSPC);
  }
  return folder;
}
