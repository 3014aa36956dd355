// Zelvo: one copy per session, the main window with its pages (program_window.h), then the message loop.
// `zelvo FILE|URL...` opens video files on the Player page and downloads web addresses; a second start hands
// them to the copy already running over the single-instance channel and ends.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <clocale>
#include <cstdio>

#include "app/desktop_notifier.h"
#include "app/exit_signals.h"
#include "app/instance_channel.h"
#include "app/program_window.h"
#include "app/start_arguments.h"
#include "app/translations.h"
#include "downloads/kept_list.h"
#include "player/mpv_player.h"
#include "shell/artwork.h"
#include "shell/install_layout.h"
#include "shell/main_window.h"
#include "shell/qt_message_boxes.h"
#include "shell/settings_store.h"
#include "shell/single_instance.h"
#include "shell/skins.h"
#include "shell/startup_warmup.h"
#include "shell/web_links.h"
#include "shell/zelvo_application.h"
#include "zelvo_version.h"

namespace {

void DescribeCommandLine(QCommandLineParser& parser) {
  parser.setApplicationDescription(
      QCoreApplication::translate("CommandLine", "Downloads, converts and plays videos from video-sharing web sites."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("FILE|URL"),
                               QCoreApplication::translate("CommandLine",
                                                           "A video file to play, or the address of a video's web "
                                                           "page to download. A running Zelvo takes them over."),
                               QStringLiteral("[FILE|URL...]"));
}

// --help and --version answer on the terminal without a display: they are looked at before the window's
// application (which needs one) exists. Options of Qt's own are no error here; the full parse comes later.
void AnswerHelpOrVersion(int argc, char** argv) {
  bool asked = false;
  for (int i = 1; i < argc; ++i) {
    const QByteArray arg(argv[i]);
    if (arg == "--") break;
    if (arg == "-h" || arg == "--help" || arg == "-?" || arg == "--help-all" || arg == "-v" || arg == "--version")
      asked = true;
  }
  if (!asked) return;
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("zelvo"));
  QCoreApplication::setApplicationVersion(QString::fromLatin1(kZelvoVersion));
  InstallTranslations(app);
  QCommandLineParser parser;
  DescribeCommandLine(parser);
  parser.parse(QCoreApplication::arguments());
  if (parser.isSet(QStringLiteral("version"))) parser.showVersion();
  parser.showHelp(0);
}

}  // namespace

int main(int argc, char** argv) {
  AnswerHelpOrVersion(argc, argv);
  QuietPlayerLibraries();
  TStartupWarmup warmup;
  TZelvoApplication app(argc, argv);
  warmup.AwaitFonts();
  // Every box and window from here on, the "running yet" box of a second start too, speaks the user's language.
  InstallTranslations(app);
  app.setQuitOnLastWindowClosed(false);  // closing hides to the tray; only Exit ends the program
  // libmpv needs C number formatting once the application object exists.
  std::setlocale(LC_NUMERIC, "C");

  // The desktop matches the windows to the installed entry of this name, and shows its icon.
  QGuiApplication::setDesktopFileName(kApplicationId);
  app.setWindowIcon(ApplicationIcon());
  // The user's data folder (the kept download list) is named after the maker and the program.
  app.setOrganizationName(QStringLiteral("TarvaneSolutions"));
  app.setApplicationName(QStringLiteral("Zelvo"));
  app.setApplicationVersion(QString::fromLatin1(kZelvoVersion));

  // Qt has taken its own options (-platform, -style) out of the arguments by now.
  QCommandLineParser parser;
  DescribeCommandLine(parser);
  parser.process(app);
  const TStartArguments start = SortStartArguments(parser.positionalArguments(), QDir::currentPath());
  for (const QString& rejected : start.Rejected) std::fprintf(stderr, "zelvo: %s\n", qPrintable(rejected));

  TSingleInstance guard(kApplicationTitle);
  const QString socketPath = TInstanceChannel::SocketPathFor(guard.LockPath());
  if (!guard.TryAcquire()) {
    if (TInstanceChannel::HandOver(socketPath, ChannelArguments(start))) return 0;
    // The box wears the stored skin, like every other; a bad stored value just leaves the first one.
    int skin = 0;
    try {
      skin = Read(Setting::MainSkinIndex);
    } catch (const SettingsError&) {
    }
    ApplySkin(skin);
    app.setWindowIcon(ProgramIcon());
    QtMessageBoxes(nullptr).Show(IMessageBoxes::Kind::Information,
                                 QCoreApplication::translate("TSingleInstance", kRunningYetText),
                                 IMessageBoxes::Buttons::Ok);
    return 0;
  }
  // Second starts are heard from the first turn of the event loop on, once the window is there.
  TInstanceChannel channel;
  if (!socketPath.isEmpty() && !channel.Listen(socketPath))
    std::fprintf(stderr, "zelvo: a second start cannot reach this one (%s)\n", qPrintable(socketPath));

  // The stored skin is in place before the window's widgets exist, so they are styled once instead of being
  // styled and then restyled; the window's own load at its first activation finds it applied (and reports a
  // bad stored value).
  try {
    TOptionsState stored;
    LoadSettings(stored);
    ApplySkin(stored.SkinIndex);
  } catch (const SettingsError&) {
  }

  // From here on a signal to end waits for the window, which makes the workspace, and then ends it as Exit
  // does; before, there is nothing to save or remove.
  TExitSignals exitSignals;
  QtMessageBoxes boxes;
  TMainFrm mainFrm(boxes);
  boxes.SetParent(&mainFrm);
  const TPages pages = BuildPages(mainFrm, KeptListPath());
  WireExitRequests(mainFrm, exitSignals);
  WireNotifications(mainFrm, pages);
  WireSecondStarts(mainFrm, pages, channel);

  if (const QScreen* screen = QGuiApplication::primaryScreen())
    mainFrm.move(screen->availableGeometry().center() - mainFrm.rect().center());
  // The stored skin and settings are in place before the first paint; each activation loads them again.
  mainFrm.Activated();
  mainFrm.show();
  OpenStartArguments(mainFrm, pages, start);
  // When the loop ends the window goes with this scope, in the order WireShutdown writes down.
  return app.exec();
}
