// The start of the window with the user's kept download list: builds the main window and its pages as the
// program does, shows it, and prints the wall-clock time (seconds since the epoch, comparable with bash's
// EPOCHREALTIME) at which the kept rows are all in the list and painted, then the rows; it ends without
// tearing the list down. The script that starts it takes the time before, so both ends are the same clock.
//   kept_start_bench ROWS     ROWS: how many rows the kept list holds
#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/program_window.h"
#include "downloads/downloader_page.h"
#include "downloads/kept_list.h"
#include "downloads/list_keeper.h"
#include "shell/main_window.h"

namespace {

class SilentBoxes : public IMessageBoxes {
 public:
  Answer Show(Kind, const QString& text, Buttons) override {
    std::fprintf(stderr, "box: %s\n", text.toUtf8().constData());
    return Answer::Ok;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) return 2;
  const int rows = std::atoi(argv[1]);
  app.setOrganizationName(QStringLiteral("TarvaneSolutions"));
  app.setApplicationName(QStringLiteral("Zelvo"));
  SilentBoxes boxes;
  TMainFrm window(boxes);
  const TPages pages = BuildPages(window, KeptListPath());
  window.Activated();
  window.show();
  TDownloaderPage& page = *pages.Downloader;
  const QDeadlineTimer limit(120000);
  QTimer wake;  // the loop looks again now and then, even when nothing else happens
  wake.start(100);
  while (page.lvDownloader->topLevelItemCount() < rows || page.Keeper().Restoring()) {
    if (limit.hasExpired()) {
      std::fprintf(stderr, "the kept rows did not come back: %d of %d\n", page.lvDownloader->topLevelItemCount(), rows);
      return 1;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  // The list lays itself out and paints with every row in it.
  QCoreApplication::processEvents();
  page.lvDownloader->viewport()->repaint();
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const long long micro = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
  std::printf("%lld.%06lld %d\n", micro / 1000000, micro % 1000000, page.lvDownloader->topLevelItemCount());
  std::fflush(stdout);
  std::quick_exit(0);
}
