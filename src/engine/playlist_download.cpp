// DownloadPlaylist: read the playlist with libcurl; fetch an HLS stream's pieces (a live one's as they come)
// and a listed DASH stream's with libcurl too and let ffmpeg join them, read through pipes as they come or
// from local files once all are here, or let ffmpeg fetch another DASH manifest over plain http; either way
// into an MP4.
#include "engine/playlist_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "engine/aes_cbc.h"
#include "engine/child_process.h"
#include "engine/live_follow.h"
#include "engine/piece_pipe.h"
#include "engine/playlist_parse.h"
#include "engine/segment_fetch.h"
#include "engine/web_address.h"
#include "engine/web_request.h"
#include "engine/web_session.h"

namespace {

constexpr std::size_t kMaxPlaylistBytes = 16 * 1024 * 1024;
constexpr long kMaxRedirects = 10;
constexpr int kMaxNesting = 3;  // masters naming masters
constexpr auto kPollInterval = std::chrono::milliseconds(100);
constexpr auto kQuitGrace = std::chrono::seconds(2);
// What ffmpeg may open on behalf of a manifest it fetches itself: plain http, nothing local and nothing
// whose certificate it would leave unchecked.
constexpr const char* kPlainProtocols = "http,tcp";
// What ffmpeg may open when it joins pieces fetched already: the local copies and their decryption.
constexpr const char* kLocalProtocols = "file,crypto";

struct CurlDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Header values come from pages; a line break in them would start another header.
std::string OneLine(std::string value) {
  for (char& c : value)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  return value;
}

enum class FetchResult { Ok, Failed, Stopped, Untrusted };

struct Fetched {
  std::string body;
  std::string finalAddress;
};

struct FetchState {
  std::string* body;
  const PlaylistRequest* request;
  bool tooLarge = false;
  bool stopped = false;
  char errorText[CURL_ERROR_SIZE] = {};
};

// reason receives libcurl's words for a certificate that could not be verified.
FetchResult FetchText(const PlaylistRequest& request, const std::string& address, Fetched& out, std::string& reason) {
  InitCurlOnce();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return FetchResult::Failed;
  out = Fetched();
  FetchState state{&out.body, &request};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, address.c_str());
  LimitToWeb(h, kMaxRedirects);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 60L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxPlaylistBytes));
  ApplySession(h, request.session);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, state.errorText);
  if (!request.referer.empty()) curl_easy_setopt(h, CURLOPT_REFERER, OneLine(request.referer).c_str());
  curl_easy_setopt(
      h, CURLOPT_WRITEFUNCTION, +[](char* data, std::size_t size, std::size_t count, void* user) -> std::size_t {
        auto& s = *static_cast<FetchState*>(user);
        std::size_t bytes = size * count;
        if (s.body->size() + bytes > kMaxPlaylistBytes) {
          s.tooLarge = true;
          return 0;
        }
        s.body->append(data, bytes);
        return bytes;
      });
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(
      h, CURLOPT_XFERINFOFUNCTION, +[](void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
        auto& s = *static_cast<FetchState*>(user);
        if (s.request->stopRequested && s.request->stopRequested()) s.stopped = true;
        return s.stopped ? 1 : 0;
      });
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &state);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  CURLcode code = curl_easy_perform(h);
  if (state.stopped) return FetchResult::Stopped;
  if (IsCertificateFailure(code)) {
    reason = *state.errorText ? state.errorText : curl_easy_strerror(code);
    return FetchResult::Untrusted;
  }
  if (code != CURLE_OK) return FetchResult::Failed;
  char* effective = nullptr;
  curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
  out.finalAddress = effective ? effective : address;
  return FetchResult::Ok;
}

