// Whole HLS and DASH downloads: streams made by the real ffmpeg, served from 127.0.0.1, fetched by the
// real ffmpeg, checked with ffprobe.
#include "engine/playlist_download.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "common/test_server.h"
#include "engine/rate_limiter.h"
#include "engine/web_session.h"

namespace fs = std::filesystem;

namespace {

std::string Run(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
  return out;
}

struct Probe {
  int width = 0;
  int height = 0;
  double duration = 0;
  std::string codecs;  // codec names of the streams, in order, space separated
};

Probe ProbeFile(const std::string& path) {
  Probe p;
  std::string out =
      Run("ffprobe -v error -show_entries stream=codec_name,width,height:format=duration -of "
          "default=nw=1 '" +
          path + "'");
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t end = out.find('\n', at);
    std::string line = out.substr(at, end - at);
    at = end == std::string::npos ? out.size() : end + 1;
    auto value = [&](const char* key) { return line.substr(std::string(key).size()); };
    if (line.rfind("codec_name=", 0) == 0)
      p.codecs += (p.codecs.empty() ? "" : " ") + value("codec_name=");
    else if (line.rfind("width=", 0) == 0)
      p.width = std::stoi(value("width="));
    else if (line.rfind("height=", 0) == 0)
      p.height = std::stoi(value("height="));
    else if (line.rfind("duration=", 0) == 0)
      p.duration = std::stod(value("duration="));
  }
  return p;
}

std::string ContentType(const fs::path& file) {
  std::string ext = file.extension().string();
  if (ext == ".m3u8") return "application/vnd.apple.mpegurl";
  if (ext == ".mpd") return "application/dash+xml";
  if (ext == ".ts") return "video/mp2t";
  return "video/mp4";
}

// Streams made once for all tests: 4 s of 640x360 and 320x180 test pattern with a tone.
class Streams {
 public:
  static Streams& Get() {
    static Streams streams;
    return streams;
  }
  const std::string& Hls() const { return hls_.Path(); }
  const std::string& Dash() const { return dash_.Path(); }
  const std::string& Aes() const { return aes_.Path(); }
  const std::string& Rendition() const { return rendition_.Path(); }
  const std::string& AesRendition() const { return aesRendition_.Path(); }

 private:
  Streams() {
    const std::string sources =
        "ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc=size=640x360:rate=25:duration=4 "
        "-f lavfi -i sine=frequency=440:duration=4 ";
    // The smaller picture gets the greater bandwidth, so that only the resolution can pick the right one.
    Run("cd '" + hls_.Path() + "' && " + sources +
        "-map 0:v -map 0:v -map 1:a -map 1:a -c:v libx264 -preset ultrafast -g 25 -s:v:0 320x180 -s:v:1 640x360 "
        "-b:v:0 1500k -b:v:1 300k -c:a aac -f hls -hls_time 1 -hls_playlist_type vod "
        "-var_stream_map 'v:0,a:0 v:1,a:1' -master_pl_name master.m3u8 -hls_segment_filename 'v%v/seg%d.ts' "
        "'v%v/index.m3u8'");
    Run("cd '" + dash_.Path() + "' && " + sources +
        "-map 0:v -map 0:v -map 1:a -c:v libx264 -preset ultrafast -g 25 -s:v:0 320x180 -s:v:1 640x360 "
        "-b:v:0 1500k -b:v:1 300k -c:a aac -f dash -seg_duration 1 "
        "-adaptation_sets 'id=0,streams=v id=1,streams=a' manifest.mpd");
    // AES-128 is plain encryption with a key the playlist names: it is downloaded, not refused.
    WriteFileBytes(aes_.File("key.bin"), "0123456789abcdef");
    WriteFileBytes(aes_.File("keyinfo"), "key.bin\n" + aes_.File("key.bin") + "\n");
    Run("cd '" + aes_.Path() + "' && " + sources +
        "-t 2 -c:v libx264 -preset ultrafast -g 25 -c:a aac -f hls -hls_time 1 -hls_playlist_type vod "
        "-hls_key_info_file keyinfo index.m3u8");
    // Video variants without sound and one audio rendition that they all name.
    Run("cd '" + rendition_.Path() + "' && " + sources +
        "-t 3 -map 0:v -map 0:v -map 1:a -c:v libx264 -preset ultrafast -g 25 -s:v:0 320x180 -s:v:1 640x360 "
        "-b:v:0 1500k -b:v:1 300k -c:a aac -f hls -hls_time 1 -hls_playlist_type vod "
        "-var_stream_map 'v:0,agroup:aud v:1,agroup:aud a:0,agroup:aud' -master_pl_name master.m3u8 "
        "-hls_segment_filename 's%v/seg%d.ts' 's%v/index.m3u8'");
    // Both: a 640x360 video and its audio rendition, every segment encrypted with one key.
    WriteFileBytes(aesRendition_.File("key.bin"), "fedcba9876543210");
    WriteFileBytes(aesRendition_.File("keyinfo"), "../key.bin\n" + aesRendition_.File("key.bin") + "\n");
    Run("cd '" + aesRendition_.Path() + "' && " + sources +
        "-t 3 -map 0:v -map 1:a -c:v libx264 -preset ultrafast -g 25 -c:a aac -f hls -hls_time 1 "
        "-hls_playlist_type vod -hls_key_info_file keyinfo -var_stream_map 'v:0,agroup:aud a:0,agroup:aud' "
        "-master_pl_name master.m3u8 -hls_segment_filename 's%v/seg%d.ts' 's%v/index.m3u8'");
  }
  TempDir hls_, dash_, aes_, rendition_, aesRendition_;
};

class PlaylistDownload : public ::testing::Test {
 protected:
  TestServer server;
  TempDir dir;
  ScopedEnv noProxy{"no_proxy", "*"};
  std::string target = dir.File("video.mp4");
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  std::vector<std::int64_t> written;
  std::atomic<bool> stop{false};
  WebSession session;

  static void SetUpTestSuite() { Streams::Get(); }

  // Every file of a folder under /prefix/, with its media type.
  void Serve(const std::string& folder, const std::string& prefix, int delayMs = 0) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      std::string relative = fs::relative(entry.path(), folder).string();
      server.Route(prefix + "/" + relative, {.body = ReadFileBytes(entry.path().string()),
                                             .contentType = ContentType(entry.path()),
                                             .chunkDelayMs = entry.path().extension() == ".ts" ? delayMs : 0});
    }
  }

  PlaylistRequest Request(const std::string& path) {
    PlaylistRequest r;
    r.address = server.Url(path);
    r.target = target;
    r.referer = "http://page.test/watch";
    session.SetUserAgent("ZelvoTest/1.0");
    r.session = &session;
    r.progress = [this](std::int64_t done, std::int64_t total) { progress.emplace_back(done, total); };
    r.written = [this](std::int64_t bytes) { written.push_back(bytes); };
    r.stopRequested = [this] { return stop.load(); };
    return r;
  }

  bool Requested(const std::string& path) const {
    for (const std::string& r : server.Requests())
      if (r == server.Url(path)) return true;
    return false;
  }

  // Nothing that looks like a finished or half-finished download is left.
  void ExpectNothingLeft() const {
    EXPECT_FALSE(FileExists(target));
    EXPECT_FALSE(FileExists(target + ".part"));
    EXPECT_TRUE(fs::is_empty(dir.Path()));
  }
};

