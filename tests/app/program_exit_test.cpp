// The window program's end. SIGTERM, SIGHUP and SIGINT sent to the built program, and the session manager's
// request to save, take the path File > Exit takes: the loop ends with status 0, the kept download list is
// saved, a conversion is stopped, and the workspace goes.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSessionManager>
#include <QSettings>
#include <QSysInfo>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/exit_signals.h"
#include "app/program_window.h"
#include "common/recording_boxes.h"
#include "common/test_server.h"
#include "converter/converter_core.h"
#include "converter/converter_page.h"
#include "downloads/download_list.h"
#include "downloads/downloader_page.h"
#include "downloads/kept_list.h"
#include "shell/main_window.h"
#include "shell/options_dialog.h"
#include "shell/web_links.h"
#include "shell/zelvo_application.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The lock's file name, as the program makes it from its title.
QString LockName() {
  return "zelvo-" +
         QString::fromLatin1(
             QCryptographicHash::hash(QByteArray(kApplicationTitle), QCryptographicHash::Sha1).toHex().left(16)) +
         ".lock";
}

QString MachineFolder(const QString& cacheHome) {
  return cacheHome + "/zelvo/runtime-" + QSysInfo::machineHostName() + "/";
}

std::vector<TKeptRow> KeptRow(const std::string& name) {
  TKeptRow row;
  row.Name = name;
  row.URL = "http://www.youtube.com/watch?v=" + name;
  row.FileName = "/videos/" + name + ".flv";
  return {row};
}

std::vector<std::string> KeptNames(const QString& path) {
  std::vector<std::string> names;
  for (const TKeptRow& row : LoadKeptList(path).Rows) names.push_back(row.Name);
  return names;
}

// Processes of a process group that still run (not zombies).
bool GroupRuns(pid_t group) {
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile stat("/proc/" + entry + "/stat");
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');  // state ppid pgrp ...
    if (fields.size() >= 3 && fields[0] != "Z" && fields[2].toInt() == group) return true;
  }
  return false;
}

// A private home for one run of the built program. Its settings keep the download list, which holds a row.
struct ProgramHome {
  TempDir home, tmp;
  QString runtimeDir;  // the login's runtime folder; empty for none

  explicit ProgramHome(bool withRuntimeDir) {
    if (withRuntimeDir) {
      runtimeDir = Q(home.Path()) + "/run";
      EXPECT_EQ(mkdir(QFile::encodeName(runtimeDir).constData(), 0700), 0);
    }
    QSettings settings(Q(home.Path()) + "/.config/TarvaneSolutions/Zelvo.conf", QSettings::IniFormat);
    settings.setValue("KeepDownloadList", "1");
    settings.sync();
    EXPECT_TRUE(SaveKeptList(KeptList(), KeptRow("kept")));
  }
  QString KeptList() const { return Q(home.Path()) + "/.local/share/TarvaneSolutions/Zelvo/DownloadList.json"; }
  QString RuntimeFolder() const {
    return runtimeDir.isEmpty() ? MachineFolder(Q(home.Path()) + "/.cache") : runtimeDir + "/";
  }
  QString Workspace() const { return RuntimeFolder() + "zelvo/"; }
  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", Q(home.Path()));
    env.insert("XDG_CONFIG_HOME", Q(home.Path()) + "/.config");
    env.insert("XDG_DATA_HOME", Q(home.Path()) + "/.local/share");
    env.insert("TMPDIR", Q(tmp.Path()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("XDG_CACHE_HOME");
    env.remove("SESSION_MANAGER");
    if (runtimeDir.isEmpty())
      env.remove("XDG_RUNTIME_DIR");
    else
      env.insert("XDG_RUNTIME_DIR", runtimeDir);
    return env;
  }
};

// Starts the built program and waits for its window: the converter staged in its workspace. Call under
// ASSERT_NO_FATAL_FAILURE.
void StartProgram(QProcess& program, const ProgramHome& home) {
  program.setProcessEnvironment(home.Environment());
  program.setStandardInputFile(QProcess::nullDevice());
  program.start(ZELVO_PROGRAM, {});
  ASSERT_TRUE(program.waitForStarted(10000));
  const bool up = QTest::qWaitFor(
      [&] { return QFileInfo(home.Workspace() + "cnvrt.exe").isSymLink() || program.state() == QProcess::NotRunning; },
      30000);
  ASSERT_TRUE(up && program.state() == QProcess::Running)
      << "no window came up: " << program.readAllStandardError().toStdString();
}

// Sends `signal` to the running program and waits for its end. Call under ASSERT_NO_FATAL_FAILURE.
void SignalAndAwaitTheEnd(QProcess& program, int signal) {
  QElapsedTimer sinceSignal;
  sinceSignal.start();
  ASSERT_EQ(kill(static_cast<pid_t>(program.processId()), signal), 0);
  const bool ended = program.waitForFinished(20000);
  if (!ended) {
    program.kill();
    program.waitForFinished(5000);
  }
  ASSERT_TRUE(ended) << "still running after " << strsignal(signal);
  EXPECT_LT(sinceSignal.elapsed(), 5000);
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << strsignal(signal);
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
}

void RunAndSignal(const ProgramHome& home, int signal) {
  QProcess program;
  ASSERT_NO_FATAL_FAILURE(StartProgram(program, home));
  ASSERT_NO_FATAL_FAILURE(SignalAndAwaitTheEnd(program, signal));
}

TEST(BuiltProgram, EndsOnTermHupAndIntAsOnExitAndKeepsItsList) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    for (const bool withRuntimeDir : {false, true}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + (withRuntimeDir ? ", runtime folder" : ", no runtime folder"));
      ProgramHome home(withRuntimeDir);
      ASSERT_NO_FATAL_FAILURE(RunAndSignal(home, signal));
      EXPECT_FALSE(QFileInfo::exists(home.Workspace()));
      EXPECT_EQ(KeptNames(home.KeptList()), std::vector<std::string>{"kept"});
      // The lock is let go of: the next start is not refused.
      ASSERT_NO_FATAL_FAILURE(RunAndSignal(home, SIGTERM));
    }
  }
}

