// Measures the download list through its real widgets (offscreen): an import, a refresh, a download.
//   downloads_bench import FILE        seconds to load a list file of addresses, and the rows it added
//   downloads_bench refresh ROWS       seconds for one RefreshList over ROWS rows
//   downloads_bench download ADDRESS FOLDER   seconds to download a video page's stream into FOLDER
//   downloads_bench keep ROWS FOLDER   seconds the window's thread spends on one save of a kept list of
//                                      ROWS rows into FOLDER, then seconds until it is on disk
//   downloads_bench delete ROWS FOLDER seconds the window is held by Delete on ROWS selected rows, every other
//                                      row of a kept list of twice as many, until the list is shown again
//   downloads_bench tree TEXTS         seconds for a plain QTreeWidget of five columns to show the rows of
//                                      TEXTS (one cell a line), read and added one by one as a program would
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "downloads/download_list.h"
#include "downloads/downloader_panel.h"
#include "downloads/list_keeper.h"

namespace {

class SilentBoxes : public IMessageBoxes {
 public:
  Answer Show(Kind, const QString& text, Buttons buttons) override {
    std::fprintf(stderr, "box: %s\n", text.toUtf8().constData());
    return buttons == Buttons::YesNo ? questionAnswer : Answer::Ok;
  }
  Answer questionAnswer = Answer::No;
};

// The yardstick: a QTreeWidget laid out as the list is, nothing else, filled the plain way.
int PlainTree(const QString& path) {
  QElapsedTimer clock;
  QTreeWidget tree;
  tree.setColumnCount(5);
  tree.setHeaderLabels({QStringLiteral("Video Name"), QStringLiteral("Type"), QStringLiteral("Get From"),
                        QStringLiteral("Status (%)"), QStringLiteral("Size (KB)")});
  tree.setRootIsDecorated(false);
  tree.setUniformRowHeights(true);
  tree.resize(800, 600);
  tree.show();
  QCoreApplication::processEvents();
  clock.start();
  QFile in(path);
  if (!in.open(QIODevice::ReadOnly)) return 1;
  QTextStream texts(&in);
  QStringList row;
  for (QString line; texts.readLineInto(&line);) {
    row << line;
    if (row.size() == 5) {
      tree.addTopLevelItem(new QTreeWidgetItem(row));
      row.clear();
    }
  }
  QCoreApplication::processEvents();
  std::printf("%.6f %d\n", static_cast<double>(clock.nsecsElapsed()) / 1e9, tree.topLevelItemCount());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 3) return 2;
  if (std::strcmp(argv[1], "tree") == 0) return PlainTree(QString::fromLocal8Bit(argv[2]));
  SilentBoxes boxes;
  TOptionsState options;
  options.SavePath = QStringLiteral("/tmp/");
  if (argc > 3) options.SavePath = QString::fromLocal8Bit(argv[3]) + QStringLiteral("/");
  TDownloaderPanel page(boxes, options);
  page.resize(800, 600);
  page.show();
  TDownloadList& list = page.List();
  QElapsedTimer clock;