std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::string_view rest(path);
  while (true) {
    std::size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (!dir.empty()) {
      std::string candidate = dir + "/" + program;
      struct stat info {};
      if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return {};
}

// What ffmpeg is to read: one or two inputs and the streams to keep.
struct Plan {
  std::vector<std::string> inputs;
  std::vector<std::string> hlsBodies;  // beside inputs: an HLS media playlist's text, empty for DASH
  std::vector<std::string> maps;       // -map values; empty leaves the choice to ffmpeg
  double durationSeconds = 0;
  bool live = false;  // an HLS media playlist without its end, or a dynamic DASH manifest
  // A DASH manifest whose chosen Representations' pieces are all listed: for each, its init section (or
  // empty) and its segments, which joined byte by byte make one file.
  struct Pieces {
    std::string init;
    std::vector<std::string> segments;
    std::vector<double> seconds;
  };
  std::vector<Pieces> dashPieces;
};

enum class PlanResult { Ok, Failed, Stopped, Protected, Untrusted };

PlanResult FromFetch(FetchResult r) {
  return r == FetchResult::Stopped     ? PlanResult::Stopped
         : r == FetchResult::Untrusted ? PlanResult::Untrusted
                                       : PlanResult::Failed;
}

// A media playlist is usable when it has segments, none of them a playlist already read (a loop)
// and none outside the web.
bool UsableMedia(const HlsPlaylist& media, const std::set<std::string>& seen) {
  if (media.segments.empty() || !media.unresolved.empty()) return false;
  for (const std::string& segment : media.segments)
    if (seen.count(segment)) return false;
  return true;
}

PlanResult PlanHls(const PlaylistRequest& request, Fetched fetched, std::set<std::string>& seen, Plan& plan,
                   std::string& reason) {
  for (int level = 0;; ++level) {
    HlsPlaylist playlist = ParseHls(fetched.body, fetched.finalAddress);
    if (!playlist.valid) return PlanResult::Failed;
    if (HlsIsProtected(playlist)) return PlanResult::Protected;
    if (playlist.variants.empty()) {
      if (!UsableMedia(playlist, seen)) return PlanResult::Failed;
      plan.inputs.push_back(fetched.finalAddress);
      plan.hlsBodies.push_back(fetched.body);
      plan.durationSeconds = playlist.durationSeconds;
      plan.live = plan.live || !playlist.ended;
      return PlanResult::Ok;
    }
    if (level >= kMaxNesting) return PlanResult::Failed;
    const HlsVariant& variant = playlist.variants[static_cast<std::size_t>(BestVariant(playlist.variants))];
    if (seen.count(variant.uri)) return PlanResult::Failed;
    int audio = AudioRenditionFor(playlist, variant);
    if (audio >= 0) {
      const std::string& audioUri = playlist.renditions[static_cast<std::size_t>(audio)].uri;
      if (seen.count(audioUri)) return PlanResult::Failed;
      Fetched audioText;
      if (FetchResult r = FetchText(request, audioUri, audioText, reason); r != FetchResult::Ok) return FromFetch(r);
      HlsPlaylist audioMedia = ParseHls(audioText.body, audioText.finalAddress);
      if (!audioMedia.valid) return PlanResult::Failed;
      if (HlsIsProtected(audioMedia)) return PlanResult::Protected;
      seen.insert(audioUri);
      seen.insert(audioText.finalAddress);
      if (!audioMedia.variants.empty() || !UsableMedia(audioMedia, seen)) return PlanResult::Failed;
      plan.inputs.push_back(audioText.finalAddress);
      plan.hlsBodies.push_back(audioText.body);
      plan.live = !audioMedia.ended;
    }
    std::string next = variant.uri;
    seen.insert(next);
    if (FetchResult r = FetchText(request, next, fetched, reason); r != FetchResult::Ok) return FromFetch(r);
    if (seen.count(fetched.finalAddress) && fetched.finalAddress != next) return PlanResult::Failed;
    seen.insert(fetched.finalAddress);
    if (audio >= 0) {
      // Video from the variant, audio from its rendition, which was read first.
      HlsPlaylist media = ParseHls(fetched.body, fetched.finalAddress);
      if (!media.valid) return PlanResult::Failed;
      if (HlsIsProtected(media)) return PlanResult::Protected;
      if (!media.variants.empty() || !UsableMedia(media, seen)) return PlanResult::Failed;
      plan.inputs.insert(plan.inputs.begin(), fetched.finalAddress);
      plan.hlsBodies.insert(plan.hlsBodies.begin(), fetched.body);
      plan.maps = {"0:v:0?", "1:a:0?"};
      plan.durationSeconds = media.durationSeconds;
      plan.live = plan.live || !media.ended;
      return PlanResult::Ok;
    }
  }
}

// Representation ids go into a stream specifier; only plain ones can be named there.
bool PlainId(const std::string& id) {
  if (id.empty()) return false;
  for (char c : id)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
  return true;
}

PlanResult PlanDash(const Fetched& fetched, Plan& plan) {
  DashManifest manifest = ParseDash(fetched.body, fetched.finalAddress);
  if (!manifest.valid) return PlanResult::Failed;
  if (manifest.isProtected) return PlanResult::Protected;
  if (manifest.representations.empty()) return PlanResult::Failed;
  plan.inputs.push_back(fetched.finalAddress);
  plan.hlsBodies.emplace_back();
  plan.durationSeconds = manifest.durationSeconds;
  plan.live = manifest.dynamic;
  int video = BestDashVideo(manifest), audio = BestDashAudio(manifest);
  // Each chosen Representation as a file of its own, when the manifest lists all their pieces.
  std::vector<Plan::Pieces> pieces;
  for (int chosen : {video, audio}) {
    if (chosen < 0) continue;
    const DashRepresentation& r = manifest.representations[static_cast<std::size_t>(chosen)];
    if (!r.listed) {
      pieces.clear();
      break;
    }
    pieces.push_back({r.initAddress, r.segmentAddresses, r.segmentSeconds});
  }
  plan.dashPieces = std::move(pieces);
  std::vector<std::string> maps;
  for (int chosen : {video, audio}) {
    if (chosen < 0) continue;
    const std::string& id = manifest.representations[static_cast<std::size_t>(chosen)].id;
    auto named = std::count_if(manifest.representations.begin(), manifest.representations.end(),
                               [&](const DashRepresentation& r) { return r.id == id; });
    if (!PlainId(id) || named != 1) return PlanResult::Ok;  // not nameable: ffmpeg's own choice
    maps.push_back("0:m:id:" + id);
  }
  plan.maps = std::move(maps);
  return PlanResult::Ok;
}

// ffmpeg's inputs as its command line names them, each without its password. ffmpeg's DASH reader hands its
// nested requests the browser's name and the headers but not the TLS options: over https the pieces would
// go unchecked, so only a plain http manifest is handed over.
bool PrepareInputs(const Plan& plan, std::vector<std::string>& inputs, std::string& reason) {
  for (const std::string& input : plan.inputs) {
    std::string scheme = input.substr(0, input.find(':'));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != "http") {
      reason = plan.live ? "a live DASH stream over HTTPS is not supported"
                         : "a DASH stream of this form over HTTPS is not supported";
      return false;
    }
    inputs.push_back(HasCredentials(input) ? RefererOf(input) : input);
  }
  return true;
}

