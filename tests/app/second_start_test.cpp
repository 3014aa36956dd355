// `zelvo FILE|URL...`: the arguments sorted into videos, addresses and what is neither; a second start of the
// built program hands its addresses to the window already running, over the single-instance channel, and
// ends; --help and --version answer without a display.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <memory>

#include "app/instance_channel.h"
#include "app/program_window.h"
#include "app/start_arguments.h"
#include "common/recording_boxes.h"
#include "common/test_server.h"
#include "downloads/download_list.h"
#include "downloads/downloader_page.h"
#include "shell/main_window.h"
#include "shell/single_instance.h"
#include "shell/web_links.h"
#include "shell/zelvo_application.h"
#include "zelvo_version.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Each case is sorted twice: once from the test's folder, then again from "/" after a trip through
// ChannelArguments. The expected paths are absolute and free of "..", so "./folder/../clip.flv"
// and "clip.flv" must give the same entry, and "%20" in a file URL must come back as a space.
TEST(StartArguments, SortedIntoVideosAddressesAndWhatIsNeither) {
  TempDir dir;
  WriteFileBytes(dir.File("clip.flv"), "flv");
  WriteFileBytes(dir.File("my clip.mp4"), "mp4");
  // The folder serves two cases: it has to exist to be rejected as "not a file", and
  // "./folder/../clip.flv" passes through it.
  ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0700), 0);
  const QString here = Q(dir.Path());
  struct Case {
    QStringList arguments;
    TStartArguments expected;
  };
  const Case cases[] = {
      {{"clip.flv"}, {.Videos = {here + "/clip.flv"}}},
      {{here + "/clip.flv"}, {.Videos = {here + "/clip.flv"}}},
      {{"./folder/../clip.flv"}, {.Videos = {here + "/clip.flv"}}},
      {{"file://" + here + "/my%20clip.mp4"}, {.Videos = {here + "/my clip.mp4"}}},
      {{"http://127.0.0.1/watch?v=1", "HTTPS://example.com/v"},
       {.Addresses = {"http://127.0.0.1/watch?v=1", "HTTPS://example.com/v"}}},
      {{"missing.flv"}, {.Rejected = {"cannot find the file missing.flv"}}},
      {{"folder"}, {.Rejected = {"not a file: folder"}}},
      {{"ftp://127.0.0.1/a.flv"}, {.Rejected = {"not a web address (http or https): ftp://127.0.0.1/a.flv"}}},
      {{"http://"}, {.Rejected = {"not a web address: http://"}}},
      {{"file://otherhost/clip.flv"}, {.Rejected = {"cannot find the file file://otherhost/clip.flv"}}},
      {{"", "  "}, {}},
      {{"clip.flv", "http://127.0.0.1/a", "missing.flv"},
       {.Videos = {here + "/clip.flv"},
        .Addresses = {"http://127.0.0.1/a"},
        .Rejected = {"cannot find the file missing.flv"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const TStartArguments sorted = SortStartArguments(c.arguments, here);
    EXPECT_EQ(sorted.Videos, c.expected.Videos);
    EXPECT_EQ(sorted.Addresses, c.expected.Addresses);
    EXPECT_EQ(sorted.Rejected, c.expected.Rejected);
    // What crosses the channel sorts the same wherever the running copy stands.
    const TStartArguments again = SortStartArguments(ChannelArguments(sorted), "/");
    EXPECT_EQ(again.Videos, sorted.Videos);
    EXPECT_EQ(again.Addresses, sorted.Addresses);
    // Rejected arguments stay with the copy that was given them, so nothing rejected crosses over.
    // A path sent as plain "clip.flv" would be looked up as "/clip.flv" here and land in this
    // list.
    EXPECT_TRUE(again.Rejected.isEmpty());
  }
}

TEST(InstanceChannel, NobodyListeningIsAFailedHandOver) {
  TempDir dir;
  // The socket path is the lock path with ".lock" replaced by ".sock", so both starts derive the
  // same socket from the lock they compete for. An empty lock path gives an empty socket path.
  EXPECT_EQ(TInstanceChannel::SocketPathFor(Q(dir.File("zelvo-ab.lock"))), Q(dir.File("zelvo-ab.sock")));
  EXPECT_EQ(TInstanceChannel::SocketPathFor(""), "");
  EXPECT_FALSE(TInstanceChannel::HandOver(Q(dir.File("zelvo-ab.sock")), {"http://127.0.0.1/a"}, 300));
  // A socket file left by a copy that crashed: nobody answers there either, and the next holder replaces it.
  {
    TInstanceChannel crashed;
    ASSERT_TRUE(crashed.Listen(Q(dir.File("zelvo-ab.sock"))));
  }
  EXPECT_FALSE(TInstanceChannel::HandOver(Q(dir.File("zelvo-ab.sock")), {}, 300));
  TInstanceChannel next;
  EXPECT_TRUE(next.Listen(Q(dir.File("zelvo-ab.sock"))));
}

// The environment of the built program: the same home and runtime folder as this process.
QProcessEnvironment ProgramEnvironment(const std::string& home, const QString& runtimeDir) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", Q(home));
  env.insert("XDG_CONFIG_HOME", Q(home) + "/.config");
  env.insert("XDG_DATA_HOME", Q(home) + "/.local/share");
  env.insert("XDG_RUNTIME_DIR", runtimeDir);
  env.insert("QT_QPA_PLATFORM", "offscreen");
  // The fixture sets this variable in its own process and systemEnvironment() picks it up, so it
  // is taken out again and the program falls back to the default below HOME.
  env.remove("XDG_CACHE_HOME");
  env.remove("SESSION_MANAGER");
  return env;
}

// The window as main builds it, holding the lock and listening on the channel, in this process.
class RunningWindow : public testing::Test {
 protected:
  // The initialisers run in member order, so the runtime and cache variables are in place before
  // the body builds the window and the guard. The "run" folder has to exist before the guard is
  // constructed, since the variable already points to it.
  RunningWindow()
      : runtimeDir(Q(tmp.File("run"))),
        runtimeEnv("XDG_RUNTIME_DIR", tmp.File("run")),
        cache("XDG_CACHE_HOME", tmp.File("cache")) {
    mkdir(tmp.File("run").c_str(), 0700);
    Store().clear();
    window = std::make_unique<TMainFrm>(boxes);
    pages = BuildPages(*window, Q(tmp.File("kept/DownloadList.json")));
    window->Activated();
    guard = std::make_unique<TSingleInstance>(kApplicationTitle);
  }
  ~RunningWindow() override {
    // The channel goes first, because it was wired to the window and the pages and must not
    // deliver a second start to a window that is gone. The settings are cleared last, so whatever
    // the window stores on its way out is removed too.
    channel.reset();
    window.reset();
    Store().clear();
  }
  static QSettings Store() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "TarvaneSolutions", "Zelvo");
  }

  // Starts the built program with `arguments` in `workingDir` and waits for its end, this process's event loop
  // running meanwhile. Call under ASSERT_NO_FATAL_FAILURE.
  void SecondStart(const QStringList& arguments, const QString& workingDir, QByteArray& errors) {
    // The error output comes back through a parameter because the ASSERT macros return without a
    // value and so need a void function.
    QProcess second;
    second.setProcessEnvironment(ProgramEnvironment(qEnvironmentVariable("HOME").toStdString(), runtimeDir));
    second.setWorkingDirectory(workingDir);
    second.setStandardInputFile(QProcess::nullDevice());
    second.start(ZELVO_PROGRAM, arguments);
    ASSERT_TRUE(second.waitForStarted(10000));
    // A blocking wait would stop this process's event loop, and the window could not answer the
    // hand-over the second start is making. qWaitFor keeps handling events while it polls the
    // process state.
    const bool ended = QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 60000);
    if (!ended) {
      // The stuck process is ended before the assertion, which leaves the function at once.
      second.kill();
      second.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "the second start did not end";
    errors = second.readAllStandardError();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << errors.toStdString();
  }

  // `tmp` must stay the first member: the paths and both environment variables are built from it.
  // Destruction runs backwards, so the variables are restored before the folder is removed.
  TempDir tmp;
  QString runtimeDir;
  ScopedEnv runtimeEnv, cache;
  RecordingMessageBoxes boxes;
  std::unique_ptr<TMainFrm> window;
  TPages pages;
  std::unique_ptr<TSingleInstance> guard;
  std::unique_ptr<TInstanceChannel> channel = std::make_unique<TInstanceChannel>();
};

