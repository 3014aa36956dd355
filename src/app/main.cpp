// Zelvo: one copy per session, the main window with its pages (program_window.h), then the message loop.
#include <QGuiApplication>
#include <QScreen>
#include <clocale>

#include "app/exit_signals.h"
#include "app/program_window.h"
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

int main(int argc, char** argv) {
  QuietPlayerLibraries();
  TStartupWarmup warmup;
  TZelvoApplication app(argc, argv);
  warmup.AwaitFonts();
  app.setQuitOnLastWindowClosed(false);  // closing hides to the tray; only Exit ends the program
  // libmpv needs C number formatting once the application object exists.
  std::setlocale(LC_NUMERIC, "C");

  // The desktop matches the windows to the installed entry of this name, and shows its icon.
  QGuiApplication::setDesktopFileName(kApplicationId);
  app.setWindowIcon(ApplicationIcon());
  // The user's data folder (the kept download list) is named after the maker and the program.
  app.setOrganizationName(QStringLiteral("TarvaneSolutions"));
  app.setApplicationName(QStringLiteral("Zelvo"));

  TSingleInstance guard(kApplicationTitle);
  if (!guard.TryAcquire()) {
    // The box wears the stored skin, like every other; a bad stored value just leaves the first one.
    int skin = 0;
    try {
      skin = Read(Setting::MainSkinIndex);
    } catch (const SettingsError&) {
    }
    ApplySkin(skin);
    app.setWindowIcon(ProgramIcon());
    QtMessageBoxes(nullptr).Show(IMessageBoxes::Kind::Information, kRunningYetText, IMessageBoxes::Buttons::Ok);
    return 0;
  }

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
  BuildPages(mainFrm, KeptListPath());
  WireExitRequests(mainFrm, exitSignals);

  if (const QScreen* screen = QGuiApplication::primaryScreen())
    mainFrm.move(screen->availableGeometry().center() - mainFrm.rect().center());
  // The stored skin and settings are in place before the first paint; each activation loads them again.
  mainFrm.Activated();
  mainFrm.show();
  // When the loop ends the window goes with this scope, in the order WireShutdown writes down.
  return app.exec();
}