TEST_F(PlaylistDownload, HlsMasterGivesTheHighestResolutionWholeAndInMp4) {
  Serve(Streams::Get().Hls(), "/hls");
  EXPECT_EQ(DownloadPlaylist(Request("/hls/master.m3u8")), PlaylistOutcome::Complete);

  Probe p = ProbeFile(target);
  EXPECT_EQ(p.width, 640);
  EXPECT_EQ(p.height, 360);
  EXPECT_NEAR(p.duration, 4.0, 0.25);
  EXPECT_EQ(p.codecs, "h264 aac");
  EXPECT_FALSE(FileExists(target + ".part"));
  EXPECT_TRUE(Requested("/hls/v1/seg3.ts"));
  EXPECT_FALSE(Requested("/hls/v0/seg1.ts")) << "only the chosen variant is fetched";
  // Our own reads and ffmpeg's alike carry the page's headers.
  for (const std::string& agent : server.UserAgents()) EXPECT_EQ(agent, "ZelvoTest/1.0");
  for (const std::string& referer : server.Referers()) EXPECT_EQ(referer, "http://page.test/watch");

  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), std::make_pair(std::int64_t{4000}, std::int64_t{4000}));
  for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i].first, progress[i - 1].first);
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.back(), static_cast<std::int64_t>(fs::file_size(target)));
}

TEST_F(PlaylistDownload, HlsSeparateAudioRenditionJoinsTheVideo) {
  Serve(Streams::Get().Rendition(), "/r");
  ASSERT_NE(ReadFileBytes(Streams::Get().Rendition() + "/master.m3u8").find("#EXT-X-MEDIA:TYPE=AUDIO"),
            std::string::npos);
  EXPECT_EQ(DownloadPlaylist(Request("/r/master.m3u8")), PlaylistOutcome::Complete);
  Probe p = ProbeFile(target);
  EXPECT_EQ(p.codecs, "h264 aac");
  EXPECT_EQ(p.width, 640);
  EXPECT_NEAR(p.duration, 3.0, 0.25);
  EXPECT_TRUE(Requested("/r/s2/seg2.ts"));
  EXPECT_FALSE(Requested("/r/s0/seg1.ts"));
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().second, 3000);
}

TEST_F(PlaylistDownload, DashGivesTheBestVideoWithAudio) {
  Serve(Streams::Get().Dash(), "/dash");
  EXPECT_EQ(DownloadPlaylist(Request("/dash/manifest.mpd")), PlaylistOutcome::Complete);
  Probe p = ProbeFile(target);
  EXPECT_EQ(p.width, 640);
  EXPECT_EQ(p.height, 360);
  EXPECT_NEAR(p.duration, 4.0, 0.25);
  EXPECT_EQ(p.codecs, "h264 aac");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), std::make_pair(std::int64_t{4000}, std::int64_t{4000}));
}

TEST_F(PlaylistDownload, Aes128EncryptedHlsIsDecrypted) {
  Serve(Streams::Get().Aes(), "/aes");
  ASSERT_NE(ReadFileBytes(Streams::Get().Aes() + "/index.m3u8").find("METHOD=AES-128"), std::string::npos);
  EXPECT_EQ(DownloadPlaylist(Request("/aes/index.m3u8")), PlaylistOutcome::Complete);
  EXPECT_TRUE(Requested("/aes/key.bin"));
  Probe p = ProbeFile(target);
  EXPECT_EQ(p.codecs, "h264 aac");
  EXPECT_NEAR(p.duration, 2.0, 0.25);
}

TEST_F(PlaylistDownload, PlaylistCannotMakeFfmpegReadLocalFiles) {
  // The key is right there on disk, under a name ffmpeg's own rules let through; only the web may be
  // read on a playlist's behalf.
  Serve(Streams::Get().Aes(), "/aes");
  WriteFileBytes(dir.File("key.ts"), ReadFileBytes(Streams::Get().Aes() + "/key.bin"));
  std::string media = ReadFileBytes(Streams::Get().Aes() + "/index.m3u8");
  const std::string key = "URI=\"key.bin\"";
  ASSERT_NE(media.find(key), std::string::npos);
  for (std::size_t at = media.find(key); at != std::string::npos; at = media.find(key, at))
    media.replace(at, key.size(), "URI=\"file://" + dir.File("key.ts") + "\"");
  server.Route("/aes/local-key.m3u8", {.body = media});
  EXPECT_EQ(DownloadPlaylist(Request("/aes/local-key.m3u8")), PlaylistOutcome::Failed);
  EXPECT_FALSE(FileExists(target));
  EXPECT_FALSE(FileExists(target + ".part"));
}

TEST_F(PlaylistDownload, HeaderValuesCannotAddHeaders) {
  Serve(Streams::Get().Aes(), "/aes");
  PlaylistRequest r = Request("/aes/index.m3u8");
  r.referer = "http://page.test/a\r\nX-Injected: yes";
  session.SetUserAgent("Agent\nX-Injected: yes");
  EXPECT_EQ(DownloadPlaylist(r), PlaylistOutcome::Complete);
  ASSERT_GE(server.Requests().size(), 3u);  // playlist, key and segments
  for (const std::string& referer : server.Referers()) EXPECT_EQ(referer, "http://page.test/a  X-Injected: yes");
  for (const std::string& agent : server.UserAgents()) EXPECT_EQ(agent, "Agent X-Injected: yes");
}

TEST_F(PlaylistDownload, DashIdsSharedAcrossAdaptationSets) {
  // The audio takes the id of the larger video; its files keep their names.
  Serve(Streams::Get().Dash(), "/dash");
  std::string mpd = ReadFileBytes(Streams::Get().Dash() + "/manifest.mpd");
  std::size_t audio = mpd.find("<Representation id=\"2\"");
  ASSERT_NE(audio, std::string::npos);
  mpd.replace(audio, 22, "<Representation id=\"1\"");
  for (std::size_t at = mpd.find("$RepresentationID$", audio); at != std::string::npos;
       at = mpd.find("$RepresentationID$", at))
    mpd.replace(at, 18, "2");
  server.Route("/dash/shared.mpd", {.body = mpd, .contentType = "application/dash+xml"});
  EXPECT_EQ(DownloadPlaylist(Request("/dash/shared.mpd")), PlaylistOutcome::Complete);
  Probe p = ProbeFile(target);
  EXPECT_EQ(p.codecs, "h264 aac");
  EXPECT_EQ(p.width, 640);
}

