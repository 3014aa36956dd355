// Takes pictures of the real window in the states worth a look, under an X server (xvfb-run): rows finished at
// 100, the queue, a dropped link, the speed beside the gauge, a larger window and the full-screen player (the
// videos come from a loopback server); then the Options dialog's pages and the Add dialog. The texts are in the
// language LANG names, as the program chooses it. Usage: window_shots OUTPUT_FOLDER
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QLocale>
#include <QMimeData>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/program_window.h"
#include "app/translations.h"
#include "common/recording_boxes.h"
#include "common/test_server.h"
#include "downloads/add_dialog.h"
#include "downloads/download_list.h"
#include "downloads/downloader_page.h"
#include "player/flv_fixture.h"
#include "player/player_page.h"
#include "shell/main_window.h"
#include "shell/options_dialog.h"
#include "shell/zelvo_application.h"

namespace {

// A predictable filling for the served videos: 0, 7, 14 and so on, wrapping at 251, so index 36
// gives 252 % 251 = 1. The pattern repeats every 251 bytes.
std::string Bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: window_shots OUTPUT_FOLDER\n");
    return 2;
  }
  // The folder and the variables come before the application and the window, so both start with
  // the temporary places and are gone before these are undone.
  TempDir tmp;
  ScopedEnv tmpdir("TMPDIR", tmp.Path());
  ScopedEnv cache("XDG_CACHE_HOME", tmp.Path());
  ScopedEnv config("XDG_CONFIG_HOME", tmp.File("config"));
  ScopedEnv runtime("XDG_RUNTIME_DIR", "");
  TZelvoApplication app(argc, argv);
  InstallTranslations(app);
  // Set only after the translations are installed: the texts keep the language of LANG, while
  // whatever is formatted with the default locale looks the same in every run.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);

  RecordingMessageBoxes boxes;
  TMainFrm window(boxes);
  TPages pages = BuildPages(window, QString::fromStdString(tmp.File("kept/DownloadList.json")));
  window.move(0, 0);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;
  window.Activated();
  window.Options().SavePath = QString::fromStdString(tmp.Path()) + "/downloads/";
  // With six slow downloads started later, this limit leaves three running and three waiting,
  // which is what the second picture is meant to show.
  window.Options().MaxDownloads = 3;
  TDownloadList& list = pages.Downloader->List();
  QTreeWidget* rows = pages.Downloader->lvDownloader;

  // The wait runs the event loop, so pending layout and painting reach the screen first. The
  // picture is taken from the screen rather than from the widget, so it includes the window's
  // frame.
  const auto shot = [&](const char* name, bool wholeScreen = false) {
    QTest::qWait(700);
    const QRect area = window.frameGeometry();
    const QPixmap picture = wholeScreen
                                ? window.screen()->grabWindow(0)
                                : window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QString file = out + "/" + name + ".png";
    picture.save(file);
    std::printf("%s %dx%d\n", qPrintable(file), picture.width(), picture.height());
  };
  // Gives false after 60 seconds. The callers only print a line then and go on, so the remaining
  // pictures are still taken.
  const auto settle = [&] { return QTest::qWaitFor([&] { return list.AllJobsEnded(); }, 60000); };

  TestServer server;
  const char* const names[] = {"Holiday by the sea", "Cat on the piano", "Train to the mountains", "Birthday cake",
                               "Rain in the city"};
  for (int i = 0; i < 5; ++i) {
    const std::string path = "/clip" + std::to_string(i);
    // The sizes grow from 300 KiB for the first clip to 300 + 4 * 90 = 660 KiB for the last. The
    // list is given the .html address, so the video has to be found through the page's <embed>.
    server.Route(path + ".flv", {.body = Bytes(300 * 1024 + i * 90 * 1024), .contentType = "video/x-flv"});
    server.Route(path + ".html", {.body = "<embed src=\"" + server.Url(path + ".flv") + "\">"});
    list.AddItem(QString::fromLatin1(names[i]), QString::fromStdString(server.Url(path + ".html")));
  }
  list.SelectAll();
  list.DownloadAction();
  if (!settle()) std::printf("downloads did not end\n");
  rows->clearSelection();
  shot("1-rows-complete");

  const char* const slow[] = {"Concert live",  "Football final", "Garden tour",
                              "Cooking pasta", "Old film",       "Space launch"};
  // The new rows start after those already listed. Only they are selected below, so DownloadAction
  // leaves the finished ones alone.
  const int first = rows->topLevelItemCount();
  for (int i = 0; i < 6; ++i) {
    const std::string path = "/slow" + std::to_string(i);
    // 40 MiB with a delay at each chunk keeps these transfers going through the pictures that
    // follow, until they are stopped further down.
    server.Route(path + ".flv", {.body = Bytes(40 * 1024 * 1024), .contentType = "video/x-flv", .chunkDelayMs = 90});
    server.Route(path + ".html", {.body = "<embed src=\"" + server.Url(path + ".flv") + "\">"});
    list.AddItem(QString::fromLatin1(slow[i]), QString::fromStdString(server.Url(path + ".html")));
  }
  rows->clearSelection();
  for (int row = first; row < first + 6; ++row) rows->topLevelItem(row)->setSelected(true);
  list.DownloadAction();
  QTest::qWait(3000);
  rows->clearSelection();
  rows->topLevelItem(first)->setSelected(true);
  shot("2-queue-3-running");
  QTest::qWait(2500);
  shot("4-speed-and-time-left");

  QMimeData mime;
  mime.setData("text/uri-list", "http://www.example.com/watch?v=dropped\r\n");
  const QPoint at = rows->viewport()->rect().center();
  // The entering event is sent before the drop, as in a real drag. Both go to the viewport, which
  // is where a scrolling view receives them, and `mime` must outlive them because they only point
  // to it.
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(rows->viewport(), &enter);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(rows->viewport(), &drop);
  shot("3-dropped-link-row");
  window.ShowPage(TPage::Converter);
  shot("3b-converter-page");
  window.ShowPage(TPage::Downloader);

  window.Options().GetFromIndex = 1;  // whole addresses, which take the room a larger window gives
  // The options were changed directly, so the pages have to be told before the picture is taken.
  window.Notices().SettingsApplied.Tell();
  window.resize(1180, 760);
  rows->topLevelItem(first)->setSelected(true);
  shot("5-grown-window");
  list.SelectAll();
  // The items are collected first, because stopping a download can change the list of running jobs
  // while it is being walked through. The shared pointers keep the items alive meanwhile.
  std::vector<std::shared_ptr<TDownloadItem>> running;
  for (const auto& job : list.RunningJobs()) running.push_back(job->Item());
  for (const auto& item : running) list.StopDownload(item);
  if (!settle()) std::printf("downloads did not end\n");

  const QString video = QString::fromStdString(tmp.File("pattern.flv"));
  MakeTestFlv(video, 20);
  window.ShowPage(TPage::Player);
  pages.Player->Slots().LoadVideo(video);
  // The player may not exist yet right after loading, so the pointer is tested before the
  // position. A position past 1 shows that the video is really moving.
  if (!QTest::qWaitFor([&] { return pages.Player->Player() && pages.Player->Player()->Position() > 1; }, 30000))
    std::printf("the player did not start\n");
  shot("6-grown-player");
  pages.Player->ApplyKey(TPlayerKey::ToggleFullScreen);
  QTest::qWait(1500);
  // The whole screen is taken here, since the full-screen picture is not bound to the main
  // window's frame.
  shot("7-full-screen-player", true);
  pages.Player->ApplyKey(TPlayerKey::LeaveFullScreen);
  // The player is shut down while its page and the window still exist.
  pages.Player->ShutDown();

  TOptionsFrm& options = *window.OptionsFrm;
  options.move(40, 40);
  for (int page = 0; page < options.PageControl->count(); ++page) {
    options.PageControl->setCurrentIndex(page);
    options.show();
    QTest::qWait(500);
    const QRect area = options.frameGeometry();
    const QString file = out + "/8-options-" + QString::number(page) + ".png";
    options.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(file);
    std::printf("%s\n", qPrintable(file));
  }
  options.hide();
  TAddFrm& add = *pages.Downloader->AddFrm;
  add.move(40, 40);
  add.show();
  QTest::qWait(500);
  const QRect addArea = add.frameGeometry();
  add.screen()->grabWindow(0, addArea.x(), addArea.y(), addArea.width(), addArea.height()).save(out + "/9-add.png");
  std::printf("%s\n", qPrintable(out + "/9-add.png"));
  add.hide();
  // Message boxes were recorded instead of shown, so none could block the run or cover a picture;
  // their texts are printed here to be noticed.
  for (const auto& box : boxes.shown) std::printf("box: %s\n", qPrintable(box.text));
  return 0;
}
