#include "app/program_window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QSessionManager>

#include "app/exit_signals.h"
#include "converter/converter_page.h"
#include "downloads/download_list.h"
#include "downloads/downloader_page.h"
#include "downloads/list_keeper.h"
#include "player/player_page.h"
#include "shell/main_window.h"

TPages BuildPages(TMainFrm& window, const QString& keptListPath) {
  TPages pages;
  pages.Downloader = new TDownloaderPage(window, keptListPath);
  window.SetPage(TPage::Downloader, pages.Downloader);
  window.UseDownloads(pages.Downloader);
  pages.Converter = new TConverterPage(window);
  window.SetPage(TPage::Converter, pages.Converter);
  pages.Player = new TPlayerPage(window);
  window.SetPage(TPage::Player, pages.Player);
  WireShutdown(window, pages);
  return pages;
}

void WireShutdown(TMainFrm& window, const TPages& pages) {
  TDownloaderPage* downloads = pages.Downloader;
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, downloads,
                   [downloads] { downloads->List().Close(); });
  window.Notices().AboutToQuit.Listen(
      &window, [downloads = QPointer<TDownloaderPage>(downloads), player = QPointer<TPlayerPage>(pages.Player),
                converter = QPointer<TConverterPage>(pages.Converter)] {
        if (downloads) downloads->Keeper().Flush();
        if (player) player->ShutDown();
        if (converter) converter->Core().StopAtExit();
      });
}

void WireExitRequests(TMainFrm& window, TExitSignals& exitSignals) {
  exitSignals.Watch([&window] { window.ExitWithoutQuestions(); });
  // What must be saved is saved as the window goes, right after the loop ends; the session manager's
  // answer waits for nothing the person would have to do.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    QObject::connect(app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager&) { window.ExitWithoutQuestions(); });
}
