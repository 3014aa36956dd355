#include "app/program_window.h"

#include <QCoreApplication>
#include <QPointer>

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
      &window, [downloads = QPointer<TDownloaderPage>(downloads), player = QPointer<TPlayerPage>(pages.Player)] {
        if (downloads) downloads->Keeper().Flush();
        if (player) player->ShutDown();
      });
}
