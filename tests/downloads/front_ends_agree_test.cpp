// The window and zelvo-get say the same about how a job ended: every type of video, through a page on the
// loopback server, whole, missing, on a dead server, cut short, stopped, protected, or not there at all.
#include <gtest/gtest.h>

#include <QLocale>
#include <csignal>
#include <filesystem>
#include <map>

#include "common/run_command.h"
#include "engine/job_outcome.h"
#include "list_fixture.h"

#ifndef ZELVO_GET
#error "ZELVO_GET must name the zelvo-get program"
#endif

namespace {

using Answer = IMessageBoxes::Answer;

enum class Ending { Whole, Missing, DeadServer, CutShort, NoVideo, Stop, Protected };

struct Type {
  const char* name;  // as the Type column and zelvo-get's events say it
  const char* extension;
  const char* contentType;
};
const Type kFlv{"FLV", ".flv", "video/x-flv"}, kWmv{"WMV", ".wmv", "video/x-ms-wmv"},
    kMov{"MOV", ".mov", "video/quicktime"}, kAvi{"AVI", ".avi", "video/x-msvideo"}, kMp4{"MP4", ".mp4", "video/mp4"},
    kWebm{"WEBM", ".webm", "video/webm"}, kHls{"HLS", ".m3u8", "application/vnd.apple.mpegurl"};

// What a front end said, reduced to the engine's terms.
struct Verdict {
  JobEnd kind;
  EngineError code = kErrNone;
  bool operator==(const Verdict&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Verdict& v) {
  static const char* kKinds[] = {"completed", "no video", "failed", "stopped", "protected", "needs ffmpeg"};
  return out << kKinds[static_cast<int>(v.kind)] << " (code " << static_cast<int>(v.code) << ")";
}

constexpr EngineError kCodes[] = {kErrNotExtracted,    kErrNoContentUrl, kErrCannotOpen, kErrTransferFailed,
                                  kErrConfigNotOpened, kErrCannotWrite,  kErrProtected};

std::string VideoBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
  return bytes;
}

// A short HLS stream made once by the real ffmpeg: its playlist and segments, by name.
const std::map<std::string, std::string>& HlsFiles() {
  static const std::map<std::string, std::string> files = [] {
    TempDir dir;
    const CommandResult made = RunCommand(
        "cd " + Quote(dir.Path()) +
        " && ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc=size=160x90:rate=25:duration=2 "
        "-c:v libx264 -preset ultrafast -g 25 -f hls -hls_time 1 -hls_playlist_type vod index.m3u8");
    EXPECT_EQ(made.status, 0) << made.err;
    std::map<std::string, std::string> read;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
      read[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
    return read;
  }();
  return files;
}

class FrontEndsAgree : public ::testing::Test, public ListFixture {
 protected:
  void SetUp() override {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    options.Retries = 0;  // as zelvo-get without -R
  }

  // Serves the case's page and video under /NAME/ and returns the page's address.
  std::string Serve(const std::string& name, const Type& type, Ending ending) {
    const std::string prefix = "/" + name + "/";
    if (ending == Ending::NoVideo) {
      server.Route(prefix + "page.html", {.body = "<html><p>Nothing to see here.</p></html>"});
      return server.Url(prefix + "page.html");
    }
    const std::string file =
        std::string(type.extension) == ".m3u8" ? "index.m3u8" : "clip" + std::string(type.extension);
    const std::string video =
        ending == Ending::DeadServer ? "http://127.0.0.1:1" + prefix + file : server.Url(prefix + file);
    // The classic extension scan finds the old types in the page text; the newer ones are in <video>.
    const bool old =
        type.name == kFlv.name || type.name == kWmv.name || type.name == kMov.name || type.name == kAvi.name;
    server.Route(prefix + "page.html",
                 {.body = old ? "<embed src=\"" + video + "\">" : "<video src=\"" + video + "\"></video>"});
    if (type.name == kHls.name) {
      for (const auto& [segment, bytes] : HlsFiles())
        server.Route(prefix + segment,
                     {.body = bytes, .contentType = segment == "index.m3u8" ? kHls.contentType : "video/mp2t"});
      if (ending == Ending::Protected) {
        std::string playlist = HlsFiles().at("index.m3u8");
        playlist.insert(playlist.find("#EXTINF"), "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://key\"\n");
        server.Route(prefix + "index.m3u8", {.body = playlist, .contentType = kHls.contentType});
      }
    } else {
      TestResponse answer{.body = VideoBytes(ending == Ending::Stop ? 4 << 20 : 200 * 1024),
                          .contentType = type.contentType};
      if (ending == Ending::CutShort) answer.cutAfter = 120 * 1024;
      if (ending == Ending::Stop) answer.chunkDelayMs = 40;
      server.Route(prefix + file, answer);
    }
    if (ending == Ending::Missing) server.Route(prefix + file, {.status = 404, .body = "gone"});
    return server.Url(prefix + "page.html");
  }

  Verdict ThroughTheWindow(const std::string& name, const std::string& page, Ending ending) {
    list->AddItem(QString::fromStdString(name), QString::fromStdString(page));
    const int row = rows.RowCount() - 1;
    rows.Select({row});
    list->SelectionChanged();
    list->DownloadAction();
    if (ending == Ending::Stop) {
      EXPECT_TRUE(RunUntil([&] { return !Item(row)->Parsing.load() && Item(row)->Downloaded.load() >= 65536; }));
      boxes.answers = {Answer::Yes};
      list->DownloadAction();
    }
    EXPECT_TRUE(RunUntil([&] { return list->AllJobsEnded(); }));
    list->RefreshList();  // as every activation of the window does: a stopped row says so then
    const QString status = rows.Cell(row, kColStatus), cell = rows.Cell(row, kColGetFrom);
    if (status == "stopped") return {JobEnd::Stopped};
    if (status != "error") return {Item(row)->Downloading.load() ? JobEnd::Failed : JobEnd::Completed};
    if (cell == "no video found") return {JobEnd::NoVideo};
    Verdict v{JobEnd::Failed};
    for (EngineError code : kCodes)
      if (cell == QString::fromLatin1(TextsOf(code).cell)) v.code = code;
    // The row's whole message (its tip) says the same.
    const QString detail = list->EndDetail(row);
    EXPECT_FALSE(detail.isEmpty()) << name;
    if (detail == QString::fromLatin1(kFfmpegMissingText))
      v.kind = JobEnd::NeedsFfmpeg;
    else if (v.code == kErrProtected)
      v.kind = JobEnd::Protected;
    EXPECT_EQ(detail.toStdString().substr(0, std::string(TextsOf(v.code).box).size()), TextsOf(v.code).box);
    return v;
  }

  Verdict ThroughZelvoGet(const std::string& name, const std::string& page, Ending ending, const Type& type) {
    std::string command = "env no_proxy='*' XDG_CONFIG_HOME=" + Quote(config.Path()) + " " + Quote(ZELVO_GET) +
                          " -q -o " + Quote(cliFolder.Path()) + " -n " + Quote(name) + " " + Quote(page);
    if (ending == Ending::Stop) {
      // Stopped as a person would with Ctrl-C or kill, once the video is under way.
      const std::string part = cliFolder.File(name + type.extension + ".part");
      command = "{ " + command + " & job=$!; while [ \"$(stat -c %s " + Quote(part) +
                " 2>/dev/null || echo 0)\" -lt 65536 ]; do sleep 0.02; done; kill -TERM $job; wait $job; }";
    }
    const CommandResult r = RunCommand(command);
    lastCliError = r.err;
    if (r.status == 0) return {JobEnd::Completed};
    if (r.status == 3) return {JobEnd::NoVideo};
    if (r.status == 128 + SIGTERM && r.err.find(": stopped\n") != std::string::npos) return {JobEnd::Stopped};
    Verdict v{JobEnd::Failed};
    for (EngineError code : kCodes)
      if (r.err.find(TextsOf(code).line) != std::string::npos) v.code = code;
    if (r.err.find("needs ffmpeg") != std::string::npos)
      v.kind = JobEnd::NeedsFfmpeg;
    else if (v.code == kErrProtected)
      v.kind = JobEnd::Protected;
    EXPECT_EQ(r.status, 1) << r.err;
    return v;
  }

  TestServer server;
  TempDir cliFolder;
  TempDir config;
  std::string lastCliError;
};

TEST_F(FrontEndsAgree, EveryTypeAndEnding) {
  struct Case {
    const Type& type;
    Ending ending;
    Verdict expected;
  };
  const Verdict whole{JobEnd::Completed}, failed{JobEnd::Failed, kErrTransferFailed},
      unreachable{JobEnd::Failed, kErrCannotOpen}, stopped{JobEnd::Stopped};
  std::vector<Case> cases;
  for (const Type* type : {&kFlv, &kWmv, &kMov, &kAvi, &kMp4, &kWebm, &kHls}) {
    cases.push_back({*type, Ending::Whole, whole});
    cases.push_back({*type, Ending::Missing, failed});
    // The playlist downloader reads the playlist itself: a dead server is a failed stream there.
    cases.push_back({*type, Ending::DeadServer, type == &kHls ? failed : unreachable});
    if (type != &kHls) cases.push_back({*type, Ending::CutShort, failed});
  }
  for (const Type* type : {&kFlv, &kWmv, &kMp4}) cases.push_back({*type, Ending::Stop, stopped});
  cases.push_back({kFlv, Ending::NoVideo, {JobEnd::NoVideo}});
  cases.push_back({kHls, Ending::Protected, {JobEnd::Protected, kErrProtected}});

  static const char* kEndings[] = {"whole", "missing", "dead", "cut", "novideo", "stop", "protected"};
  for (const Case& c : cases) {
    const std::string name = std::string(c.type.name) + "-" + kEndings[static_cast<int>(c.ending)];
    SCOPED_TRACE(name);
    const std::string page = Serve(name, c.type, c.ending);
    const Verdict window = ThroughTheWindow(name, page, c.ending);
    const Verdict cli = ThroughZelvoGet(name, page, c.ending, c.type);
    EXPECT_EQ(window, c.expected);
    EXPECT_EQ(cli, c.expected) << lastCliError;
    if (c.expected.kind != JobEnd::Completed) continue;
    // Both hold the same whole file.
    const std::string extension = c.type.name == kHls.name ? ".mp4" : c.type.extension;
    const std::string fromWindow = ReadFileBytes(folder.Path() + "/Zelvo Downloads/" + name + extension);
    EXPECT_FALSE(fromWindow.empty());
    // The row's size is the file's, a stream remuxed by time included.
    EXPECT_EQ(rows.Cell(rows.RowCount() - 1, kColSize), QString::number(fromWindow.size() / 1024));
    // A remuxed stream is whole in each; only the direct ones are the served bytes themselves.
    if (c.type.name == kHls.name)
      EXPECT_FALSE(ReadFileBytes(cliFolder.File(name + extension)).empty());
    else
      EXPECT_EQ(fromWindow, ReadFileBytes(cliFolder.File(name + extension)));
  }
}

}  // namespace
