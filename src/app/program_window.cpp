#include "app/program_window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QSessionManager>

#include "app/desktop_notifier.h"
#include "app/exit_signals.h"
#include "app/instance_channel.h"
#include "app/start_arguments.h"
#include "converter/converter_page.h"
#include "downloads/download_list.h"
#include "downloads/downloader_page.h"
#include "downloads/engine_words.h"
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

TDesktopNotifier* WireNotifications(TMainFrm& window, const TPages& pages) {
  auto* notifier = new TDesktopNotifier(
      window, [&window] { return window.Options().Notify; }, [&window] { return window.TrayIcon; }, &window);
  pages.Downloader->List().OnJobEnded = [notifier](const TDownloadItem& item, const JobOutcome& outcome) {
    if (outcome.kind == JobEnd::Stopped) return;  // the person stopped it: nothing to tell
    const QString name = QString::fromStdString(item.Name);
    // The engine's words in the user's language, the system's reason after them as it is.
    const QString reason = EngineWords(TextsOf(outcome).line, TextsOf(outcome.code).line);
    const TNotification notice = DownloadNotice(outcome.kind == JobEnd::Completed, name, reason);
    notifier->Tell(notice.Title, notice.Body);
  };
  pages.Converter->Core().OnEnded = [notifier](bool succeeded, const QString& output, const QString& reason) {
    const TNotification notice = ConversionNotice(succeeded, QFileInfo(output).fileName(), reason);
    notifier->Tell(notice.Title, notice.Body);
  };
  return notifier;
}

void OpenStartArguments(TMainFrm& window, const TPages& pages, const TStartArguments& arguments) {
  TDownloadList& list = pages.Downloader->List();
  bool added = false;
  for (const QString& address : arguments.Addresses) {
    const std::size_t before = list.DownloadItems().size();
    list.ImportLine(address);
    if (list.DownloadItems().size() == before) continue;  // listed already: it keeps its state
    list.StartDownload(list.DownloadItems().back());
    added = true;
  }
  if (added) window.ShowPage(TPage::Downloader);
  // The Player holds one video: the last one named is the one that stays.
  if (!arguments.Videos.isEmpty()) {
    window.ShowPage(TPage::Player);
    pages.Player->Slots().LoadVideo(arguments.Videos.last());
  }
}

void WireSecondStarts(TMainFrm& window, const TPages& pages, TInstanceChannel& channel) {
  channel.SetHandler([&window, pages](const QStringList& arguments) {
    BringToFront(window);
    // The sender made every path absolute.
    OpenStartArguments(window, pages, SortStartArguments(arguments, QDir::rootPath()));
  });
}

void BringToFront(TMainFrm& window) {
  if (!window.isVisible() || window.isMinimized()) window.showNormal();
  window.raise();
  window.activateWindow();
  // Window managers that keep the focus where it is (focus-stealing prevention) mark the window instead.
  QApplication::alert(&window);
}