// Started with hangups ignored (nohup), the program keeps them ignored; SIGTERM still ends it as Exit does.
TEST(BuiltProgram, AHangupIgnoredAtTheStartStaysIgnored) {
  ProgramHome home(true);
  QProcess program;
  program.setChildProcessModifier([] { signal(SIGHUP, SIG_IGN); });
  ASSERT_NO_FATAL_FAILURE(StartProgram(program, home));
  ASSERT_EQ(kill(static_cast<pid_t>(program.processId()), SIGHUP), 0);
  EXPECT_FALSE(program.waitForFinished(1000));
  ASSERT_NO_FATAL_FAILURE(SignalAndAwaitTheEnd(program, SIGTERM));
  EXPECT_FALSE(QFileInfo::exists(home.Workspace()));
}

// Without a login runtime folder nothing at the old names in the shared temporary folder keeps the window
// from starting or from staging its converter, and a lock file left behind that nobody holds does not
// either.
TEST(BuiltProgram, StartsWhateverIsPlantedInTmpAndOverALockNobodyHolds) {
  ProgramHome home(false);
  const std::string tmp = home.tmp.Path();
  const std::string victim = home.tmp.File("victim");
  WriteFileBytes(victim, "someone's file");
  // The lock's and the workspace's old names, and the runtime folder Qt makes there without one.
  WriteFileBytes(tmp + "/" + LockName().toStdString(), "");
  ASSERT_EQ(symlink(victim.c_str(), (tmp + "/zelvotmp-" + std::to_string(getuid())).c_str()), 0);
  const passwd* user = getpwuid(getuid());
  ASSERT_NE(user, nullptr);
  ASSERT_EQ(mkfifo((tmp + "/runtime-" + user->pw_name).c_str(), 0666), 0);
  // The lock in its place, left empty by a copy that died before writing anything.
  ASSERT_TRUE(QDir().mkpath(home.RuntimeFolder()));
  ASSERT_EQ(chmod(QFile::encodeName(MachineFolder(Q(home.home.Path()) + "/.cache")).constData(), 0700), 0);
  ASSERT_EQ(chmod(QFile::encodeName(Q(home.home.Path()) + "/.cache/zelvo").constData(), 0700), 0);
  WriteFileBytes((home.RuntimeFolder() + LockName()).toStdString(), "");

  ASSERT_NO_FATAL_FAILURE(RunAndSignal(home, SIGTERM));
  EXPECT_FALSE(QFileInfo::exists(home.Workspace()));
  EXPECT_EQ(ReadFileBytes(victim), "someone's file");
  EXPECT_TRUE(QFileInfo(Q(tmp) + "/zelvotmp-" + QString::number(getuid())).isSymLink());
}