TEST_F(RunningWindow, ASecondStartHandsItsAddressOverAndTheRowIsDownloaded) {
  // The order matters: the lock is taken first, its path then names the socket, and the wiring
  // connects the listening channel to the window and its pages.
  ASSERT_TRUE(guard->TryAcquire());
  ASSERT_TRUE(channel->Listen(TInstanceChannel::SocketPathFor(guard->LockPath())));
  WireSecondStarts(*window, pages, *channel);
  TestServer server;
  const std::string video(20000, 'v');
  server.Route("/clip.flv", {.body = "FLV" + video, .contentType = "video/x-flv"});
  TDownloadList& list = pages.Downloader->List();
  const QString address = Q(server.Url("/clip.flv"));

  struct Case {
    const char* what;
    QStringList arguments;
    std::size_t rows;
    const char* printed;
  };
  // The cases run in order against one list. The first adds the only row, and the count stays at 1
  // afterwards because a known address is not listed twice and an empty start adds nothing.
  const Case cases[] = {
      {"an address and a missing file", {address, "missing.flv"}, 1, "zelvo: cannot find the file missing.flv\n"},
      {"the same address again: listed already", {address}, 1, ""},
      {"nothing: the window only comes to the front", {}, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Hidden before each start, so that isVisible() below proves the hand-over brought the window
    // back.
    window->hide();
    QByteArray errors;
    ASSERT_NO_FATAL_FAILURE(SecondStart(c.arguments, Q(tmp.Path()), errors));
    EXPECT_EQ(errors.toStdString(), c.printed);
    ASSERT_EQ(list.DownloadItems().size(), c.rows);
    EXPECT_EQ(list.DownloadItems().front()->URL, address.toStdString());
    EXPECT_TRUE(window->isVisible());
    // The row was started as one added by hand is, and its video arrives whole.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.AllJobsEnded() && list.EndOf(0) == TItemEnd::Completed; }, 30000));
    // The file must hold the 3 bytes "FLV" and the 20000 that follow, 20003 in all. In the second
    // and third case the row is already completed, so the wait above ends at once and this shows
    // that the file was left intact.
    EXPECT_EQ(ReadFileBytes(list.DownloadItems().front()->FileName), "FLV" + video);
  }
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text.toStdString();
}

TEST(BuiltProgram, HelpAndVersionAnswerWithoutADisplay) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // main puts QT_QPA_PLATFORM into this process's environment, and the child would inherit it.
  // With all three variables gone, an answer shows that the options are handled without needing a
  // display.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
  struct Case {
    QStringList arguments;
    const char* starts;
    const char* contains;
  };
  // An empty `contains` matches any output, so the version cases rest on `starts` alone. The last
  // case shows that the help option wins over an address given beside it.
  const Case cases[] = {
      {{"--version"}, "zelvo " ZELVO_VERSION "\n", ""},
      {{"-v"}, "zelvo " ZELVO_VERSION "\n", ""},
      {{"--help"}, "Usage: ", "[FILE|URL...]"},
      {{"-h", "http://127.0.0.1/a"}, "Usage: ", "--version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(ZELVO_PROGRAM, c.arguments);
    ASSERT_TRUE(program.waitForFinished(30000));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_TRUE(out.startsWith(c.starts)) << out.toStdString();
    EXPECT_TRUE(out.contains(c.contains)) << out.toStdString();
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A platform chosen by the caller is kept; offscreen is only the default. The home variables are
  // likewise set before the application object exists, so settings go to the temporary folder from
  // the start.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TempDir home;
  qputenv("HOME", QByteArray::fromStdString(home.Path()));
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home.Path() + "/.config"));
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString(home.Path() + "/.local/share"));
  TZelvoApplication app(argc, argv);
  // The tests hide and destroy windows, which must not make the application quit between cases.
  app.setQuitOnLastWindowClosed(false);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