TEST_F(PlaylistDownload, StopLeavesNothing) {
  // A piece hangs for 3 s: the stop comes while our own fetch reads it.
  struct Case {
    const char* playlist;
    const char* slow;
    std::string file;
  } cases[] = {
      {"/hls/master.m3u8", "/hls/v1/seg2.ts", Streams::Get().Hls() + "/v1/seg2.ts"},
      {"/dash/manifest.mpd", "/dash/chunk-stream1-00003.m4s", Streams::Get().Dash() + "/chunk-stream1-00003.m4s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.playlist);
    Serve(Streams::Get().Hls(), "/hls");
    Serve(Streams::Get().Dash(), "/dash");
    server.Route(c.slow, {.body = ReadFileBytes(c.file), .contentType = "video/mp2t", .chunkDelayMs = 3000});
    server.ClearRequests();
    stop = false;
    std::thread stopper([&] {
      while (!Requested(c.slow)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      stop = true;
    });
    EXPECT_EQ(DownloadPlaylist(Request(c.playlist)), PlaylistOutcome::Stopped);
    stopper.join();
    ExpectNothingLeft();
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "an ffmpeg process is left";
    EXPECT_EQ(errno, ECHILD);
  }
}

// Encrypted segments, the audio in a rendition of its own, and a segment that fails once: our own fetch
// tries it again alone, and the local pieces join into one playable file.
TEST_F(PlaylistDownload, EncryptedStreamWithSeparateAudioAndAPassingFailureIsSavedWhole) {
  const std::string& folder = Streams::Get().AesRendition();
  ASSERT_NE(ReadFileBytes(folder + "/s0/index.m3u8").find("METHOD=AES-128"), std::string::npos);
  Serve(folder, "/ar");
  const std::string flaky = ReadFileBytes(folder + "/s0/seg1.ts");
  server.RouteSequence("/ar/s0/seg1.ts",
                       {{.status = 503, .body = "busy"}, {.body = flaky, .contentType = "video/mp2t"}});
  PlaylistRequest r = Request("/ar/master.m3u8");
  r.retries = 2;
  r.connections = 3;
  EXPECT_EQ(DownloadPlaylist(r), PlaylistOutcome::Complete);
  const Probe p = ProbeFile(target);
  EXPECT_EQ(p.codecs, "h264 aac");
  EXPECT_EQ(p.width, 640);
  EXPECT_NEAR(p.duration, 3.0, 0.25);
  const std::vector<std::string> requests = server.Requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), server.Url("/ar/s0/seg1.ts")), 2);
  EXPECT_TRUE(Requested("/ar/key.bin"));
  EXPECT_TRUE(Requested("/ar/s1/seg2.ts"));
  EXPECT_FALSE(FileExists(target + ".part"));
  // The pieces and their folder are gone: only the video is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

// The pieces of one stream, as the folder holds them: every file whose name holds one of the marks.
std::int64_t BytesOf(const std::string& folder, const std::vector<std::string>& marks) {
  std::int64_t bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string path = entry.path().string();
    if (entry.is_regular_file() && entry.path().extension() != ".m3u8" && entry.path().extension() != ".mpd")
      for (const std::string& mark : marks)
        if (path.find(mark) != std::string::npos) {
          bytes += static_cast<std::int64_t>(entry.file_size());
          break;
        }
  }
  return bytes;
}

// The job's rate limit holds for all connections of a stream together: with four at once, the pieces still
// take at least their size over the rate.
TEST_F(PlaylistDownload, TheRateLimitBoundsAllConnectionsTogether) {
  struct Case {
    const char* playlist;
    std::string folder;
    std::vector<std::string> pieces;  // the chosen streams' files
    double seconds;
  } cases[] = {
      {"/hls/master.m3u8", Streams::Get().Hls(), {"/v1/"}, 4.0},
      {"/dash/manifest.mpd", Streams::Get().Dash(), {"stream1", "stream2"}, 4.0},
      {"/ar/master.m3u8", Streams::Get().AesRendition(), {"/s0/", "/s1/", "key.bin"}, 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.playlist);
    Serve(Streams::Get().Hls(), "/hls");
    Serve(Streams::Get().Dash(), "/dash");
    Serve(Streams::Get().AesRendition(), "/ar");
    fs::remove(target);
    const std::int64_t bytes = BytesOf(c.folder, c.pieces);
    ASSERT_GT(bytes, 50000);
    // About two seconds' worth; the bucket may hold a twentieth of a second's bytes at the start.
    const std::int64_t rate = bytes / 2;
    RateLimiter limiter(rate);
    PlaylistRequest r = Request(c.playlist);
    r.connections = 4;
    r.limiter = &limiter;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DownloadPlaylist(r), PlaylistOutcome::Complete);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(elapsed, static_cast<double>(bytes) / static_cast<double>(rate) - 0.1);
    const Probe p = ProbeFile(target);
    EXPECT_EQ(p.codecs, "h264 aac");
    EXPECT_EQ(p.width, 640);
    EXPECT_NEAR(p.duration, c.seconds, 0.25);
  }
}