// The window as main builds and wires it, in this process: clean settings that keep the download list,
// and a workspace of the test's own.
class WiredWindow : public testing::Test {
 protected:
  WiredWindow() : tmpdir("TMPDIR", tmp.Path()), cache("XDG_CACHE_HOME", tmp.Path()), runtimeDir("XDG_RUNTIME_DIR", "") {
    Store().clear();
    Store().setValue("KeepDownloadList", "1");
    window = std::make_unique<TMainFrm>(boxes);
    pages = BuildPages(*window, KeptList());
    WireExitRequests(*window, exitSignals);
    window->Activated();
    workspace = window->WorkspaceDir();
  }
  ~WiredWindow() override {
    window.reset();
    Store().clear();
  }
  static QSettings Store() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "TarvaneSolutions", "Zelvo");
  }
  QString KeptList() const { return Q(tmp.File("kept/DownloadList.json")); }

  // Runs the event loop as main does; its status, or 99 when nothing ended it within 20 s.
  static int RunLoop() {
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    safety.start(20000);
    return QCoreApplication::exec();
  }

  TempDir tmp;
  ScopedEnv tmpdir, cache, runtimeDir;
  RecordingMessageBoxes boxes;
  TExitSignals exitSignals;  // before the window, as in main: it goes after the window
  std::unique_ptr<TMainFrm> window;
  TPages pages;
  QString workspace;
};

// SIGTERM 0.3 s after a row was added, while a conversion runs: the row is in the kept list, the converter
// is gone with its files, and so is the workspace; no box asked or told anything.
TEST_F(WiredWindow, ASignalSavesARowAddedJustBeforeAndEndsTheConversion) {
  ASSERT_FALSE(workspace.isEmpty());
  const QString fifo = Q(tmp.File("endless.flv"));  // ffmpeg waits on it for ever
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  TConverterCore& converter = pages.Converter->Core();
  converter.FlashVideoPath = fifo;
  converter.ConvertPath = Q(tmp.File("endless.avi"));
  converter.btnConvertClick();
  ASSERT_TRUE(converter.Converting());
  const pid_t group = converter.ScriptGroup();
  ASSERT_TRUE(QTest::qWaitFor([&] { return GroupRuns(group) && QFile::exists(workspace + "~tmp.cnv"); }, 10000));

  pages.Downloader->List().AddItem("added", "http://www.youtube.com/watch?v=added");
  QTimer::singleShot(300, [] { kill(getpid(), SIGTERM); });
  EXPECT_EQ(RunLoop(), 0);
  window.reset();  // main's scope ends

  EXPECT_EQ(KeptNames(KeptList()), std::vector<std::string>{"added"});
  EXPECT_TRUE(QTest::qWaitFor([&] { return !GroupRuns(group); }, 10000));
  EXPECT_FALSE(QFileInfo::exists(workspace));
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text.toStdString();
}

// Signals that come before the main loop runs end the program once it does, also when a box shown before
// it (a bad stored setting at the first activation) took them in its own loop; a burst ends it once.
TEST_F(WiredWindow, SignalsBeforeTheMainLoopEndItWhenItRuns) {
  pages.Downloader->List().AddItem("early", "http://www.youtube.com/watch?v=early");
  kill(getpid(), SIGHUP);
  kill(getpid(), SIGTERM);
  kill(getpid(), SIGINT);
  QEventLoop box;
  QTimer::singleShot(20000, &box, [&] { box.exit(99); });
  EXPECT_NE(box.exec(), 99) << "the box's loop was not ended";
  EXPECT_EQ(RunLoop(), 0);
  window.reset();
  EXPECT_EQ(KeptNames(KeptList()), std::vector<std::string>{"early"});
  EXPECT_FALSE(QFileInfo::exists(workspace));
}

// The session is ending while the person has the Options dialog open: the dialog ends with the program
// instead of waiting for an answer, and the list is saved.
TEST_F(WiredWindow, TheSessionsRequestToSaveEndsTheProgramFromAnOpenDialog) {
  auto* session = qApp->findChild<QSessionManager*>();
  ASSERT_NE(session, nullptr);
  pages.Downloader->List().AddItem("session", "http://www.youtube.com/watch?v=session");
  bool dialogReturned = false;
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(100, [&] { emit qGuiApp->commitDataRequest(*session); });
    window->OptionsFrm->exec();
    dialogReturned = true;
  });
  EXPECT_EQ(RunLoop(), 0);
  EXPECT_TRUE(dialogReturned);
  window.reset();
  EXPECT_EQ(KeptNames(KeptList()), std::vector<std::string>{"session"});
  EXPECT_FALSE(QFileInfo::exists(workspace));
}

}  // namespace

int main(int argc, char** argv) {
  // Settings of the in-process window go to a home of this run's own; also when only the test list is read.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TempDir home;
  qputenv("HOME", QByteArray::fromStdString(home.Path()));
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home.Path() + "/.config"));
  TZelvoApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
