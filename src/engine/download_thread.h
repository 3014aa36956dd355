#pragma once
// A download job: one thread per running item. It runs the site's extractor, carries out the requests the
// extractor makes, and reports only through its events and the item's atomic fields.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "engine/download_item.h"
#include "engine/error_codes.h"
#include "engine/extractor_host.h"
#include "engine/job_outcome.h"
#include "engine/media_answer.h"
#include "engine/stop_signal.h"
#include "engine/transfer.h"
#include "engine/web_session.h"
#include "sites/catalogue.h"

class TDownloadThread final : public ExtractorHost, private TransferSink {
 public:
  // Each event runs on the job's thread; the job goes on only when the handler returns.
  using NotifyEvent = std::function<void(TDownloadThread& sender)>;
  using ProgressEvent = std::function<void(TDownloadThread& sender, const std::string& address, std::int64_t total,
                                           std::int64_t received)>;
  using ErrorEvent = std::function<void(TDownloadThread& sender, EngineError code)>;
  // Before the job waits to try a request again: the retry about to come (1 for the first) of `retries`.
  using RetryEvent = std::function<void(TDownloadThread& sender, int retry, int retries)>;

  explicit TDownloadThread(std::shared_ptr<TDownloadItem> item);
  // A job still running is told to terminate and waited for.
  ~TDownloadThread() override;
  TDownloadThread(const TDownloadThread&) = delete;
  TDownloadThread& operator=(const TDownloadThread&) = delete;

  std::string URL;
  std::string FileName;
  std::shared_ptr<TDownloadItem> Item;

  NotifyEvent OnLength;
  ProgressEvent OnProgress;
  NotifyEvent OnFinish;
  ErrorEvent OnError;
  RetryEvent OnRetry;
  // Once the job's body has ended, on its thread, with Outcome() ready: the last thing the job does.
  NotifyEvent OnEnded;
  // The stream's file got another name (the video's title, or a free name beside a file already there)
  // before it was made; FileName tells which.
  NotifyEvent OnNamed;

  // Beyond a single try, set before the job starts; each default keeps a request to one try from zero.
  // A stream continues a partial target that an earlier, interrupted transfer left (with its side file).
  bool ContinuePartial = false;
  // Further tries of a request that failed for a passing reason (no connection, a time-out, a busy server).
  int Retries = 0;
  // Bytes per second for this job's transfers; 0 for no limit.
  std::int64_t RateLimit = 0;
  // Connections one stream may use at once: byte ranges of a large file, or a playlist's segments; 1 for one.
  int Connections = 1;
  // Which of the videos a page names this job saves (0 for the first), and whether the page's subtitles are
  // saved beside it (NAME.LANG.vtt).
  std::size_t VideoIndex = 0;
  bool WithSubtitles = false;
  // The stream's file is named after the video: its page's title once the page is read, or the file name a
  // server gives a direct link. Off for a name the user gave.
  bool NameFromTitle = false;
  // A stream's file made anew never replaces a file already there: it takes the next free name
  // ("clip (2).mp4"). Off where the user chose to replace it.
  bool KeepExisting = false;
  // How the job presents itself: the browser's name (empty: a current browser's), the Referer of its first
  // page request, a Netscape cookie file whose cookies it starts with (only read), and a file of certificate
  // authorities trusted in place of those the environment names.
  std::string UserAgent;
  std::string Referer;
  std::string CookieFile;
  std::string CaCertificate;

  // Starts the job's thread; throws std::system_error when no thread can be had.
  void Start();
  // The terminate request: the running read loop ends before its next read.
  void Terminate();
  // The user's stop: a terminate request that also makes the job end as stopped, unless it failed first.
  void Stop();
  bool Terminated() const { return stop_.Raised(); }
  bool Finished() const { return finished_.load(); }
  void WaitFor();

  // Whether the last transfer ended because its data ended (not stopped, not broken, not failed).
  bool LastTransferComplete() const { return lastTransferComplete_.load(); }

  // The job's body, then its outcome; public so that a caller may run a job on its own thread.
  void Execute();
  // How the job ended; read once Finished() (or after Execute returned on the caller's thread).
  const JobOutcome& Outcome() const { return outcome_; }

  // Waits until the time has passed or the job is told to terminate; false in the second case.
  bool WaitUnlessTerminated(std::chrono::steady_clock::duration time) { return stop_.Wait(time); }

  // One HTTP GET of address into target. False only when the address cannot be opened, the server's final
  // answer is not one to save, or a page (".html" target) breaks off, which leaves no page file; true
  // otherwise, also when stopped, or when a stream breaks off.
  bool DownloadToFile(const std::string& target, const std::string& address);

  // How a request treats its answer.
  struct RequestRules {
    // A page request whose answer may be the video itself: a media answer is written to the job's
    // target instead (Parsing cleared), a playlist is left for the playlist downloader.
    bool detectMedia = false;
    // A stream request of unknown type: the answer's Content-Type or first bytes name it, and a playlist
    // answer is left for the playlist downloader.
    bool decideType = false;
    std::optional<int> addressType;  // the type the address's extension names, which comes first
    std::string referer;             // sent when not empty
    std::int64_t pageLimit = 0;      // a page answer longer than this is broken off and dropped
  };
  bool DownloadToFile(const std::string& target, const std::string& address, const RequestRules& rules);