// A server that holds back one file until it is let go, so that what the download does meanwhile can be seen.
class HoldingServer {
 public:
  HoldingServer(const std::string& folder, std::string held) : held_(std::move(held)) {
    server_.Get(".*", [this, folder](const httplib::Request& request, httplib::Response& response) {
      if (request.path == held_) {
        std::unique_lock lock(mutex_);
        asked_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(60), [this] { return released_; });
      }
      const fs::path file = fs::path(folder) / request.path.substr(1);
      if (request.path.find("..") != std::string::npos || !fs::is_regular_file(file)) {
        response.status = 404;
        return;
      }
      response.set_content(ReadFileBytes(file.string()), ContentType(file).c_str());
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~HoldingServer() {
    Release();
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Waits until the held file is asked for; false when it was not within a minute.
  bool WaitUntilAsked() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [this] { return asked_; });
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

 private:
  httplib::Server server_;
  std::string held_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool asked_ = false, released_ = false;
  int port_ = 0;
  std::thread thread_;
};

// Ten seconds in one-second pieces, long enough for ffmpeg to have looked at the streams and written much of
// the file before the last piece: plain MPEG-TS, AES-128 MPEG-TS, and DASH.
class LongStreams {
 public:
  static LongStreams& Get() {
    static LongStreams streams;
    return streams;
  }
  std::string Hls() const { return dir_.File("hls"); }
  std::string Aes() const { return dir_.File("aes"); }
  std::string Dash() const { return dir_.File("dash"); }

 private:
  LongStreams() {
    for (const char* name : {"hls", "aes", "dash"}) fs::create_directory(dir_.File(name));
    const std::string sources =
        "ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc=size=640x360:rate=25:duration=10 "
        "-f lavfi -i sine=frequency=440:duration=10 -c:v libx264 -preset ultrafast -g 25 -b:v 1500k -c:a aac ";
    const std::string hls = "-f hls -hls_time 1 -hls_playlist_type vod ";
    Run("cd '" + Hls() + "' && " + sources + hls + "index.m3u8");
    WriteFileBytes(Aes() + "/key.bin", "0123456789abcdef");
    WriteFileBytes(Aes() + "/keyinfo", "key.bin\n" + Aes() + "/key.bin\n");
    Run("cd '" + Aes() + "' && " + sources + hls + "-hls_key_info_file keyinfo index.m3u8");
    Run("cd '" + Dash() + "' && " + sources +
        "-f dash -seg_duration 1 -adaptation_sets 'id=0,streams=v id=1,streams=a' manifest.mpd");
  }
  TempDir dir_;
};

// ffmpeg writes the MP4 while pieces are still coming: with the last piece held back by the server, the
// file being written already holds most of the stream.
TEST_F(PlaylistDownload, TheFileIsWrittenWhileLaterPiecesAreStillComing) {
  struct Case {
    std::string folder;
    const char* playlist;
    const char* held;
  } cases[] = {
      {LongStreams::Get().Hls(), "/index.m3u8", "/index9.ts"},
      {LongStreams::Get().Aes(), "/index.m3u8", "/index9.ts"},
      {LongStreams::Get().Dash(), "/manifest.mpd", "/chunk-stream0-00010.m4s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder + c.held);
    ASSERT_TRUE(fs::exists(c.folder + c.held));
    fs::remove(target);
    HoldingServer holding(c.folder, c.held);
    PlaylistRequest r = Request("/");
    r.address = holding.Url(c.playlist);
    r.connections = 4;
    std::int64_t whileHeld = -1;
    std::thread watcher([&] {
      if (!holding.WaitUntilAsked()) return;
      // Looked at until it holds half the stream, for at most half a minute; then the piece goes.
      const std::string part = target + ".part";
      for (int i = 0; i < 600; ++i) {
        std::error_code error;
        whileHeld = static_cast<std::int64_t>(fs::file_size(part, error));
        if (!error && whileHeld > 1000 * 1000) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      holding.Release();
    });
    EXPECT_EQ(DownloadPlaylist(r), PlaylistOutcome::Complete);
    watcher.join();
    const std::int64_t whole = static_cast<std::int64_t>(fs::file_size(target));
    EXPECT_GT(whileHeld, 1000 * 1000) << "of " << whole;
    const Probe p = ProbeFile(target);
    EXPECT_EQ(p.codecs, "h264 aac");
    EXPECT_EQ(p.width, 640);
    EXPECT_NEAR(p.duration, 10.0, 0.25);
  }
}

// Streams whose pieces do not simply follow one another, or that are no MPEG-TS or MP4, are still saved
// whole: fetched into a folder and joined from there.
TEST_F(PlaylistDownload, StreamsThatCannotGoThroughAPipeAreJoinedFromFiles) {
  TempDir odd;
  // Packed audio: raw ADTS pieces, one second each.
  ::Run("cd '" + odd.Path() +
        "' && ffmpeg -nostdin -v error -f lavfi -i sine=frequency=440:duration=3 -c:a aac -f segment "
        "-segment_time 1 -segment_format adts 'a%d.aac'");
  WriteFileBytes(odd.File("packed.m3u8"),
                 "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\na0.aac\n#EXTINF:1,\na1.aac\n#EXTINF:1,\na2.aac\n"
                 "#EXT-X-ENDLIST\n");
  // Byte ranges of one file.
  ::Run("cd '" + odd.Path() +
        "' && ffmpeg -nostdin -v error -f lavfi -i testsrc=size=640x360:rate=25:duration=3 -f lavfi "
        "-i sine=frequency=440:duration=3 -c:v libx264 -preset ultrafast -g 25 -c:a aac -f hls -hls_time 1 "
        "-hls_playlist_type vod -hls_flags single_file ranges.m3u8");
  // A discontinuity between pieces of the same stream.
  std::string media = ReadFileBytes(Streams::Get().Hls() + "/v1/index.m3u8");
  const std::size_t third = media.find("#EXTINF", media.find("seg1.ts"));
  ASSERT_NE(third, std::string::npos);
  media.insert(third, "#EXT-X-DISCONTINUITY\n");
  WriteFileBytes(odd.File("discontinuity.m3u8"), media);
  for (int i = 0; i < 4; ++i)
    fs::copy_file(Streams::Get().Hls() + "/v1/seg" + std::to_string(i) + ".ts",
                  odd.File("seg" + std::to_string(i) + ".ts"));
  ASSERT_NE(ReadFileBytes(odd.File("ranges.m3u8")).find("#EXT-X-BYTERANGE"), std::string::npos);
  Serve(odd.Path(), "/odd");
  struct Case {
    const char* playlist;
    const char* codecs;
    double seconds;
  } cases[] = {
      {"/odd/packed.m3u8", "aac", 3.0},
      {"/odd/ranges.m3u8", "h264 aac", 3.0},
      {"/odd/discontinuity.m3u8", "h264 aac", 4.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.playlist);
    fs::remove(target);
    EXPECT_EQ(DownloadPlaylist(Request(c.playlist)), PlaylistOutcome::Complete);
    const Probe p = ProbeFile(target);
    EXPECT_EQ(p.codecs, c.codecs);
    EXPECT_NEAR(p.duration, c.seconds, 0.25);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
  }
}

// Two downloads of one stream into one file: the second leaves the first's part alone.
TEST_F(PlaylistDownload, AFileBeingWrittenIsLeftToItsDownload) {
  Serve(Streams::Get().Hls(), "/hls");
  WriteFileBytes(target + ".part", "the first download's bytes");
  const int held = ::open((target + ".part").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  EXPECT_EQ(DownloadPlaylist(Request("/hls/master.m3u8")), PlaylistOutcome::Busy);
  ::close(held);
  EXPECT_EQ(ReadFileBytes(target + ".part"), "the first download's bytes");
  EXPECT_FALSE(FileExists(target));
}

TEST_F(PlaylistDownload, StopWhileReadingThePlaylist) {
  server.Route("/slow.m3u8", {.body = std::string(400 * 1024, '#'), .chunkDelayMs = 300});
  std::thread stopper([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop = true;
  });
  EXPECT_EQ(DownloadPlaylist(Request("/slow.m3u8")), PlaylistOutcome::Stopped);
  stopper.join();
  ExpectNothingLeft();
}

TEST_F(PlaylistDownload, DrmKeyedPlaylistsAreProtectedBeforeFfmpegRuns) {
  const std::string segment = "#EXTINF:1,\nhttp://127.0.0.1:1/seg0.ts\n#EXT-X-ENDLIST\n";
  struct Case {
    const char* name;
    std::string body;
  } cases[] = {
      {"media.m3u8", "#EXTM3U\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://asset\",KEYFORMAT=\"com.k\"\n" + segment},
      {"session.m3u8",
       "#EXTM3U\n#EXT-X-SESSION-KEY:METHOD=SAMPLE-AES,URI=\"skd://asset\"\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=1\nmedia.m3u8\n"},
      {"clean-master.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nmedia.m3u8\n"},
      {"manifest.mpd",
       "<MPD mediaPresentationDuration=\"PT4S\"><Period><AdaptationSet mimeType=\"video/mp4\">"
       "<ContentProtection schemeIdUri=\"urn:mpeg:dash:mp4protection:2011\" value=\"cenc\"/>"
       "<ContentProtection schemeIdUri=\"urn:uuid:edef8ba9-79d6-4ace-a3c8-27dcd51d21ed\"/>"
       "<Representation id=\"1\" bandwidth=\"1\"><BaseURL>v.mp4</BaseURL></Representation>"
       "</AdaptationSet></Period></MPD>"},
  };
  for (const auto& c : cases) server.Route(std::string("/drm/") + c.name, {.body = c.body});
  for (const auto& c : cases) {
    server.ClearRequests();
    EXPECT_EQ(DownloadPlaylist(Request(std::string("/drm/") + c.name)), PlaylistOutcome::Protected) << c.name;
    for (const std::string& r : server.Requests())
      EXPECT_EQ(r.find(".mp4"), std::string::npos) << c.name << ": ffmpeg ran and asked for " << r;
    ExpectNothingLeft();
  }
}

TEST_F(PlaylistDownload, BadPlaylistsFailWithoutRunningFfmpeg) {
  const std::string self = server.Url("/bad/self.m3u8");
  struct Case {
    const char* name;
    std::string body;
  } cases[] = {
      {"self.m3u8", "#EXTM3U\n#EXTINF:1,\nself.m3u8\n#EXTINF:1,\nseg.ts\n#EXT-X-ENDLIST\n"},
      {"master-self.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nmaster-self.m3u8\n"},
      {"ping.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\npong.m3u8\n"},
      {"pong.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nping.m3u8\n"},
      {"no-variants.m3u8", "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-STREAM-INF:BANDWIDTH=1\n"},
      {"empty-media.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-ENDLIST\n"},
      {"local-segment.m3u8", "#EXTM3U\n#EXTINF:1,\nseg.ts\n#EXTINF:1,\nfile:///etc/passwd\n#EXT-X-ENDLIST\n"},
      {"page.m3u8", "<html><body>Not found</body></html>"},
      {"broken.mpd", "<MPD><Period><AdaptationSet>"},
      {"missing-variant.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nnowhere.m3u8\n"},
  };
  for (const auto& c : cases) server.Route(std::string("/bad/") + c.name, {.body = c.body});
  server.Route("/bad/seg.ts", {.body = "not reached"});
  for (const auto& c : cases) {
    server.ClearRequests();
    EXPECT_EQ(DownloadPlaylist(Request(std::string("/bad/") + c.name)), PlaylistOutcome::Failed) << c.name;
    EXPECT_FALSE(Requested("/bad/seg.ts")) << c.name;
    EXPECT_LE(server.Requests().size(), 3u) << c.name;
    ExpectNothingLeft();
  }
}

TEST_F(PlaylistDownload, AddressesOutsideTheWebAreRefusedUnread) {
  WriteFileBytes(dir.File("local.m3u8"), "#EXTM3U\n#EXTINF:1,\nseg.ts\n");
  for (std::string address : {"file://" + dir.File("local.m3u8"), dir.File("local.m3u8"),
                              std::string("ftp://127.0.0.1/a.m3u8"), std::string("")}) {
    PlaylistRequest r = Request("/x");
    r.address = address;
    r.target = dir.File("out.mp4");
    EXPECT_EQ(DownloadPlaylist(r), PlaylistOutcome::Failed) << address;
    EXPECT_FALSE(FileExists(dir.File("out.mp4"))) << address;
  }
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(PlaylistDownload, MissingPieceFailsAndKeepsAnEarlierTarget) {
  // ffmpeg itself skips a segment it cannot open and ends successfully with a hole in the video.
  struct Case {
    const char* playlist;
    const char* missing;
  } cases[] = {
      {"/hls/master.m3u8", "/hls/v1/seg2.ts"},
      {"/dash/manifest.mpd", "/dash/chunk-stream1-00003.m4s"},
      {"/aes/index.m3u8", "/aes/key.bin"},
  };
  for (const auto& c : cases) {
    Serve(Streams::Get().Hls(), "/hls");
    Serve(Streams::Get().Dash(), "/dash");
    Serve(Streams::Get().Aes(), "/aes");
    server.Route(c.missing, {.status = 404, .body = "gone"});
    server.ClearRequests();
    WriteFileBytes(target, "an earlier download");
    EXPECT_EQ(DownloadPlaylist(Request(c.playlist)), PlaylistOutcome::Failed) << c.missing;
    EXPECT_TRUE(Requested(c.missing)) << c.missing;
    EXPECT_EQ(ReadFileBytes(target), "an earlier download") << c.missing;
    EXPECT_FALSE(FileExists(target + ".part")) << c.missing;
  }
}

TEST_F(PlaylistDownload, SegmentsThatAreNoVideoFail) {
  server.Route("/junk/index.m3u8", {.body = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\na.ts\n#EXTINF:1,\nb.ts\n"
                                            "#EXT-X-ENDLIST\n"});
  server.Route("/junk/a.ts", {.body = "<html>an error page</html>", .contentType = "video/mp2t"});
  server.Route("/junk/b.ts", {.body = std::string(5000, '\0'), .contentType = "video/mp2t"});
  EXPECT_EQ(DownloadPlaylist(Request("/junk/index.m3u8")), PlaylistOutcome::Failed);
  EXPECT_TRUE(Requested("/junk/a.ts"));
  ExpectNothingLeft();
}

TEST_F(PlaylistDownload, NoFfmpegOnPath) {
  // Only a playlist that ffmpeg could fetch asks for it: one that is gone fails as any transfer does.
  Serve(Streams::Get().Hls(), "/hls");
  server.Route("/gone/master.m3u8", {.status = 404, .body = "gone"});
  ScopedEnv path("PATH", dir.Path() + ":/nonexistent");
  EXPECT_EQ(DownloadPlaylist(Request("/hls/master.m3u8")), PlaylistOutcome::NoFfmpeg);
  for (const std::string& r : server.Requests()) EXPECT_EQ(r.find(".ts"), std::string::npos) << r;
  EXPECT_EQ(DownloadPlaylist(Request("/gone/master.m3u8")), PlaylistOutcome::Failed);
  ExpectNothingLeft();
}

}  // namespace

// A file of /proc, or nothing when its process ended meanwhile.
std::string ReadProcFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  char buffer[4096];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) text.append(buffer, static_cast<std::size_t>(in.gcount()));
  return text;
}

// The command lines of our running children, as any local user can read them in /proc.
std::vector<std::string> ChildCommandLines() {
  std::vector<std::string> lines;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadProcFile(entry.path().string() + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    if (parent != getpid()) continue;
    std::string line = ReadProcFile(entry.path().string() + "/cmdline");
    std::replace(line.begin(), line.end(), '\0', ' ');
    lines.push_back(line);
  }
  return lines;
}

// A password in the playlist's address opens the stream, and is never on ffmpeg's command line; nor is the
// page's, sent as Referer.
TEST_F(PlaylistDownload, APasswordNeverReachesACommandLine) {
  Serve(Streams::Get().Hls(), "/hls");
  // A slow segment keeps ffmpeg running long enough to be looked at.
  server.Route(
      "/hls/v1/seg1.ts",
      {.body = ReadFileBytes(Streams::Get().Hls() + "/v1/seg1.ts"), .contentType = "video/mp2t", .chunkDelayMs = 300});
  const std::string secret = "http://alice:S3cretPw@127.0.0.1:" + std::to_string(server.Port());
  for (const char* playlist : {"/hls/master.m3u8", "/hls/v1/index.m3u8"}) {
    SCOPED_TRACE(playlist);
    std::filesystem::remove(target);
    PlaylistRequest r = Request("/");
    r.address = secret + playlist;
    r.referer = secret + "/watch";
    std::atomic<bool> done{false};
    std::vector<std::string> seen;
    std::thread watcher([&] {
      while (!done)
        for (const std::string& line : ChildCommandLines()) seen.push_back(line);
    });
    EXPECT_EQ(DownloadPlaylist(r), PlaylistOutcome::Complete);
    done = true;
    watcher.join();
    bool ffmpegSeen = false;
    for (const std::string& line : seen) {
      ffmpegSeen = ffmpegSeen || line.find("ffmpeg") != std::string::npos;
      EXPECT_EQ(line.find("S3cret"), std::string::npos) << line;
    }
    EXPECT_TRUE(ffmpegSeen);
    EXPECT_TRUE(Requested("/hls/v1/seg1.ts"));
    EXPECT_EQ(ProbeFile(target).width, 640);
  }
}

namespace {

// An HTTPS server on 127.0.0.1 with a certificate of its own, made for the test.
class SecureServer {
 public:
  explicit SecureServer(const TempDir& dir, const std::string& name) {
    cert_ = dir.File(name + ".pem");
    key_ = dir.File(name + ".key");
    Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
        key_ + "' -out '" + cert_ + "' 2>&1");
    server_ = std::make_unique<httplib::SSLServer>(cert_.c_str(), key_.c_str());
    server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      const auto found = files_.find(request.path);
      if (found == files_.end()) {
        response.status = 404;
        return;
      }
      response.set_content(found->second.first, found->second.second.c_str());
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~SecureServer() {
    server_->stop();
    thread_.join();
  }
  void Serve(const std::string& path, std::string body, std::string type) { files_[path] = {body, type}; }
  std::string Url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
  const std::string& Certificate() const { return cert_; }

 private:
  std::string cert_, key_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::map<std::string, std::pair<std::string, std::string>> files_;
  int port_ = 0;
  std::thread thread_;
};

// The authority the user names (a company's TLS proxy) is trusted by our reads and by ffmpeg's, which
// checks the certificate of the playlist it opens; a host nobody trusts serves nothing.
TEST_F(PlaylistDownload, TheCertificatesTheUserTrustsAreTrustedAndNoOthers) {
  TempDir certificates;
  SecureServer trusted(certificates, "trusted"), stranger(certificates, "stranger");
  ScopedEnv bundle("CURL_CA_BUNDLE", trusted.Certificate());
  const std::string hls = Streams::Get().Hls() + "/v1/";
  for (SecureServer* server : {&trusted, &stranger}) {
    for (const auto& entry : fs::directory_iterator(hls)) {
      const std::string name = entry.path().filename().string();
      const bool index = name == "index.m3u8";
      server->Serve("/" + name, ReadFileBytes(entry.path().string()),
                    index ? "application/vnd.apple.mpegurl" : "video/mp2t");
    }
  }
  PlaylistRequest r = Request("/");
  r.address = trusted.Url("/index.m3u8");
  EXPECT_EQ(DownloadPlaylist(r), PlaylistOutcome::Complete);
  EXPECT_EQ(ProbeFile(target).width, 640);
  fs::remove(target);
  // The playlist, or only a segment, or only the key, from a host nobody vouches for.
  const std::string media = ReadFileBytes(hls + "index.m3u8");
  const std::string aes = ReadFileBytes(Streams::Get().Aes() + "/index.m3u8");
  std::string foreignSegment = media, foreignKey = aes;
  foreignSegment.replace(foreignSegment.find("seg1.ts"), 7, stranger.Url("/seg1.ts"));
  const std::string foreignKeyUri = "URI=\"" + stranger.Url("/key.bin") + "\"";
  for (std::size_t at = foreignKey.find("URI=\"key.bin\""); at != std::string::npos;
       at = foreignKey.find("URI=\"key.bin\"", at + foreignKeyUri.size()))
    foreignKey.replace(at, 13, foreignKeyUri);
  for (const auto& entry : fs::directory_iterator(Streams::Get().Aes()))
    trusted.Serve("/aes/" + entry.path().filename().string(), ReadFileBytes(entry.path().string()), "video/mp2t");
  stranger.Serve("/key.bin", ReadFileBytes(Streams::Get().Aes() + "/key.bin"), "application/octet-stream");
  trusted.Serve("/foreign-segment.m3u8", foreignSegment, "application/vnd.apple.mpegurl");
  trusted.Serve("/aes/foreign-key.m3u8", foreignKey, "application/vnd.apple.mpegurl");
  for (const std::string& address :
       {stranger.Url("/index.m3u8"), trusted.Url("/foreign-segment.m3u8"), trusted.Url("/aes/foreign-key.m3u8")}) {
    SCOPED_TRACE(address);
    r.address = address;
    std::string reason;
    EXPECT_EQ(DownloadPlaylist(r, &reason), PlaylistOutcome::Untrusted);
    EXPECT_NE(reason.find("certificate"), std::string::npos) << reason;
    ExpectNothingLeft();
  }
}

}  // namespace

namespace {

// A live stream on 127.0.0.1 made of a whole one's segments: each read of a media playlist shows one segment
// more, the last three at most, until all are out and the playlist ends. A cookie, when given, is set by every
// playlist and asked back by every segment, which is refused without it.
class LiveServer {
 public:
  struct Options {
    bool grows = true;         // false: the playlist never changes (a stalled stream)
    std::string cookie;        // "name=value"
    std::size_t failRead = 0;  // this read of a playlist (1 for the first) is answered 503
  };
  explicit LiveServer(Options options) : options_(std::move(options)) {
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request.path);
      if (const auto live = playlists_.find(request.path); live != playlists_.end()) {
        if (++live->second.asked == options_.failRead) {
          response.status = 503;
          return;
        }
        if (!options_.cookie.empty()) response.set_header("Set-Cookie", options_.cookie + "; Path=/");
        response.set_content(Next(live->second), "application/vnd.apple.mpegurl");
        return;
      }
      const auto found = files_.find(request.path);
      if (found == files_.end()) {
        response.status = 404;
        return;
      }
      if (!options_.cookie.empty() && found->second.second == "video/mp2t" &&
          request.get_header_value("Cookie").find(options_.cookie) == std::string::npos) {
        response.status = 403;
        return;
      }
      response.set_content(found->second.first, found->second.second.c_str());
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LiveServer() {
    server_.stop();
    thread_.join();
  }

  // The media playlist folder/index.m3u8 as a live one at prefix/index.m3u8, and the files of folder.
  void AddLive(const std::string& prefix, const std::string& folder) {
    Live live;
    std::istringstream lines(ReadFileBytes(folder + "/index.m3u8"));
    std::string line, key, extinf;
    while (std::getline(lines, line)) {
      if (line.rfind("#EXT-X-TARGETDURATION", 0) == 0) live.header = line;
      if (line.rfind("#EXT-X-KEY", 0) == 0) key = line;
      if (line.rfind("#EXTINF", 0) == 0) extinf = line;
      if (!line.empty() && line[0] != '#') live.segments.push_back({key, extinf, line});
    }
    AddFiles(prefix, folder);
    std::lock_guard<std::mutex> lock(mutex_);
    playlists_[prefix + "/index.m3u8"] = std::move(live);
  }
  // Every file of folder under prefix, as it is.
  void AddFiles(const std::string& prefix, const std::string& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& entry : fs::directory_iterator(folder))
      files_[prefix + "/" + entry.path().filename().string()] = {ReadFileBytes(entry.path().string()),
                                                                 ContentType(entry.path())};
  }
  void Add(const std::string& path, std::string body, std::string type) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_[path] = {std::move(body), std::move(type)};
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int Count(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(std::count(requests_.begin(), requests_.end(), path));
  }

 private:
  struct Segment {
    std::string key, extinf, uri;
  };
  struct Live {
    std::string header;
    std::vector<Segment> segments;
    std::size_t asked = 0;  // requests, failed ones included
    std::size_t reads = 0;  // answers
  };

  std::string Next(Live& live) {
    ++live.reads;
    const std::size_t total = live.segments.size();
    const std::size_t shown = std::min(total, options_.grows ? live.reads : 2);
    const std::size_t first = shown > 3 ? shown - 3 : 0;
    std::string body =
        "#EXTM3U\n#EXT-X-VERSION:3\n" + live.header + "\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(first) + "\n";
    if (!live.segments[first].key.empty()) body += live.segments[first].key + "\n";
    for (std::size_t i = first; i < shown; ++i) body += live.segments[i].extinf + "\n" + live.segments[i].uri + "\n";
    if (shown == total && options_.grows) body += "#EXT-X-ENDLIST\n";
    return body;
  }

  Options options_;
  httplib::Server server_;
  mutable std::mutex mutex_;
  std::map<std::string, Live> playlists_;
  std::map<std::string, std::pair<std::string, std::string>> files_;
  std::vector<std::string> requests_;
  int port_ = 0;
  std::thread thread_;
};

// A live stream is followed to its end: each segment fetched once, as it comes, and the whole saved in one
// MP4; also with its sound in a rendition of its own, encrypted, bound to the cookie its playlist sets, or
// with a read of its playlist that fails once.
TEST_F(PlaylistDownload, ALiveStreamIsFollowedToItsEndAndSavedWhole) {
  struct Case {
    const char* name;
    std::string cookie;
    std::size_t failRead;
    const char* playlist;
    std::vector<std::string> segments;  // each must be asked for once
    double seconds;
    int width;
  } cases[] = {
      {"plain", "", 0, "/v1/index.m3u8", {"/v1/seg0.ts", "/v1/seg1.ts", "/v1/seg2.ts", "/v1/seg3.ts"}, 4.0, 640},
      {"cookie", "live=c00k1e", 0, "/v1/index.m3u8", {"/v1/seg0.ts", "/v1/seg3.ts"}, 4.0, 640},
      {"rendition", "", 0, "/r/master.m3u8", {"/r/s1/seg0.ts", "/r/s2/seg2.ts"}, 3.0, 640},
      {"aes", "", 0, "/aes/index.m3u8", {"/aes/index0.ts", "/aes/index1.ts"}, 2.0, 640},
      {"passing failure", "", 2, "/v1/index.m3u8", {"/v1/seg1.ts", "/v1/seg2.ts"}, 4.0, 640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiveServer live({.grows = true, .cookie = c.cookie, .failRead = c.failRead});
    live.AddLive("/v1", Streams::Get().Hls() + "/v1");
    live.Add("/r/master.m3u8", ReadFileBytes(Streams::Get().Rendition() + "/master.m3u8"),
             "application/vnd.apple.mpegurl");
    for (const char* rendition : {"s0", "s1", "s2"})
      live.AddLive(std::string("/r/") + rendition, Streams::Get().Rendition() + "/" + rendition);
    live.AddLive("/aes", Streams::Get().Aes());
    progress.clear();
    PlaylistRequest r = Request("/");
    r.address = live.Url(c.playlist);
    r.retries = 1;
    std::string reason;
    ASSERT_EQ(DownloadPlaylist(r, &reason), PlaylistOutcome::Complete) << reason;
    const Probe p = ProbeFile(target);
    EXPECT_EQ(p.codecs, "h264 aac");
    EXPECT_EQ(p.width, c.width);
    EXPECT_NEAR(p.duration, c.seconds, 0.25);
    for (const std::string& segment : c.segments) EXPECT_EQ(live.Count(segment), 1) << segment;
    // The length is unknown until the end.
    ASSERT_FALSE(progress.empty());
    for (std::size_t i = 0; i + 1 < progress.size(); ++i) EXPECT_EQ(progress[i].second, 0);
    EXPECT_NEAR(static_cast<double>(progress.back().first), c.seconds * 1000, 250);
    EXPECT_FALSE(written.empty());
    EXPECT_FALSE(FileExists(target + ".part"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
    fs::remove(target);
  }
}

// A live stream that brings nothing new fails after a few reads, its segments fetched once; one stopped
// while it is followed ends as stopped. Neither leaves a file, nor a process.
TEST_F(PlaylistDownload, AStalledOrStoppedLiveStreamLeavesNothing) {
  for (const bool stopping : {false, true}) {
    SCOPED_TRACE(stopping ? "stopped" : "stalled");
    LiveServer live({.grows = false});
    live.AddLive("/v1", Streams::Get().Hls() + "/v1");
    stop = false;
    std::thread stopper([&] {
      while (stopping && live.Count("/v1/index.m3u8") < 2) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (stopping) stop = true;
    });
    PlaylistRequest r = Request("/");
    r.address = live.Url("/v1/index.m3u8");
    std::string reason;
    const PlaylistOutcome outcome = DownloadPlaylist(r, &reason);
    stopper.join();
    if (stopping) {
      EXPECT_EQ(outcome, PlaylistOutcome::Stopped);
    } else {
      EXPECT_EQ(outcome, PlaylistOutcome::Failed);
      EXPECT_NE(reason.find("no new segment"), std::string::npos) << reason;
      EXPECT_GE(live.Count("/v1/index.m3u8"), 2);  // read again before it was given up
    }
    EXPECT_EQ(live.Count("/v1/seg0.ts"), 1);
    EXPECT_EQ(live.Count("/v1/seg1.ts"), 1);
    EXPECT_EQ(live.Count("/v1/seg2.ts"), 0);
    ExpectNothingLeft();
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "an ffmpeg process is left";
    EXPECT_EQ(errno, ECHILD);
  }
}

}  // namespace

namespace {

// What the engine cannot check it does not fetch: a live stream with a segment on a host nobody vouches for
// fails as untrusted, and a live DASH manifest over https, whose pieces ffmpeg would fetch unchecked, fails
// with the reason rather than being handed to ffmpeg. Neither leaves a file.
TEST_F(PlaylistDownload, NoLiveStreamIsFetchedUnchecked) {
  TempDir certificates;
  SecureServer trusted(certificates, "trusted"), stranger(certificates, "stranger");
  ScopedEnv bundle("CURL_CA_BUNDLE", trusted.Certificate());
  const std::string hls = Streams::Get().Hls() + "/v1/";
  for (const char* segment : {"seg0.ts", "seg1.ts"}) {
    trusted.Serve(std::string("/") + segment, ReadFileBytes(hls + segment), "video/mp2t");
    stranger.Serve(std::string("/") + segment, ReadFileBytes(hls + segment), "video/mp2t");
  }
  trusted.Serve("/live.m3u8",
                "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:7\n#EXTINF:1.0,\nseg0.ts\n#EXTINF:1.0,\n" +
                    stranger.Url("/seg1.ts") + "\n",
                "application/vnd.apple.mpegurl");
  std::string manifest = ReadFileBytes(Streams::Get().Dash() + "/manifest.mpd");
  const std::size_t type = manifest.find("type=\"static\"");
  ASSERT_NE(type, std::string::npos);
  manifest.replace(type, 13, "type=\"dynamic\"");
  trusted.Serve("/live.mpd", manifest, "application/dash+xml");
  for (const auto& entry : fs::directory_iterator(Streams::Get().Dash()))
    trusted.Serve("/" + entry.path().filename().string(), ReadFileBytes(entry.path().string()), "video/mp4");

  struct Case {
    const char* playlist;
    PlaylistOutcome outcome;
    const char* words;
  } cases[] = {
      {"/live.m3u8", PlaylistOutcome::Untrusted, "certificate"},
      {"/live.mpd", PlaylistOutcome::Failed, "a live DASH stream over HTTPS is not supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.playlist);
    PlaylistRequest r = Request("/");
    r.address = trusted.Url(c.playlist);
    std::string reason;
    EXPECT_EQ(DownloadPlaylist(r, &reason), c.outcome);
    EXPECT_NE(reason.find(c.words), std::string::npos) << reason;
    ExpectNothingLeft();
  }
}

}  // namespace

namespace {

// A DASH manifest in a form not listed here (a SegmentList), its pieces named at prefix.
std::string SegmentListManifest(const std::string& prefix) {
  auto list = [&](const std::string& id, int timescale) {
    std::string text = "<SegmentList timescale=\"" + std::to_string(timescale) + "\" duration=\"" +
                       std::to_string(timescale) + "\"><Initialization sourceURL=\"" + prefix + "init-stream" + id +
                       ".m4s\"/>";
    for (int n = 1; n <= 4; ++n)
      text += "<SegmentURL media=\"" + prefix + "chunk-stream" + id + "-0000" + std::to_string(n) + ".m4s\"/>";
    return text + "</SegmentList>";
  };
  return "<?xml version=\"1.0\"?><MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
         "profiles=\"urn:mpeg:dash:profile:isoff-live:2011\" mediaPresentationDuration=\"PT4.0S\" "
         "minBufferTime=\"PT2.0S\"><Period id=\"0\" start=\"PT0.0S\">"
         "<AdaptationSet id=\"0\" contentType=\"video\"><Representation id=\"1\" mimeType=\"video/mp4\" "
         "codecs=\"avc1.f4001e\" bandwidth=\"300000\" width=\"640\" height=\"360\">" +
         list("1", 12800) +
         "</Representation></AdaptationSet><AdaptationSet id=\"1\" contentType=\"audio\"><Representation "
         "id=\"2\" mimeType=\"audio/mp4\" codecs=\"mp4a.40.2\" bandwidth=\"69000\" "
         "audioSamplingRate=\"44100\">" +
         list("2", 44100) + "</Representation></AdaptationSet></Period></MPD>";
}

// ffmpeg still reads a manifest whose pieces are not listed here, over plain http; pieces it would fetch over
// https, where it would not check their certificates, it may not open at all.
TEST_F(PlaylistDownload, AManifestLeftToFfmpegIsReadOverPlainHttpOnly) {
  TempDir certificates;
  SecureServer secure(certificates, "trusted");
  ScopedEnv bundle("CURL_CA_BUNDLE", secure.Certificate());
  Serve(Streams::Get().Dash(), "/dash");
  for (const auto& entry : fs::directory_iterator(Streams::Get().Dash()))
    secure.Serve("/" + entry.path().filename().string(), ReadFileBytes(entry.path().string()), "video/mp4");
  server.Route("/dash/list.mpd", {.body = SegmentListManifest(""), .contentType = "application/dash+xml"});
  server.Route("/dash/secure-pieces.mpd",
               {.body = SegmentListManifest(secure.Url("/")), .contentType = "application/dash+xml"});

  EXPECT_EQ(DownloadPlaylist(Request("/dash/list.mpd")), PlaylistOutcome::Complete);
  const Probe p = ProbeFile(target);
  EXPECT_EQ(p.codecs, "h264 aac");
  EXPECT_EQ(p.width, 640);
  EXPECT_NEAR(p.duration, 4.0, 0.25);
  EXPECT_TRUE(Requested("/dash/chunk-stream1-00004.m4s"));
  fs::remove(target);

  EXPECT_EQ(DownloadPlaylist(Request("/dash/secure-pieces.mpd")), PlaylistOutcome::Failed);
  ExpectNothingLeft();
}

}  // namespace