std::vector<std::string> FfmpegArguments(const std::string& ffmpeg, const PlaylistRequest& request, const Plan& plan,
                                         const std::vector<std::string>& inputs, const std::string& part) {
  std::vector<std::string> args = {ffmpeg,      "-hide_banner", "-nostats",      "-loglevel", "warning",
                                   "-progress", "pipe:1",       "-stats_period", "0.25"};
  // The page's address as browsers send it: no password, whoever passed it in.
  const std::string referer = HasCredentials(request.referer) ? RefererOf(request.referer) : request.referer;
  for (const std::string& input : inputs) {
    // Plain http only, nested requests and redirects included: nothing reaches a server unchecked.
    args.insert(args.end(), {"-protocol_whitelist", kPlainProtocols, "-rw_timeout", "60000000", "-user_agent",
                             request.session->UserAgent()});
    if (!referer.empty()) args.insert(args.end(), {"-headers", "Referer: " + OneLine(referer) + "\r\n"});
    args.insert(args.end(), {"-i", input});
  }
  for (const std::string& map : plan.maps) args.insert(args.end(), {"-map", map});
  // The MP4 muxer puts aac_adtstoasc in by itself for ADTS audio, and only there.
  args.insert(args.end(), {"-sn", "-dn", "-c", "copy", "-f", "mp4", "-y", part});
  return args;
}

// Lines of ffmpeg's warnings that say a segment was skipped; ffmpeg itself would go on and succeed.
bool SaysSegmentMissing(const std::string& log) {
  for (const char* sign : {"Failed to open segment", "Failed to open fragment", "Error when loading first segment",
                           "Failed to reload playlist"})
    if (log.find(sign) != std::string::npos) return true;
  return false;
}

// Runs ffmpeg to its end. reportProgress: its media time and bytes written are the download's progress.
// passed: descriptors of ours that ffmpeg gets under the given numbers; they are closed here once it has them.
PlaylistOutcome RunFfmpeg(const std::string& ffmpeg, std::vector<std::string> arguments, const std::string& folder,
                          const PlaylistRequest& request, const Plan& plan, bool reportProgress,
                          const std::vector<std::pair<int, int>>& passed = {}) {
  ChildProcess process;
  ChildProcess::Options options;
  options.program = ffmpeg;
  options.arguments = std::move(arguments);
  options.workingDir = folder;
  options.passed = passed;
  // A socket for ffmpeg's standard input: "q" can be sent to it after ffmpeg is gone.
  options.input = ChildProcess::Input::Socket;
  options.output = ChildProcess::Output::Pipe;  // -progress
  options.error = ChildProcess::Output::Pipe;   // warnings
  const ChildProcess::StartResult started = process.Start(options);
  for (const auto& [ours, theirs] : passed) ::close(ours);
  switch (started) {
    case ChildProcess::StartResult::Running:
      break;
    case ChildProcess::StartResult::NoDescriptors:
      return PlaylistOutcome::Failed;
    case ChildProcess::StartResult::NotStarted:
      return PlaylistOutcome::NoFfmpeg;
  }

  const std::int64_t totalMs = static_cast<std::int64_t>(plan.durationSeconds * 1000.0 + 0.5);
  std::int64_t lastDoneMs = -1;
  std::string progressLine, log;
  bool stopping = false;
  auto onProgressLine = [&](const std::string& line) {
    if (!reportProgress) return;
    if (line.rfind("total_size=", 0) == 0) {
      long long bytes = std::atoll(line.c_str() + 11);
      if (bytes >= 0 && request.written && !stopping) request.written(bytes);
      return;
    }
    if (line.rfind("out_time_us=", 0) != 0) return;
    long long us = std::atoll(line.c_str() + 12);
    if (us < 0) return;
    std::int64_t doneMs = us / 1000;
    if (totalMs > 0 && doneMs > totalMs) doneMs = totalMs;
    if (doneMs != lastDoneMs && request.progress && !stopping) request.progress(doneMs, totalMs);
    lastDoneMs = doneMs;
  };

  ChildProcess::Watch watch;
  watch.output = [&](std::string_view bytes) {
    for (char c : bytes) {
      if (c == '\n') {
        onProgressLine(progressLine);
        progressLine.clear();
      } else if (progressLine.size() < 256) {
        progressLine += c;
      }
    }
  };
  watch.error = [&](std::string_view bytes) {
    if (SaysSegmentMissing(log)) return;
    // Only the signs matter; keep the tail in case one spans two reads.
    log.append(bytes);
    if (log.size() > 64 * 1024 && !SaysSegmentMissing(log)) log.erase(0, log.size() - 256);
  };
  watch.stopRequested = [&] {
    stopping = request.stopRequested && request.stopRequested();
    return stopping;
  };
  watch.quitInput = "q";
  watch.quitGrace = kQuitGrace;
  watch.pollInterval = kPollInterval;
  const ChildProcess::Exit ended = process.RunToEnd(watch);

  if (!ended.collected) return PlaylistOutcome::Failed;
  if (ended.stopped) return PlaylistOutcome::Stopped;
  if (!ended.Succeeded() || SaysSegmentMissing(log)) return PlaylistOutcome::Failed;
  if (reportProgress && request.progress && totalMs > 0 && lastDoneMs < totalMs) request.progress(totalMs, totalMs);
  return PlaylistOutcome::Complete;
}