  // The page file: FileName with the extension ".html".
  std::string PageFileName() const;
  // Reads a file as page text and deletes it. False when it does not exist.
  bool ReadPageFile(const std::string& path, std::string& text);

  // --- what extractors ask of the job ------------------------------------------------------------
  const std::string& PageAddress() const override { return URL; }
  void SetPageAddress(std::string address) override { URL = std::move(address); }
  // Fetches address into the page file and reads it back.
  Fetch FetchDocument(const std::string& address, std::string& text) override;
  bool RequestStream(const std::string& address) override { return DownloadToFile(FileName, address); }
  PageAnswer FetchPageOrMedia(std::string& text, std::string& finalAddress) override;
  bool RequestMedia(const std::string& address, const std::string& referer) override;
  Fetch FetchFrame(const std::string& address, const std::string& referer, std::string& text) override;
  void VideosFound(const std::vector<std::string>& videos) override { videos_ = videos; }
  std::size_t VideoWanted() const override { return VideoIndex; }
  void SaveSubtitles(const std::vector<SubtitleTrack>& tracks, const std::string& referer) override;
  bool SubtitlesWanted() const override { return WithSubtitles; }
  void RaiseError(EngineError code) override;
  bool StopRequested() const override { return Terminated(); }
  void SetVideoType(int type) override;
  void SetTargetExtension(std::string_view extension) override;

 private:
  void Run();
  // The extractor's part of Execute, ended early by JobAborted.
  void RunBody();
  // Carries out one request and raises the events its result calls for.
  TransferResult Request(const std::string& target, const std::string& address, const RequestRules& rules);
  // One GET beside the job: no events, no error raised, the item left alone.
  TransferResult QuietRequest(const std::string& target, const std::string& address, const std::string& referer,
                              std::int64_t limit);
  // A small text beside the job (a subtitle playlist or segment), read whole; false when it cannot be had.
  bool FetchQuietText(const std::string& address, const std::string& referer, std::string& text,
                      std::string& finalAddress);
  std::string SubtitleTarget(const std::string& language);
  void SaveHlsSubtitles(const std::string& address, const std::string& referer);
  // Downloads an HLS or DASH stream into the target, made an MP4.
  void DownloadPlaylistStream(const std::string& address, const std::string& referer);
  JobOutcome MakeOutcome() const;
  // The job's one session, made at its first request: every request of the job shares its cookies.
  const WebSession& Session();

  // What the transfer reports, applied to the item and raised as the job's events.
  void Begin(bool page) override;
  void Media(std::optional<int> type, const std::string& target, bool pageRequest) override;
  void Length(std::int64_t total, std::int64_t have) override;
  void Progress(std::int64_t received, bool announce) override;
  void Retrying(int retry, int retries) override;
  std::string NewStreamFile(const std::string& target, const std::string& disposition) override;
  // Takes what names the video: the title of the page just read (its answer's Content-Type for the charset).
  void TakePage(const std::string& text, const std::string& contentType);
  // The stream's file named base, in its folder, with its extension.
  void Rename(const std::string& base);

  StopSignal stop_;
  std::atomic<bool> stoppedByUser_{false};
  std::unique_ptr<class RateLimiter> limiter_;  // made at the first limited transfer, kept for the job
  std::string address_;                         // of the transfer under way, for the progress event
  std::unique_ptr<WebSession> session_;
  std::atomic<bool> finished_{false};
  std::atomic<bool> lastTransferComplete_{false};
  std::atomic<bool> neededFfmpeg_{false};
  // Job thread only, until the outcome is made.
  EngineError firstError_ = kErrNone;
  std::string writeReason_;
  std::string errorDetail_;  // of the first code, when a request raised it
  std::int64_t streamReceived_ = 0;
  std::int64_t streamTotal_ = 0;
  std::vector<std::string> videos_;
  std::vector<std::string> subtitles_, subtitlesMissed_, subtitleTargets_;
  std::string pageCharset_ = "utf-8";  // of the last page read: addresses found on it are read in it
  bool named_ = false;                 // the title (or a server's file name) has named the stream
  bool directLink_ = false;            // the page request was answered with the video itself
  std::string asked_;                  // the stream file asked for when it was first made ...
  std::string claimed_;                // ... and the free name made for it (the same when it was free)
  JobOutcome outcome_;
  std::thread thread_;
};

// Size in bytes of the file at path; -1 when there is none.
std::int64_t GetFileSize(const std::string& path);

// Why the file at path could not be written: its folder, and the reason, the failed write's own (errno) or
// as far as the system can still tell ("/home/a/Videos: No space left on device").
std::string WriteFailureReason(const std::string& path, int error = 0);

// Thrown inside a job to end it at once without a further event (a file that cannot be written or read, or
// a stop request while the job waits to try again).
struct JobAborted {};