  if (std::strcmp(argv[1], "import") == 0) {
    clock.start();
    list.LoadList(QString::fromLocal8Bit(argv[2]));
    QCoreApplication::processEvents();
    std::printf("%.6f %d\n", static_cast<double>(clock.nsecsElapsed()) / 1e9,
                static_cast<int>(list.DownloadItems().size()));
    return 0;
  } else if (std::strcmp(argv[1], "refresh") == 0) {
    const int rows = std::atoi(argv[2]);
    for (int i = 0; i < rows; ++i)
      list.AddItem(QStringLiteral("video %1").arg(i), QStringLiteral("http://www.youtube.com/watch?v=%1").arg(i));
    options.GetFromIndex = 2;
    options.StatusIndex = 1;
    QCoreApplication::processEvents();
    clock.start();
    list.RefreshList();
    QCoreApplication::processEvents();
  } else if (std::strcmp(argv[1], "download") == 0) {
    list.AddItem(QStringLiteral("bench"), QString::fromLocal8Bit(argv[2]));
    page.lvDownloader->topLevelItem(0)->setSelected(true);
    // The main window's 100 ms timer moves the gauge meanwhile.
    QTimer gaugeTimer;
    QObject::connect(&gaugeTimer, &QTimer::timeout, [&list] { list.UpdateGauge(); });
    gaugeTimer.start(100);
    clock.start();
    page.btnDownload->click();
    // The caption changes in the job's finish event, as the last byte is on disk. The loop sleeps
    // between looks so that it takes no more of the machine than the window itself would.
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
      if (page.btnDownload->text() == QStringLiteral("Downloaded") || list.AllJobsEnded()) loop.quit();
    });
    look.start(2);
    loop.exec();
    if (page.btnDownload->text() != QStringLiteral("Downloaded")) {
      std::fprintf(stderr, "download did not complete\n");
      return 1;
    }
  } else if (std::strcmp(argv[1], "keep") == 0) {
    const int rows = std::atoi(argv[2]);
    for (int i = 0; i < rows; ++i)
      list.AddItem(QStringLiteral("video %1").arg(i), QStringLiteral("http://www.youtube.com/watch?v=%1").arg(i));
    for (int i = 0; i < rows; i += 3) {
      list.DownloadItems()[static_cast<std::size_t>(i)]->TotalSize = 123456789;
      list.DownloadItems()[static_cast<std::size_t>(i)]->Downloaded = 23456789;
    }
    options.KeepList = true;
    const QString path = options.SavePath + QStringLiteral("DownloadList.json");
    QFile::remove(path);  // the list of a round before is not brought back
    TListKeeper keeper(list, options, boxes, path);
    list.OnChanged = [&keeper] { keeper.Changed(); };
    keeper.SettingsApplied();
    list.AddItem(QStringLiteral("one more"), QStringLiteral("http://www.youtube.com/watch?v=more"));
    clock.start();
    keeper.Save();
    const double windowSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    keeper.WaitForWrites();
    if (keeper.Saves() != 1) {
      std::fprintf(stderr, "the list was not saved\n");
      return 1;
    }
    std::printf("%.6f ", windowSeconds);
  } else if (std::strcmp(argv[1], "delete") == 0) {
    const int rows = std::atoi(argv[2]);
    std::vector<TKeptRow> kept(static_cast<std::size_t>(rows) * 2);
    for (std::size_t i = 0; i < kept.size(); ++i) {
      kept[i].Name = "video " + std::to_string(i);
      kept[i].URL = "http://www.youtube.com/watch?v=" + std::to_string(i);
      kept[i].FileName = options.SavePath.toStdString() + kept[i].Name + ".flv";
    }
    options.KeepList = true;
    const QString path = options.SavePath + QStringLiteral("DownloadList.json");
    QFile::remove(path);
    TListKeeper keeper(list, options, boxes, path);
    list.OnChanged = [&keeper] { keeper.Changed(); };
    keeper.SettingsApplied();
    list.RestoreKept(kept);
    // Every other row: as many separate ranges as rows, the selection's hardest shape.
    QItemSelection every;
    const QAbstractItemModel& model = *page.lvDownloader->model();
    for (int row = 1; row < rows * 2; row += 2) every.select(model.index(row, 0), model.index(row, 4));
    page.lvDownloader->selectionModel()->select(every, QItemSelectionModel::ClearAndSelect);
    QCoreApplication::processEvents();
    boxes.questionAnswer = IMessageBoxes::Answer::Yes;
    clock.start();
    list.DeleteAction();
    QCoreApplication::processEvents();
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    if (page.lvDownloader->topLevelItemCount() != rows || static_cast<int>(list.DownloadItems().size()) != rows ||
        list.DownloadItems().back()->Name != "video " + std::to_string(rows * 2 - 2)) {
      std::fprintf(stderr, "the selected rows were not deleted\n");
      return 1;
    }
    keeper.Flush();
    if (keeper.Saves() != 1 || LoadKeptList(path).Rows.size() != static_cast<std::size_t>(rows)) {
      std::fprintf(stderr, "the list was not saved once after the delete\n");
      return 1;
    }
    std::printf("%.6f\n", seconds);
    return 0;
  } else {
    return 2;
  }
  std::printf("%.6f\n", static_cast<double>(clock.nsecsElapsed()) / 1e9);
  return 0;
}