// ffmpeg fetches a DASH manifest that is not listed here (a live one, or one of another form) itself.
PlaylistOutcome FetchByFfmpeg(const std::string& ffmpeg, const PlaylistRequest& request, const Plan& plan,
                              const std::string& part, std::string& reason) {
  std::vector<std::string> inputs;

  if (!PrepareInputs(plan, inputs, reason)) return PlaylistOutcome::Failed;
  return RunFfmpeg(ffmpeg, FfmpegArguments(ffmpeg, request, plan, inputs, part), {}, request, plan, true);
}

// A folder of our own beside the target for the pieces of one download, removed with them at the end.
class PieceFolder {
 public:
  ~PieceFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  bool Make(const std::string& target) {
    const std::filesystem::path file(target);
    std::string pattern = (file.parent_path() / ("." + file.filename().string() + ".pieces-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) return false;  // 0700, made anew
    path_ = pattern;
    return true;
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Fetches the pieces; Complete when every one is here. The share of the media time received stands for the
// share of the whole; the bytes are those received.
PlaylistOutcome FetchPieces(const PlaylistRequest& request, const Plan& plan, SegmentFetch& fetch,
                            std::string& reason) {
  double allSeconds = 0;
  for (const SegmentFile& file : fetch.files) allSeconds += file.seconds;
  const std::int64_t totalMs = static_cast<std::int64_t>(plan.durationSeconds * 1000.0 + 0.5);
  const std::size_t count = fetch.files.size();
  fetch.connections = request.connections;
  fetch.retries = request.retries;
  fetch.session = request.session;
  fetch.referer = HasCredentials(request.referer) ? RefererOf(request.referer) : OneLine(request.referer);
  fetch.stopRequested = request.stopRequested;
  fetch.limiter = request.limiter;
  fetch.progress = [&](std::size_t done, double seconds, std::int64_t bytes) {
    if (request.written) request.written(bytes);
    const double share = allSeconds > 0 ? seconds / allSeconds : static_cast<double>(done) / count;
    if (request.progress) request.progress(static_cast<std::int64_t>(share * totalMs + 0.5), totalMs);
  };
  const SegmentResult fetched = FetchSegments(fetch);
  switch (fetched.end) {
    case SegmentEnd::Complete:
      return PlaylistOutcome::Complete;
    case SegmentEnd::Stopped:
      return PlaylistOutcome::Stopped;
    case SegmentEnd::Untrusted:
      reason = fetched.reason;
      return PlaylistOutcome::Untrusted;
    case SegmentEnd::Failed:
      break;
  }
  reason = fetched.reason;
  return PlaylistOutcome::Failed;
}

std::vector<std::string> JoinArguments(const std::string& ffmpeg) {
  return {ffmpeg, "-hide_banner", "-nostats", "-loglevel", "warning", "-progress", "pipe:1", "-stats_period", "0.25"};
}

// ffmpeg puts the local inputs into the MP4; then the size and the progress say it is whole.
PlaylistOutcome Join(const std::string& ffmpeg, std::vector<std::string> arguments, const PieceFolder& folder,
                     const PlaylistRequest& request, const Plan& plan, const std::string& part) {
  std::error_code error;
  const std::string output = std::filesystem::absolute(part, error).string();
  if (error) return PlaylistOutcome::Failed;
  arguments.insert(arguments.end(), {"-sn", "-dn", "-c", "copy", "-f", "mp4", "-y", output});
  const PlaylistOutcome joined = RunFfmpeg(ffmpeg, std::move(arguments), folder.Path(), request, plan, false);
  if (joined != PlaylistOutcome::Complete) return joined;
  // The MP4 as written is the size at the end.
  if (struct stat info{}; request.written && ::stat(output.c_str(), &info) == 0) request.written(info.st_size);
  const std::int64_t totalMs = static_cast<std::int64_t>(plan.durationSeconds * 1000.0 + 0.5);
  if (request.progress) request.progress(totalMs, totalMs);
  return joined;
}

// Fetches every piece of a whole HLS stream into a folder of its own, then lets ffmpeg join the local copies.
PlaylistOutcome FetchThenJoinHls(const std::string& ffmpeg, const PlaylistRequest& request, const Plan& plan,
                                 const std::string& part, std::string& reason) {
  PieceFolder folder;
  if (!folder.Make(request.target)) return PlaylistOutcome::Failed;
  SegmentFetch fetch;
  std::map<std::string, std::size_t> pieces;  // address -> its file, so that byte ranges of one file share it
  std::vector<std::string> arguments = JoinArguments(ffmpeg);
  for (std::size_t i = 0; i < plan.inputs.size(); ++i) {
    const std::string local = RewriteHls(plan.hlsBodies[i], plan.inputs[i], [&](const HlsReference& r) {
      auto [at, fresh] = pieces.emplace(r.address, fetch.files.size());
      if (fresh)
        fetch.files.push_back({r.address, folder.Path() + "/" + PieceName(r.use, fetch.files.size(), r.address), 0});
      fetch.files[at->second].seconds += r.seconds;
      return std::filesystem::path(fetch.files[at->second].path).filename().string();
    });
    if (local.empty()) return PlaylistOutcome::Failed;
    const std::string name = "media" + std::to_string(i) + ".m3u8";
    FILE* out = std::fopen((folder.Path() + "/" + name).c_str(), "wbx");
    if (!out) return PlaylistOutcome::Failed;
    const bool written = std::fwrite(local.data(), 1, local.size(), out) == local.size();
    if (std::fclose(out) != 0 || !written) return PlaylistOutcome::Failed;
    // Our own pieces under names of our own: any extension is let through, and nothing but them is opened.
    arguments.insert(arguments.end(), {"-protocol_whitelist", kLocalProtocols, "-allowed_extensions", "ALL", "-f",
                                       "hls", "-i", "file:" + name});
  }
  for (const std::string& map : plan.maps) arguments.insert(arguments.end(), {"-map", map});
  if (const PlaylistOutcome got = FetchPieces(request, plan, fetch, reason); got != PlaylistOutcome::Complete)
    return got;
  return Join(ffmpeg, std::move(arguments), folder, request, plan, part);
}

// Appends the file at `from` to `out` and removes it.
bool AppendAndRemove(const std::string& from, std::ofstream& out) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  if (in.peek() != std::ifstream::traits_type::eof()) out << in.rdbuf();
  in.close();
  ::unlink(from.c_str());
  return static_cast<bool>(out);
}

// Fetches every piece of the chosen DASH Representations, joins each one's pieces into a file of its own
// (an init section and its fragments make one fragmented MP4), and lets ffmpeg put the files into one MP4.
PlaylistOutcome FetchThenJoinDash(const std::string& ffmpeg, const PlaylistRequest& request, const Plan& plan,
                                  const std::string& part, std::string& reason) {
  PieceFolder folder;
  if (!folder.Make(request.target)) return PlaylistOutcome::Failed;
  SegmentFetch fetch;
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // each Representation's files: first, end
  for (const Plan::Pieces& pieces : plan.dashPieces) {
    const std::size_t first = fetch.files.size();
    auto add = [&](const std::string& address, double seconds) {
      fetch.files.push_back(
          {address, folder.Path() + "/" + PieceName(HlsReference::Use::Segment, fetch.files.size(), address), seconds});
    };
    if (!pieces.init.empty()) add(pieces.init, 0);
    for (std::size_t i = 0; i < pieces.segments.size(); ++i) add(pieces.segments[i], pieces.seconds[i]);
    spans.emplace_back(first, fetch.files.size());
  }
  if (const PlaylistOutcome got = FetchPieces(request, plan, fetch, reason); got != PlaylistOutcome::Complete)
    return got;
  std::vector<std::string> arguments = JoinArguments(ffmpeg);
  for (std::size_t k = 0; k < spans.size(); ++k) {
    const std::string name = "representation" + std::to_string(k);
    std::ofstream out(folder.Path() + "/" + name, std::ios::binary | std::ios::trunc);
    for (std::size_t i = spans[k].first; i < spans[k].second; ++i)
      if (!AppendAndRemove(fetch.files[i].path, out)) return PlaylistOutcome::Failed;
    out.close();
    if (!out) return PlaylistOutcome::Failed;
    arguments.insert(arguments.end(), {"-protocol_whitelist", "file", "-i", "file:" + name});
  }
  // The video first, then the sound, as the plan chose them.
  if (spans.size() == 2) arguments.insert(arguments.end(), {"-map", "0:v:0?", "-map", "1:a:0?"});
  return Join(ffmpeg, std::move(arguments), folder, request, plan, part);
}

// Follows a live HLS stream to its end, fetching every new piece here, then lets ffmpeg join the local copies.
// A stop leaves nothing behind, as for any other stream.
PlaylistOutcome FollowAndJoinHls(const std::string& ffmpeg, const PlaylistRequest& request, const Plan& plan,
                                 const std::string& part, std::string& reason) {
  PieceFolder folder;
  if (!folder.Make(request.target)) return PlaylistOutcome::Failed;
  LiveFollow follow;
  for (std::size_t i = 0; i < plan.inputs.size(); ++i) follow.inputs.push_back({plan.inputs[i], plan.hlsBodies[i]});
  follow.folder = folder.Path();
  follow.reload = [&request](const std::string& address, std::string& body, std::string& finalAddress,
                             std::string& why) {
    Fetched fetched;
    switch (FetchText(request, address, fetched, why)) {
      case FetchResult::Ok:
        break;
      case FetchResult::Stopped:
        return LiveEnd::Stopped;
      case FetchResult::Untrusted:
        return LiveEnd::Untrusted;
      case FetchResult::Failed:
        return LiveEnd::Failed;
    }
    body = std::move(fetched.body);
    finalAddress = std::move(fetched.finalAddress);
    return LiveEnd::Complete;
  };
  follow.connections = request.connections;
  follow.retries = request.retries;
  follow.session = request.session;
  follow.referer = HasCredentials(request.referer) ? RefererOf(request.referer) : OneLine(request.referer);
  follow.limiter = request.limiter;
  follow.stopRequested = request.stopRequested;
  // The length of a live stream is known only at its end.
  follow.progress = [&request](std::int64_t doneMs, std::int64_t bytes) {
    if (request.written) request.written(bytes);
    if (request.progress) request.progress(doneMs, 0);
  };
  LiveResult followed = FollowLiveHls(follow);
  reason = followed.reason;
  switch (followed.end) {
    case LiveEnd::Complete:
      break;
    case LiveEnd::Stopped:
      return PlaylistOutcome::Stopped;
    case LiveEnd::Failed:
      return PlaylistOutcome::Failed;
    case LiveEnd::Untrusted:
      return PlaylistOutcome::Untrusted;
    case LiveEnd::Protected:
      return PlaylistOutcome::Protected;
  }
  std::vector<std::string> arguments = JoinArguments(ffmpeg);
  for (const std::string& name : followed.playlists)
    arguments.insert(arguments.end(), {"-protocol_whitelist", kLocalProtocols, "-allowed_extensions", "ALL", "-f",
                                       "hls", "-i", "file:" + name});
  for (const std::string& map : plan.maps) arguments.insert(arguments.end(), {"-map", map});
  Plan recorded = plan;
  recorded.durationSeconds = followed.seconds;
  return Join(ffmpeg, std::move(arguments), folder, request, recorded, part);
}

// The memory that pieces waiting for their turn may hold between them; more waits in their files.
constexpr std::int64_t kPieceMemory = 64 * 1024 * 1024;

// The pieces of every stream in the order they are fetched: by the media time where each starts, so that
// ffmpeg, which reads its inputs side by side, soon finds the next piece of each. A key is fetched once,
// before the first piece it opens.
void LayOutPieces(const std::vector<std::vector<HlsPiece>>& streams, const std::string& folder, SegmentFetch& fetch,
                  std::vector<std::vector<PipedPiece>>& piped) {
  auto add = [&](HlsReference::Use use, const std::string& address, double seconds) {
    const std::size_t index = fetch.files.size();
    fetch.files.push_back({address, folder + "/" + PieceName(use, index, address), seconds});
    return index;
  };
  std::map<std::string, std::size_t> keys;
  std::vector<std::size_t> next(streams.size(), 0);
  std::vector<double> start(streams.size(), 0);
  piped.assign(streams.size(), {});
  while (true) {
    std::size_t chosen = streams.size();
    for (std::size_t k = 0; k < streams.size(); ++k)
      if (next[k] < streams[k].size() && (chosen == streams.size() || start[k] < start[chosen])) chosen = k;
    if (chosen == streams.size()) break;
    const HlsPiece& piece = streams[chosen][next[chosen]++];
    PipedPiece out;
    if (!piece.keyAddress.empty()) {
      auto [at, fresh] = keys.emplace(piece.keyAddress, 0);
      if (fresh) at->second = add(HlsReference::Use::Key, piece.keyAddress, 0);
      out.key = at->second;
      out.iv = piece.iv;
    }
    const auto use = piece.use == HlsPiece::Use::Init ? HlsReference::Use::Init : HlsReference::Use::Segment;
    out.file = add(use, piece.address, piece.seconds);
    piped[chosen].push_back(out);
    start[chosen] += piece.seconds;
  }
}

// Fetches the streams' pieces while ffmpeg, started at once, reads each stream from a pipe of its own as its
// pieces come in order. nullopt when a stream turned out to be none that ffmpeg can read that way; nothing
// is kept then.
std::optional<PlaylistOutcome> FetchIntoFfmpeg(const std::string& ffmpeg, const PlaylistRequest& request,
                                               const Plan& plan, const std::string& part, std::string& reason,
                                               const std::vector<std::vector<HlsPiece>>& streams,
                                               const std::vector<std::string>& maps) {
  std::error_code error;
  const std::string output = std::filesystem::absolute(part, error).string();
  if (error) return PlaylistOutcome::Failed;
  PieceFolder folder;
  if (!folder.Make(request.target)) return PlaylistOutcome::Failed;
  SegmentFetch fetch;
  std::vector<std::vector<PipedPiece>> piped;
  LayOutPieces(streams, folder.Path(), fetch, piped);
  std::vector<std::string> paths;
  for (const SegmentFile& file : fetch.files) paths.push_back(file.path);
  PieceMemory memory(kPieceMemory);
  // A stream with an init section is fragmented MP4, one without is MPEG-TS: named, so that ffmpeg need not
  // guess.
  std::vector<PiecePipe::Format> formats;
  for (const auto& stream : streams)
    formats.push_back(!stream.empty() && stream.front().use == HlsPiece::Use::Init ? PiecePipe::Format::Mp4
                                                                                   : PiecePipe::Format::MpegTs);
  PiecePipe pipe(std::move(piped), std::move(paths), memory, formats);
  std::vector<int> theirs;
  if (!pipe.Open(theirs)) return PlaylistOutcome::Failed;

  // Only the pipes are open to it: nothing on the web, no file.
  std::vector<std::string> arguments = JoinArguments(ffmpeg);
  std::vector<std::pair<int, int>> passed;
  for (std::size_t k = 0; k < theirs.size(); ++k) {
    const int number = 3 + static_cast<int>(k);
    passed.emplace_back(theirs[k], number);
    arguments.insert(arguments.end(),
                     {"-protocol_whitelist", "pipe", "-f", formats[k] == PiecePipe::Format::Mp4 ? "mp4" : "mpegts",
                      "-i", "pipe:" + std::to_string(number)});
  }
  for (const std::string& map : maps) arguments.insert(arguments.end(), {"-map", map});
  arguments.insert(arguments.end(), {"-sn", "-dn", "-c", "copy", "-f", "mp4", "-y", output});

  // ffmpeg runs on a thread of its own and reports nothing: the fetch's progress is the download's.
  std::atomic<bool> abandoned{false}, ffmpegEnded{false};
  PlaylistRequest quiet;
  quiet.stopRequested = [&abandoned] { return abandoned.load(); };
  PlaylistOutcome joined = PlaylistOutcome::Failed;
  std::thread runner([&] {
    joined = RunFfmpeg(ffmpeg, std::move(arguments), folder.Path(), quiet, plan, false, passed);
    ffmpegEnded = true;
  });
  pipe.Start();

  // The fetch ends early when writing did, or when ffmpeg ended before it had every piece.
  PlaylistRequest feeding = request;
  feeding.stopRequested = [&] {
    return (request.stopRequested && request.stopRequested()) || pipe.EndedEarly() || ffmpegEnded.load();
  };
  fetch.memory = &memory;
  fetch.arrived = [&pipe](std::size_t index, HeldPiece piece) { return pipe.Arrived(index, std::move(piece)); };
  const PlaylistOutcome got = FetchPieces(feeding, plan, fetch, reason);
  if (got != PlaylistOutcome::Complete) pipe.Abort();
  const PiecePipe::End written = pipe.Finish();
  if (got != PlaylistOutcome::Complete || written != PiecePipe::End::Written) abandoned = true;
  runner.join();

  const bool stopped = request.stopRequested && request.stopRequested();
  if (written == PiecePipe::End::NotFit && !stopped) {
    reason.clear();
    return std::nullopt;
  }
  if (got == PlaylistOutcome::Stopped) return stopped ? PlaylistOutcome::Stopped : PlaylistOutcome::Failed;
  if (got != PlaylistOutcome::Complete) return got;
  if (written != PiecePipe::End::Written || joined != PlaylistOutcome::Complete) return PlaylistOutcome::Failed;
  // The MP4 as written is the size at the end.
  if (struct stat info{}; request.written && ::stat(output.c_str(), &info) == 0) request.written(info.st_size);
  const std::int64_t totalMs = static_cast<std::int64_t>(plan.durationSeconds * 1000.0 + 0.5);
  if (request.progress) request.progress(totalMs, totalMs);
  return PlaylistOutcome::Complete;
}

// A whole HLS stream: through pipes when its segments simply follow one another (and its keys, if any, can
// be used here), else fetched into a folder and joined from there.
PlaylistOutcome FetchAndJoinHls(const std::string& ffmpeg, const PlaylistRequest& request, const Plan& plan,
                                const std::string& part, std::string& reason) {
  std::vector<std::vector<HlsPiece>> streams;
  bool fits = true;
  for (std::size_t i = 0; i < plan.inputs.size() && fits; ++i) {
    streams.push_back(ReadHlsPieces(plan.hlsBodies[i], plan.inputs[i]));
    for (const HlsPiece& piece : streams.back())
      if (!piece.keyAddress.empty() && !AesCbcDecryptor::Available()) fits = false;
    fits = fits && !streams.back().empty();
  }
  if (fits)
    if (const std::optional<PlaylistOutcome> piped =
            FetchIntoFfmpeg(ffmpeg, request, plan, part, reason, streams, plan.maps))
      return *piped;
  return FetchThenJoinHls(ffmpeg, request, plan, part, reason);
}

// A DASH stream whose pieces are listed: through pipes when each chosen Representation has an init section
// and fragments, else fetched into a folder and joined from there (a Representation in one file may keep its
// index at its end, which a pipe cannot reach).
PlaylistOutcome FetchAndJoinDash(const std::string& ffmpeg, const PlaylistRequest& request, const Plan& plan,
                                 const std::string& part, std::string& reason) {
  std::vector<std::vector<HlsPiece>> streams;
  bool fits = true;
  for (const Plan::Pieces& pieces : plan.dashPieces) {
    fits = fits && !pieces.init.empty() && !pieces.segments.empty();
    std::vector<HlsPiece> stream;
    stream.push_back({HlsPiece::Use::Init, pieces.init, 0, {}, {}});
    for (std::size_t i = 0; i < pieces.segments.size(); ++i)
      stream.push_back({HlsPiece::Use::Segment, pieces.segments[i], pieces.seconds[i], {}, {}});
    streams.push_back(std::move(stream));
  }
  // The video first, then the sound, as the plan chose them.
  const std::vector<std::string> maps =
      streams.size() == 2 ? std::vector<std::string>{"0:v:0?", "1:a:0?"} : std::vector<std::string>{};
  if (fits)
    if (const std::optional<PlaylistOutcome> piped =
            FetchIntoFfmpeg(ffmpeg, request, plan, part, reason, streams, maps))
      return *piped;
  return FetchThenJoinDash(ffmpeg, request, plan, part, reason);
}

PlaylistOutcome Download(const PlaylistRequest& request, std::string& reason) {
  const std::string address = ResolveAddress({}, request.address);
  if (!IsWebAddress(address) || request.target.empty()) return PlaylistOutcome::Failed;

  Fetched fetched;
  if (FetchResult r = FetchText(request, request.address, fetched, reason); r != FetchResult::Ok)
    return r == FetchResult::Stopped     ? PlaylistOutcome::Stopped
           : r == FetchResult::Untrusted ? PlaylistOutcome::Untrusted
                                         : PlaylistOutcome::Failed;
  std::set<std::string> seen = {address, fetched.finalAddress};
  Plan plan;
  PlanResult planned = PlanResult::Failed;
  switch (DetectPlaylistFormat(fetched.body)) {
    case PlaylistFormat::Hls:
      planned = PlanHls(request, std::move(fetched), seen, plan, reason);
      break;
    case PlaylistFormat::Dash:
      planned = PlanDash(fetched, plan);
      break;
    case PlaylistFormat::None:
      break;
  }
  switch (planned) {
    case PlanResult::Ok:
      break;
    case PlanResult::Failed:
      return PlaylistOutcome::Failed;
    case PlanResult::Stopped:
      return PlaylistOutcome::Stopped;
    case PlanResult::Protected:
      return PlaylistOutcome::Protected;
    case PlanResult::Untrusted:
      return PlaylistOutcome::Untrusted;
  }

  // Asked for only now: a playlist that is gone or protected is not helped by installing ffmpeg.
  const std::string ffmpeg = FindOnPath("ffmpeg");
  if (ffmpeg.empty()) return PlaylistOutcome::NoFfmpeg;
  const std::string part = request.target + ".part";
  // Held while ffmpeg writes: a second download of the same file finds it taken and leaves it alone.
  const int held = ::open(part.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (held < 0) return PlaylistOutcome::Failed;
  if (::flock(held, LOCK_EX | LOCK_NB) != 0) {
    ::close(held);
    return PlaylistOutcome::Busy;
  }
  // Every HLS stream, whole or live, and a DASH one whose pieces are listed, are fetched here; only other
  // DASH manifests are left to ffmpeg, and only over plain http.
  const bool hls = !plan.hlsBodies.empty() && !plan.hlsBodies[0].empty();
  PlaylistOutcome outcome = hls && plan.live           ? FollowAndJoinHls(ffmpeg, request, plan, part, reason)
                            : hls                      ? FetchAndJoinHls(ffmpeg, request, plan, part, reason)
                            : !plan.dashPieces.empty() ? FetchAndJoinDash(ffmpeg, request, plan, part, reason)
                                                       : FetchByFfmpeg(ffmpeg, request, plan, part, reason);
  if (outcome == PlaylistOutcome::Complete && std::rename(part.c_str(), request.target.c_str()) != 0)
    outcome = PlaylistOutcome::Failed;
  if (outcome != PlaylistOutcome::Complete) std::remove(part.c_str());
  ::close(held);
  return outcome;
}

}  // namespace

PlaylistOutcome DownloadPlaylist(const PlaylistRequest& given, std::string* reasonOut) {
  PlaylistRequest request = given;
  WebSession own;
  if (!request.session) request.session = &own;
  std::string reason;
  const PlaylistOutcome outcome = Download(request, reason);
  if (reasonOut) *reasonOut = reason;
  return outcome;
}
