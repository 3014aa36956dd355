#pragma once
// A download list over recording views, with a downloads folder in a temporary directory.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

#include "common/recording_boxes.h"
#include "common/test_server.h"
#include "downloads/download_list.h"
#include "recording_views.h"

struct ListFixture {
  ListFixture() {
    options.SavePath = QString::fromStdString(folder.Path()) + QStringLiteral("/Zelvo Downloads/");
    // Download on a failed item explains its failure; the tests of continuing turn this on.
    options.ContinuePartial = false;
    list = std::make_unique<TDownloadList>(rows, gauge, button, boxes, options);
  }

  std::shared_ptr<TDownloadItem> Item(int row) const { return list->DownloadItems().at(static_cast<std::size_t>(row)); }
  QString Cell(int row, int column) const { return rows.Cell(row, column); }
  std::string Target(const QString& name) const {
    return (options.SavePath + name + QStringLiteral(".flv")).toStdString();
  }
  // Where the video is until it is whole.
  std::string Partial(const QString& name) const { return Target(name) + ".part"; }

  TempDir folder;
  TOptionsState options;
  RecordingList rows;
  RecordingGauge gauge;
  RecordingButton button;
  RecordingMessageBoxes boxes;
  std::unique_ptr<TDownloadList> list;
};

// Runs the UI thread's events until the condition holds; false when it never does (a hung job).
inline bool RunUntil(const std::function<bool()>& condition) {
  QDeadlineTimer limit(60000);
  QTimer wake;  // the condition may change without an event of its own: look again every few ms
  wake.start(5);
  while (!condition()) {
    if (limit.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}
