// The page's widgets end to end under the offscreen platform, with a loopback server for the videos.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <QtTest/QTest>

#include "common/recording_boxes.h"
#include "common/scripted_picker.h"
#include "common/test_server.h"
#include "downloads/add_dialog.h"
#include "downloads/download_list.h"
#include "downloads/downloader_panel.h"
#include "downloads/list_widgets.h"
#include "list_fixture.h"

namespace {

using Answer = IMessageBoxes::Answer;

class DownloaderPage : public ::testing::Test {
 protected:
  DownloaderPage() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    options.SavePath = QString::fromStdString(folder.Path()) + QStringLiteral("/Zelvo Downloads/");
    page = std::make_unique<TDownloaderPanel>(boxes, options);
    page->resize(600, 400);
    page->show();
  }

  // What the person does while the modal Add dialog is open.
  void WhileDialogOpen(std::function<void(TAddFrm&)> person) {
    QTimer::singleShot(0, page.get(), [this, person] {
      page->AddFrm->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(page->AddFrm));
      person(*page->AddFrm);
    });
  }

  // Types a name and an address and presses Enter in the address field.
  void AddThroughDialog(const QString& name, const QString& address) {
    WhileDialogOpen([name, address](TAddFrm& dialog) {
      QTest::keyClicks(dialog.edtVideoName, name);
      dialog.edtVideoURL->setText(address);
      dialog.edtVideoURL->setFocus();
      QTest::keyClick(dialog.edtVideoURL, Qt::Key_Return);
    });
    page->btnAddClick();
  }

  QString Cell(int row, int column) const { return page->lvDownloader->topLevelItem(row)->text(column); }
  void SelectRow(int row) {
    page->lvDownloader->clearSelection();
    page->lvDownloader->topLevelItem(row)->setSelected(true);
  }
  QString VideoPage(const std::string& path, const std::string& video, TestResponse stream = {}) {
    stream.body = video;
    stream.contentType = "video/x-flv";
    server.Route(path + ".flv", stream);
    server.Route(path + ".html", {.body = "<embed src=\"" + server.Url(path + ".flv") + "\">"});
    return QString::fromStdString(server.Url(path + ".html"));
  }
  std::string Target(const char* name) const { return folder.File("Zelvo Downloads/") + name + ".flv"; }

  TempDir folder;
  TOptionsState options;
  RecordingMessageBoxes boxes;
  TestServer server;
  std::unique_ptr<TDownloaderPanel> page;
};

QList<int> list_selected(QTreeWidget* list) {
  QList<int> rows;
  for (const QModelIndex& index : list->selectionModel()->selectedRows()) rows << index.row();
  return rows;
}

std::string Video(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  return bytes;
}

}  // namespace

TEST_F(DownloaderPage, ListLooksAsLaidOut) {
  QTreeWidget* list = page->lvDownloader;
  const QStringList captions{"Video Name", "Type", "Get From", "Status (%)", "Size (KB)"};
  const int widths[] = {140, 40, 120, 75, 75};
  for (int column = 0; column < 5; ++column) {
    EXPECT_EQ(list->headerItem()->text(column), captions[column]);
    if (column < 4) {
      EXPECT_EQ(list->columnWidth(column), widths[column]);
    }
  }
  // The last column takes the room that is left.
  EXPECT_GE(list->columnWidth(4), widths[4]);
  EXPECT_EQ(list->header()->sectionViewportPosition(4) + list->columnWidth(4), list->viewport()->width());
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
  QStringList entries;
  for (QAction* a : page->popDownloader->actions())
    entries << (a->isSeparator() ? QStringLiteral("-") : a->text() + QLatin1Char(' ') + a->shortcut().toString());
  EXPECT_EQ(entries, (QStringList{"Start/Stop ", "Try again Ctrl+R", "Open Ctrl+Return",
                                  "Open containing folder Ctrl+Shift+Return", "Copy address Ctrl+C", "-", "Add... Ins",
                                  "Delete Del", "-", "Select All Ctrl+A", "Clear finished Ctrl+Shift+Del", "-",
                                  "Properties Alt+Return"}));
  QStringList buttons;
  for (QPushButton* b : {page->btnAdd, page->btnDelete, page->btnDownload, page->btnConvert, page->btnPlay})
    buttons << b->text();
  EXPECT_EQ(buttons, (QStringList{"&Add", "&Delete", "Down&load", "&Convert", "&Play"}));
  EXPECT_EQ(page->ProgressBar->format(), "%p%");
}

// The rows keep their five texts in one string: each change of one cell, longer, shorter, empty or not ASCII,
// leaves the others as they were, tells the view, and each column keeps its alignment.
TEST(ListRows, EachCellKeepsItsTextThroughChangesOfTheOthers) {
  QTreeWidget tree;
  tree.setColumnCount(5);
  TTreeListView view(&tree);
  view.AppendRow({"Vidéo", "FLV", "YouTube", "0", "0.0"});
  view.AppendRow({"second", "FLV", "Google", "0", "0.0"});
  QSignalSpy changed(tree.model(), &QAbstractItemModel::dataChanged);
  struct Edit {
    int column;
    QString text;
    QStringList row;  // the first row's five texts afterwards
  };
  const Edit edits[] = {
      {kColStatus, "12", {"Vidéo", "FLV", "YouTube", "12", "0.0"}},
      {kColName, "", {"", "FLV", "YouTube", "12", "0.0"}},
      {kColName, "日本語の動画 ü", {"日本語の動画 ü", "FLV", "YouTube", "12", "0.0"}},
      {kColSize, "1,234.5", {"日本語の動画 ü", "FLV", "YouTube", "12", "1,234.5"}},
      {kColGetFrom,
       "http://www.youtube.com/watch?v=abc",
       {"日本語の動画 ü", "FLV", "http://www.youtube.com/watch?v=abc", "12", "1,234.5"}},
      {kColType, "MP4", {"日本語の動画 ü", "MP4", "http://www.youtube.com/watch?v=abc", "12", "1,234.5"}},
      {kColGetFrom, "Y", {"日本語の動画 ü", "MP4", "Y", "12", "1,234.5"}},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.text.toStdString());
    changed.clear();
    view.SetCell(0, e.column, e.text);
    for (int column = 0; column < 5; ++column) {
      EXPECT_EQ(tree.topLevelItem(0)->text(column), e.row[column]) << column;
      EXPECT_EQ(tree.topLevelItem(1)->text(column), (QStringList{"second", "FLV", "Google", "0", "0.0"})[column]);
    }
    EXPECT_FALSE(changed.isEmpty());
  }
  const Qt::Alignment alignments[] = {Qt::AlignLeft, Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignLeft, Qt::AlignRight};
  for (int column = 0; column < 5; ++column) {
    const QVariant alignment = tree.model()->data(tree.model()->index(1, column), Qt::TextAlignmentRole);
    EXPECT_EQ(alignment.value<Qt::Alignment>(), alignments[column] | Qt::AlignVCenter) << column;
  }
}

namespace {

// A list of the page's kind, shown, with rows "r0", "r1", ... appended at once.
struct ShownList {
  explicit ShownList(int rows) : view(&tree) {
    tree.setColumnCount(5);
    tree.setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree.setSelectionBehavior(QAbstractItemView::SelectRows);
    tree.setUniformRowHeights(true);
    tree.resize(300, 200);
    tree.show();
    std::vector<QStringList> texts;
    for (int row = 0; row < rows; ++row)
      texts.push_back({QStringLiteral("r%1").arg(row), "FLV", "YouTube", "0", "0.0"});
    view.AppendRows(texts);
  }
  void Select(const std::set<int>& rows, int current) {
    QItemSelection selection;
    for (int row : rows) selection.select(tree.model()->index(row, 0), tree.model()->index(row, 4));
    tree.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (current >= 0)
      tree.selectionModel()->setCurrentIndex(tree.model()->index(current, 0), QItemSelectionModel::NoUpdate);
  }
  QStringList Names() const {
    QStringList names;
    for (int row = 0; row < tree.topLevelItemCount(); ++row) names << tree.topLevelItem(row)->text(0);
    return names;
  }
  // The selection as the selection model holds it and as the rows say it.
  std::pair<QStringList, QStringList> Selected() const {
    QStringList byModel, byRows;
    for (const QModelIndex& index : tree.selectionModel()->selectedRows())
      byModel << tree.topLevelItem(index.row())->text(0);
    for (int row = 0; row < tree.topLevelItemCount(); ++row)
      if (tree.topLevelItem(row)->isSelected()) byRows << tree.topLevelItem(row)->text(0);
    byModel.sort();
    byRows.sort();
    return {byModel, byRows};
  }
  QString Current() const {
    const QModelIndex current = tree.selectionModel()->currentIndex();
    return current.isValid() ? tree.topLevelItem(current.row())->text(0) : QString();
  }

  QTreeWidget tree;
  TTreeListView view;
};

}  // namespace

// Many rows deleted at once leave the list as deleting them one by one does: the rows that stay, their
// selection, the current row, and the count and first row of the selection the list logic reads.
TEST(ListRows, DeletingManyRowsAtOnceLeavesWhatDeletingThemOneByOneLeaves) {
  struct Case {
    const char* what;
    std::set<int> selected;
    std::vector<int> deleted;
    int current;
  };
  auto every = [](int from, int to, int step) {
    std::vector<int> rows;
    for (int row = from; row < to; row += step) rows.push_back(row);
    return rows;
  };
  auto asSet = [](const std::vector<int>& rows) { return std::set<int>(rows.begin(), rows.end()); };
  const Case cases[] = {
      {"the selection, current among it", asSet(every(1, 300, 2)), every(1, 300, 2), 151},
      {"the selection, current the first row", asSet(every(0, 120, 3)), every(0, 120, 3), 0},
      {"others, selected rows staying", {5, 6, 250}, every(100, 200, 1), 150},
      {"others, current staying below", asSet(every(0, 50, 1)), every(0, 50, 1), 60},
      {"every row", asSet(every(0, 300, 1)), every(0, 300, 1), 299},
      {"a few rows", {3, 7, 8}, {3, 7, 8}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShownList atOnce(300), oneByOne(300);
    atOnce.Select(c.selected, c.current);
    oneByOne.Select(c.selected, c.current);
    QSignalSpy told(&atOnce.tree, &QTreeWidget::itemSelectionChanged);
    atOnce.view.DeleteRows(c.deleted);
    for (auto row = c.deleted.rbegin(); row != c.deleted.rend(); ++row) oneByOne.view.DeleteRow(*row);
    EXPECT_EQ(atOnce.Names(), oneByOne.Names());
    EXPECT_EQ(atOnce.Selected(), oneByOne.Selected());
    EXPECT_EQ(atOnce.Current(), oneByOne.Current());
    EXPECT_EQ(atOnce.view.SelectedCount(), oneByOne.view.SelectedCount());
    EXPECT_EQ(atOnce.view.FirstSelected(), oneByOne.view.FirstSelected());
    EXPECT_EQ(atOnce.view.SelectedRows(), oneByOne.view.SelectedRows());
    // A selection that changed is told, as the tree tells it when rows go.
    EXPECT_FALSE(told.isEmpty());
  }
}

// The selection is read from its ranges: the count, the first row and the rows, however they were selected,
// agree with the selection model's own list of selected rows.
TEST(ListRows, TheSelectionReadFromItsRangesAgreesWithTheModel) {
  ShownList list(50);
  QItemSelectionModel& selection = *list.tree.selectionModel();
  QAbstractItemModel& model = *list.tree.model();
  auto check = [&](const char* what) {
    SCOPED_TRACE(what);
    std::vector<int> rows;
    for (const QModelIndex& index : selection.selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(list.view.SelectedCount(), static_cast<int>(rows.size()));
    EXPECT_EQ(list.view.FirstSelected(), rows.empty() ? -1 : rows.front());
    for (int row = 0; row < 50; ++row) EXPECT_EQ(list.view.IsSelected(row), list.tree.topLevelItem(row)->isSelected());
  };
  check("nothing");
  list.Select({4, 5, 6, 20, 30}, -1);
  check("rows");
  selection.select(QItemSelection(model.index(5, 0), model.index(25, 4)), QItemSelectionModel::Select);
  check("overlapping ranges");
  selection.select(QItemSelection(model.index(10, 0), model.index(12, 4)), QItemSelectionModel::Deselect);
  check("a hole");
  selection.select(QItemSelection(model.index(40, 1), model.index(41, 2)), QItemSelectionModel::Select);
  check("some cells of rows");
  selection.select(QItemSelection(model.index(2, 0), model.index(2, 1)), QItemSelectionModel::ClearAndSelect);
  selection.select(QItemSelection(model.index(2, 2), model.index(2, 4)), QItemSelectionModel::Select);
  check("a row selected in two parts");
  list.tree.selectAll();
  check("all");
}

// A cell's change reaches the view at its row after rows before it were deleted and others appended.
TEST(ListRows, ACellChangeIsToldAtItsRow) {
  ShownList list(100);
  std::vector<int> early;
  for (int row = 0; row < 60; row += 2) early.push_back(row);
  list.view.DeleteRows(early);
  list.view.AppendRows({{"new", "FLV", "x", "0", "0.0"}});
  QSignalSpy changed(list.tree.model(), &QAbstractItemModel::dataChanged);
  QSignalSpy itemChanged(&list.tree, &QTreeWidget::itemChanged);
  const int row = 40;  // was row 70
  ASSERT_EQ(list.tree.topLevelItem(row)->text(0), "r70");
  list.view.SetCell(row, kColStatus, "55");
  ASSERT_EQ(changed.size(), 1);
  const QModelIndex told = changed[0][0].value<QModelIndex>();
  EXPECT_EQ(told.row(), row);
  EXPECT_EQ(told.column(), kColStatus);
  EXPECT_EQ(changed[0][1].value<QModelIndex>(), told);
  EXPECT_EQ(list.tree.topLevelItem(row)->text(kColStatus), "55");
  ASSERT_EQ(itemChanged.size(), 1);
  EXPECT_EQ(itemChanged[0][0].value<QTreeWidgetItem*>(), list.tree.topLevelItem(row));
  list.view.SetCell(row, kColStatus, "55");  // the same text: nothing to tell
  EXPECT_EQ(changed.size(), 1);
  list.view.SetCell(list.tree.topLevelItemCount() - 1, kColName, "renamed");
  EXPECT_EQ(changed.size(), 2);
  EXPECT_EQ(list.tree.topLevelItem(list.tree.topLevelItemCount() - 1)->text(0), "renamed");
}

// Rows appended at once come after the others, in order, and leave the selection as it was.
TEST(ListRows, RowsAppendedAtOnceKeepTheSelection) {
  ShownList list(10);
  list.Select({2, 3}, 3);
  std::vector<QStringList> more;
  for (int i = 0; i < 5000; ++i) more.push_back({QStringLiteral("more %1").arg(i), "MP4", "", "1", "2.0"});
  list.view.AppendRows(more);
  ASSERT_EQ(list.tree.topLevelItemCount(), 5010);
  EXPECT_EQ(list.tree.topLevelItem(9)->text(0), "r9");
  EXPECT_EQ(list.tree.topLevelItem(5009)->text(0), "more 4999");
  EXPECT_EQ(list.tree.topLevelItem(5009)->text(kColType), "MP4");
  EXPECT_EQ(list.view.SelectedRows(), (std::vector<int>{2, 3}));
  EXPECT_EQ(list.Current(), "r3");
}

TEST_F(DownloaderPage, CutCellsShowTheirWholeTextAsATooltip) {
  options.GetFromIndex = 1;  // full address
  const QString address = QStringLiteral("http://videos.example.org/some/long/path/to/a/clip?with=a&query=string");
  page->List().AddItem(QStringLiteral("a name much longer than the first column is wide"), address);
  page->List().AddItem(QStringLiteral("b"), QStringLiteral("http://x.example/"));
  QTreeWidget* list = page->lvDownloader;
  QCoreApplication::processEvents();
  auto tipAt = [&](int row, int column) {
    QToolTip::hideText();  // it goes after a short delay
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
    const QModelIndex index = list->model()->index(row, column);
    const QPoint at = list->visualRect(index).center();
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  EXPECT_EQ(tipAt(0, kColName), QStringLiteral("a name much longer than the first column is wide"));
  EXPECT_EQ(tipAt(0, kColGetFrom), address);
  EXPECT_EQ(tipAt(0, kColType), QString());  // "FLV" fits
  EXPECT_EQ(tipAt(1, kColName), QString());
  // Made wide enough, the address is no longer cut and has no tooltip.
  list->setColumnWidth(kColGetFrom, list->fontMetrics().horizontalAdvance(address) + 40);
  EXPECT_EQ(tipAt(0, kColGetFrom), QString());
}

TEST_F(DownloaderPage, TheButtonsStayPutWhileTheDownloadCaptionChanges) {
  page->List().AddItem(QStringLiteral("a"), QStringLiteral("http://x.example/a"));
  page->List().AddItem(QStringLiteral("b"), QStringLiteral("http://x.example/b"));
  // The row just added is the selected one.
  ASSERT_EQ(list_selected(page->lvDownloader), (QList<int>{1}));
  QCoreApplication::processEvents();
  const int convertAt = page->btnConvert->x();
  const int width = page->btnDownload->width();
  for (const char* caption : {"Stop", "Downloaded", "Download"}) {
    if (QString::fromLatin1(caption) == "Stop") page->List().DownloadItems()[1]->Downloading = 1;
    if (QString::fromLatin1(caption) == "Downloaded") {
      page->List().DownloadItems()[1]->Downloading = 0;
      page->List().DownloadItems()[1]->Completed = 1;
    }
    if (QString::fromLatin1(caption) == "Download") SelectRow(0);
    page->List().SelectionChanged();
    page->layout()->activate();
    QCoreApplication::processEvents();
    EXPECT_EQ(page->btnDownload->text(), QString::fromLatin1(caption));
    EXPECT_EQ(page->btnConvert->x(), convertAt) << caption;
    EXPECT_EQ(page->btnDownload->width(), width) << caption;
    EXPECT_GE(width, page->btnDownload->sizeHint().width()) << caption;
  }
}

TEST_F(DownloaderPage, AddedVideoDownloadsWithTheRowAndGaugeFollowing) {
  const std::string video = Video(700 * 1024);
  const QString address = VideoPage("/clip", video);
  QGuiApplication::clipboard()->setText(address);
  QString siteShown;
  QString proposed;
  WhileDialogOpen([&](TAddFrm& dialog) {
    proposed = dialog.edtVideoURL->text();
    siteShown = dialog.lblSite->text();
    QTest::keyClicks(dialog.edtVideoName, "clip");
    QTest::keyClick(dialog.edtVideoName, Qt::Key_Return);  // moves on to the address
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.focusWidget(), dialog.edtVideoURL);
    QTest::keyClick(dialog.edtVideoURL, Qt::Key_Return);
  });
  page->btnAddClick();
  EXPECT_EQ(proposed, address);
  EXPECT_EQ(siteShown, "Unknown");
  ASSERT_EQ(page->lvDownloader->topLevelItemCount(), 1);
  EXPECT_EQ(Cell(0, kColName), "clip");

  SelectRow(0);
  EXPECT_EQ(page->btnDownload->text(), "Download");
  QTest::mouseClick(page->btnDownload, Qt::LeftButton);
  EXPECT_EQ(page->btnDownload->text(), "Stop");
  ASSERT_TRUE(RunUntil([&] { return page->btnDownload->text() == "Downloaded"; }));
  ASSERT_TRUE(RunUntil([&] { return page->List().AllJobsEnded(); }));
  EXPECT_EQ(ReadFileBytes(Target("clip")), video);
  QStringList row;
  for (int column = 0; column < 5; ++column) row << Cell(0, column);
  EXPECT_EQ(row, (QStringList{"clip", "FLV", "Unknown", "100", "700"}));
  page->List().UpdateGauge();
  EXPECT_EQ(page->ProgressBar->text(), "100%");
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(DownloaderPage, StoppingMidStreamThroughTheButton) {
  const std::string video = Video(6 * 1024 * 1024);
  AddThroughDialog("slow", VideoPage("/slow", video, {.chunkDelayMs = 40}));
  SelectRow(0);
  page->btnDownload->click();
  auto item = page->List().SelectedItem();
  ASSERT_TRUE(RunUntil([&] { return !item->Parsing.load() && item->Downloaded.load() >= 65536; }));
  ASSERT_TRUE(RunUntil([&] { return Cell(0, kColSize) == "6144"; }));
  boxes.answers = {Answer::Yes};
  page->btnDownload->click();
  EXPECT_EQ(page->btnDownload->text(), "Download");
  ASSERT_TRUE(RunUntil([&] { return page->List().AllJobsEnded(); }));
  const auto part = GetFileSize(Target("slow") + ".part");  // kept to be continued, not yet the video
  EXPECT_FALSE(FileExists(Target("slow")));
  EXPECT_GT(part, 0);
  EXPECT_LT(part, static_cast<std::int64_t>(video.size()));
  EXPECT_EQ(item->Completed.load(), 0);
  EXPECT_NE(Cell(0, kColStatus), "100");
  EXPECT_NE(Cell(0, kColStatus), "error");
}

TEST_F(DownloaderPage, AFailingPageShowsItsTextInTheRow) {
  server.Route("/broken.html", {.status = 500, .body = "server trouble"});
  options.Retries = 0;              // one try: a 500 would otherwise be asked again after 1, 2 and 4 seconds
  options.ContinuePartial = false;  // Download on a failed row explains the failure rather than trying again
  AddThroughDialog("broken", QString::fromStdString(server.Url("/broken.html")));
  SelectRow(0);
  QTest::keyClick(page->lvDownloader, Qt::Key_Return);  // Enter on the list is the Download action
  ASSERT_TRUE(RunUntil([&] { return page->List().AllJobsEnded(); }));
  // The server's error is the cause, not the extractor that then had no page to read.
  EXPECT_EQ(Cell(0, kColGetFrom), "download failed");
  EXPECT_EQ(Cell(0, kColStatus), "error");
  EXPECT_EQ(page->List().EndDetail(0), "The video could not be downloaded!");
  // Download on the failed row asks the server again.
  server.ClearRequests();
  page->btnDownload->click();
  ASSERT_TRUE(RunUntil([&] { return page->List().AllJobsEnded(); }));
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(Cell(0, kColGetFrom), "download failed");
}

TEST_F(DownloaderPage, AddDialogRefusesBadInputAndKeepsTheTexts) {
  struct Case {
    const char* name;
    const char* address;
    const char* box;
  };
  const Case cases[] = {
      {"   ", "http://youtube.com/watch?v=1", "Please fill all the fields!"},
      {"clip", "", "Please fill all the fields!"},
      {"a:b", "http://youtube.com/watch?v=1",
       "The video name will be your video filename - so try to avoid incorrect symbols for files!"},
  };
  options.AutoAddUrl = false;
  for (const Case& c : cases) {
    boxes.shown.clear();
    bool stillOpen = false;
    QString keptName;
    WhileDialogOpen([&](TAddFrm& dialog) {
      dialog.edtVideoName->setText(QString::fromLatin1(c.name));
      dialog.edtVideoURL->setText(QString::fromLatin1(c.address));
      dialog.btnAdd->click();
      stillOpen = dialog.isVisible();
      keptName = dialog.edtVideoName->text();
      QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    page->btnAddClick();
    EXPECT_TRUE(stillOpen) << c.name;
    EXPECT_EQ(keptName, QString::fromLatin1(c.name));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, QString::fromLatin1(c.box));
    EXPECT_FALSE(page->AddFrm->Accepted);
  }
  EXPECT_EQ(page->lvDownloader->topLevelItemCount(), 0);
}

TEST_F(DownloaderPage, AddDialogNamesTheSiteAndProposesTheClipboardOnlyWhenAsked) {
  QString proposed;
  QString site;
  // Only a web address on the clipboard is proposed.
  const struct {
    const char* clipboard;
    const char* proposed;
  } clipboards[] = {
      {"just a sentence", ""},
      {"  https://example.com/watch?v=1 \n", "https://example.com/watch?v=1"},
      {"http://example.com/a\nhttp://example.com/b", ""},
      {"ftp://example.com/a.flv", ""},
      {"http://", ""},
      {"see http://example.com/a", ""},
      {"file:///home/u/a.flv", ""},
  };
  for (const auto& c : clipboards) {
    QGuiApplication::clipboard()->setText(QString::fromUtf8(c.clipboard));
    WhileDialogOpen([&](TAddFrm& dialog) {
      proposed = dialog.edtVideoURL->text();
      dialog.btnCancel->click();
    });
    page->btnAddClick();
    EXPECT_EQ(proposed, QString::fromLatin1(c.proposed)) << c.clipboard;
  }
  QGuiApplication::clipboard()->setText(QStringLiteral("just a sentence"));
  WhileDialogOpen([&](TAddFrm& dialog) {
    proposed = dialog.edtVideoURL->text();
    site = dialog.lblSite->text();
    QTest::keyClicks(dialog.edtVideoURL, "x");
    dialog.edtVideoURL->setText(QStringLiteral("http://www.dailymotion.com/video/x"));
    EXPECT_EQ(dialog.lblSite->text(), "DailyMotion");
    dialog.btnCancel->click();
  });
  page->btnAddClick();
  EXPECT_EQ(proposed, "");
  EXPECT_EQ(site, "Unknown");

  QGuiApplication::clipboard()->setText(QStringLiteral("http://example.com/watch?v=2"));
  options.AutoAddUrl = false;
  WhileDialogOpen([&](TAddFrm& dialog) {
    proposed = dialog.edtVideoURL->text();
    site = dialog.lblSite->text();
    dialog.btnCancel->click();
  });
  page->btnAddClick();
  EXPECT_EQ(proposed, "");
  EXPECT_EQ(site, "Unknown");
  EXPECT_EQ(page->lvDownloader->topLevelItemCount(), 0);
}

TEST_F(DownloaderPage, PropertiesRenameAndTheNextAddIsEditableAgain) {
  options.AutoAddUrl = false;
  AddThroughDialog("first", "http://youtube.com/watch?v=1");
  AddThroughDialog("second", "http://youtube.com/watch?v=2");
  SelectRow(1);
  QString title;
  bool readOnly = false;
  QString shownAddress;
  WhileDialogOpen([&](TAddFrm& dialog) {
    title = dialog.windowTitle();
    readOnly = dialog.edtVideoURL->isReadOnly();
    shownAddress = dialog.edtVideoURL->text();
    EXPECT_EQ(dialog.btnAdd->text(), "Apply");
    dialog.edtVideoName->setText(QStringLiteral("first"));  // a name another item has is accepted
    dialog.btnAdd->click();
  });
  page->popPropertiesClick();
  EXPECT_EQ(title, "Zelvo - Item Properties");
  EXPECT_TRUE(readOnly);
  EXPECT_EQ(shownAddress, "http://youtube.com/watch?v=2");
  EXPECT_EQ(Cell(1, kColName), "first");
  EXPECT_EQ(page->List().DownloadItems()[1]->FileName, Target("second"));
  EXPECT_EQ(page->AddFrm->windowTitle(), "Zelvo - Add");
  EXPECT_EQ(page->AddFrm->btnAdd->text(), "Add");

  WhileDialogOpen([&](TAddFrm& dialog) {
    readOnly = dialog.edtVideoURL->isReadOnly();
    dialog.btnCancel->click();
  });
  page->btnAddClick();
  EXPECT_FALSE(readOnly);

  page->List().DownloadItems()[1]->Downloading = 1;
  page->popPropertiesClick();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Please stop the download item before to edit the properties!");
  page->List().DownloadItems()[1]->Downloading = 0;
}

// Enter or Escape pressed on a message box closes the box at once; the key's release then reaches the
// window below, where it must not act again (a new refusal box for ever, a closed dialog, a restart).
TEST_F(DownloaderPage, AKeyReleasedWithoutItsPressDoesNothing) {
  options.AutoAddUrl = false;
  bool stillOpen = false;
  QWidget* focus = nullptr;
  WhileDialogOpen([&](TAddFrm& dialog) {
    dialog.edtVideoName->setText(QStringLiteral("a:b"));
    dialog.edtVideoURL->setText(QStringLiteral("http://youtube.com/watch?v=1"));
    dialog.edtVideoName->setFocus();
    QTest::keyClick(dialog.edtVideoName, Qt::Key_Return);
    QTest::keyClick(dialog.edtVideoURL, Qt::Key_Return);  // refused: the box
    for (QWidget* where : {static_cast<QWidget*>(dialog.edtVideoURL), static_cast<QWidget*>(dialog.edtVideoName),
                           static_cast<QWidget*>(&dialog)})
      for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) QTest::keyRelease(where, key);
    stillOpen = dialog.isVisible();
    focus = dialog.focusWidget();
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  page->btnAddClick();
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(focus, page->AddFrm->edtVideoURL);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_FALSE(page->AddFrm->isVisible());

  page->lvDownloader->setFocus();
  QTest::keyClick(page->lvDownloader, Qt::Key_Return);  // nothing selected: the box
  QTest::keyRelease(page->lvDownloader, Qt::Key_Return);
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].text, "Please select a video to download!");
}

// Thousands of selected rows deleted through the page: one question, and the rows that stay in their order,
// each beside its own item.
TEST_F(DownloaderPage, DeletingThousandsOfSelectedRowsLeavesTheOthersInOrder) {
  std::string lines;
  for (int i = 0; i < 3000; ++i) lines += "http://www.youtube.com/watch?v=" + std::to_string(i) + "\n";
  WriteFileBytes(folder.File("many.txt"), lines);
  ASSERT_TRUE(page->List().LoadList(QString::fromStdString(folder.File("many.txt"))));
  QTreeWidget* list = page->lvDownloader;
  ASSERT_EQ(list->topLevelItemCount(), 3000);
  QItemSelection doomed;
  for (int row = 0; row < 3000; ++row)
    if (row % 3 != 2) doomed.select(list->model()->index(row, 0), list->model()->index(row, 4));
  list->selectionModel()->select(doomed, QItemSelectionModel::ClearAndSelect);
  QStringList staying;
  for (int row = 2; row < 3000; row += 3) staying << Cell(row, kColName);
  page->List().DeleteAction();
  ASSERT_EQ(boxes.shown.size(), 1u);
  ASSERT_EQ(list->topLevelItemCount(), 1000);
  ASSERT_EQ(page->List().DownloadItems().size(), 1000u);
  for (int row = 0; row < 1000; ++row) {
    ASSERT_EQ(Cell(row, kColName), staying[row]) << row;
    ASSERT_EQ(QString::fromStdString(page->List().DownloadItems()[static_cast<std::size_t>(row)]->Name), staying[row]);
    ASSERT_EQ(page->List().DownloadItems()[static_cast<std::size_t>(row)]->URL,
              "http://www.youtube.com/watch?v=" + std::to_string(row * 3 + 2));
  }
  EXPECT_TRUE(list->selectedItems().isEmpty());
  EXPECT_EQ(page->btnDownload->text(), "Download");
}

TEST_F(DownloaderPage, LoadListAndKeys) {
  WriteFileBytes(folder.File("list.txt"), "http://youtube.com/watch?v=a\rhttp://blip.tv/file/b\r");
  ScriptedFilePicker person;
  person.picks = {{QString::fromStdString(folder.File("list.txt"))}};
  page->SetFilePicker(&person);
  page->mnuLoadlistClick();
  ASSERT_EQ(page->lvDownloader->topLevelItemCount(), 2);
  EXPECT_EQ(Cell(1, kColGetFrom), "BlipTv");
  ASSERT_EQ(person.opened.size(), 1u);
  EXPECT_EQ(person.opened[0].Filters, "TXT files (*.txt);;All files (*)");
  EXPECT_FALSE(person.opened[0].AnyName);

  page->lvDownloader->setFocus();
  QTest::keyClick(page->lvDownloader, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(page->lvDownloader->selectedItems().size(), 2);
  EXPECT_EQ(page->btnDownload->text(), "Download");
  page->lvDownloader->clearSelection();
  QTest::keyClick(page->lvDownloader, Qt::Key_Return);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Please select a video to download!");
  // A double click below the last row is the Download action too.
  QWidget* area = page->lvDownloader->viewport();
  QTest::mouseDClick(area, Qt::LeftButton, {}, QPoint(10, area->height() - 5));
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].text, "Please select a video to download!");
}

// The Add dialog looks the address's title up while it stays open and proposes it, unless a name was typed;
// the row of a proposed name is named after the title, one of a typed name keeps it.
TEST_F(DownloaderPage, AddDialogProposesThePagesTitle) {
  options.AutoAddUrl = false;
  const std::string video = Video(3000);
  server.Route("/harbour.flv", {.body = video, .contentType = "video/x-flv"});
  server.Route("/harbour.html", {.body = "<meta property=\"og:title\" content=\"Harbour: lights\"><embed src=\"" +
                                         server.Url("/harbour.flv") + "\">"});
  server.Route("/direct.mp4", {.body = video, .contentType = "video/mp4"});
  const QString address = QString::fromStdString(server.Url("/harbour.html"));
  struct Case {
    const char* label;
    QString typed;    // typed before the address
    QString address;  // given
    QString answer;   // the lookup's
    QString name;     // the dialog's name once it answered
  } cases[] = {
      {"proposed", "", address, "Harbour_ lights", "Harbour_ lights"},
      {"typed first", "mine", address + "?again", "Harbour_ lights", "mine"},
      {"no page", "", QString::fromStdString(server.Url("/direct.mp4")), "", ""},
  };
  for (const auto& c : cases) {
    QString answer = QStringLiteral("none");
    QString named;
    WhileDialogOpen([&](TAddFrm& dialog) {
      dialog.OnTitleAnswered = [&](const QString& title) { answer = title; };
      if (!c.typed.isEmpty()) QTest::keyClicks(dialog.edtVideoName, c.typed);
      dialog.edtVideoURL->setText(c.address);
      EXPECT_TRUE(RunUntil([&] { return answer != "none"; })) << c.label;
      named = dialog.edtVideoName->text();
      if (named.isEmpty()) QTest::keyClicks(dialog.edtVideoName, "given");
      dialog.btnAdd->click();
    });
    page->btnAddClick();
    page->AddFrm->OnTitleAnswered = nullptr;
    EXPECT_EQ(answer, c.answer) << c.label;
    EXPECT_EQ(named, c.name) << c.label;
  }
  ASSERT_EQ(page->lvDownloader->topLevelItemCount(), 3);
  EXPECT_FALSE(page->List().DownloadItems()[1]->NameProposed);
  EXPECT_FALSE(page->List().DownloadItems()[2]->NameProposed);

  // The proposed row downloads under its title.
  ASSERT_TRUE(page->List().DownloadItems()[0]->NameProposed);
  SelectRow(0);
  QTest::mouseClick(page->btnDownload, Qt::LeftButton);
  ASSERT_TRUE(RunUntil([&] { return page->List().AllJobsEnded(); }));
  EXPECT_EQ(Cell(0, kColName), "Harbour_ lights");
  EXPECT_TRUE(ReadFileBytes(Target("Harbour_ lights")) == video);
}

// A dialog closed before its lookup began looks nothing up.
TEST_F(DownloaderPage, AClosedAddDialogLooksNothingUp) {
  options.AutoAddUrl = false;
  server.Route("/late.html", {.body = "<title>Late</title>"});
  WhileDialogOpen([&](TAddFrm& dialog) {
    dialog.edtVideoURL->setText(QString::fromStdString(server.Url("/late.html")));
    dialog.btnCancel->click();
  });
  page->btnAddClick();
  // The lookup waits for typing to pause; closed, the dialog has none waiting.
  const QList<QTimer*> timers = page->AddFrm->findChildren<QTimer*>();
  ASSERT_FALSE(timers.isEmpty());
  for (const QTimer* timer : timers) EXPECT_FALSE(timer->isActive());
  QCoreApplication::processEvents();
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_TRUE(page->AddFrm->edtVideoName->text().isEmpty());
}

namespace {

// Sends a drag over the widget and drops it there, as a window system delivers one; whether the drop was taken.
bool DropOn(QWidget* target, QMimeData* mime) {
  const QPoint at(target->width() / 2, target->height() / 2);
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::LinkAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

QMimeData* Mime(std::initializer_list<std::pair<const char*, QByteArray>> formats) {
  auto* mime = new QMimeData;
  for (const auto& [format, bytes] : formats) mime->setData(QString::fromLatin1(format), bytes);
  return mime;
}

}  // namespace

// Links come as a browser and an editor give them: a URI list (with its comment lines), plain text of one
// address a line (any line end), several at once. Only web addresses become rows; rows listed already stay once.
TEST_F(DownloaderPage, DroppedAndPastedLinksBecomeRows) {
  struct Case {
    const char* what;
    QMimeData* mime;
    QStringList added;  // addresses of the new rows, in order
  };
  const Case cases[] = {
      {"a browser's link",
       Mime({{"text/uri-list", "http://example.com/a.flv\r\n"},
             {"text/x-moz-url", QByteArray("h\0t\0t\0p\0", 8)},
             {"text/plain", "http://example.com/a.flv"}}),
       {"http://example.com/a.flv"}},
      {"several links with a comment",
       Mime({{"text/uri-list", "# from a page\r\nhttp://example.com/b.mp4\r\nhttps://example.org/watch?v=c\r\n"}}),
       {"http://example.com/b.mp4", "https://example.org/watch?v=c"}},
      {"plain text lines",
       Mime({{"text/plain",
              "  http://example.com/d.flv \nnot an address\rftp://example.com/e.flv\r\n\r\n"
              "https://example.com/f.webm\nhttp://example.com/a.flv"}}),
       {"http://example.com/d.flv", "https://example.com/f.webm"}},
  };
  QWidget* targets[] = {page->lvDownloader->viewport(), page.get(), page->lvDownloader->viewport()};
  int rows = 0;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_TRUE(DropOn(targets[i], c.mime)) << c.what;
    ASSERT_EQ(page->lvDownloader->topLevelItemCount(), rows + c.added.size()) << c.what;
    for (const QString& address : c.added) {
      EXPECT_EQ(QString::fromStdString(page->List().DownloadItems()[static_cast<std::size_t>(rows)]->URL), address);
      EXPECT_EQ(Cell(rows, kColStatus), "0");
      ++rows;
    }
    // the last new row is the selected one
    EXPECT_EQ(list_selected(page->lvDownloader), QList<int>{rows - 1}) << c.what;
    delete c.mime;
  }
  // A drop without a web address is not taken and adds nothing.
  std::unique_ptr<QMimeData> files(Mime({{"text/uri-list", "file:///home/u/clip.flv\r\n"}}));
  EXPECT_FALSE(DropOn(page->lvDownloader->viewport(), files.get()));
  EXPECT_EQ(page->lvDownloader->topLevelItemCount(), rows);

  // Ctrl+V on the list takes the clipboard's lines alike.
  QApplication::clipboard()->setText(QStringLiteral("http://example.com/g.flv\nhttp://example.com/b.mp4\nhello"));
  page->lvDownloader->setFocus();
  QTest::keyClick(page->lvDownloader, Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(page->lvDownloader->topLevelItemCount(), rows + 1);
  EXPECT_EQ(page->List().DownloadItems().back()->URL, "http://example.com/g.flv");
  EXPECT_TRUE(boxes.shown.empty());
}

// The row actions by their keys on the list: Try again sends a new request for a failed row, Copy address fills
// the clipboard, Clear finished takes off only whole rows, Open and Open containing folder go to the desktop.
TEST_F(DownloaderPage, RowActionsByTheirKeys) {
  options.AutoAddUrl = false;
  options.Retries = 0;
  const std::string video = Video(20000);
  server.Route("/late.html", {.status = 404, .body = "not yet"});
  AddThroughDialog("done", VideoPage("/done", video));
  AddThroughDialog("late", QString::fromStdString(server.Url("/late.html")));
  AddThroughDialog("idle", QStringLiteral("http://example.com/idle.flv"));
  std::vector<QUrl> opened;
  page->OpenExternally = [&](const QUrl& url) { opened.push_back(url); };
  page->lvDownloader->setFocus();
  const auto key = [this](Qt::Key k, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(page->lvDownloader, k, modifiers);
  };

  for (const int row : {0, 1}) {
    SelectRow(row);
    page->List().DownloadAction();
    ASSERT_TRUE(RunUntil([&] { return page->List().AllJobsEnded(); }));
  }
  EXPECT_EQ(Cell(1, kColStatus), "error");
  ASSERT_EQ(ReadFileBytes(Target("done")), video);

  // Try again: the failed row only; the page now names the video.
  server.Route("/late.html", {.body = "<embed src=\"" + server.Url("/done.flv") + "\">"});
  for (const int row : {0, 2}) {
    SelectRow(row);
    key(Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(page->List().RunningJobs().empty()) << row;
  }
  SelectRow(1);
  server.ClearRequests();
  key(Qt::Key_R, Qt::ControlModifier);
  ASSERT_TRUE(RunUntil([&] { return page->List().AllJobsEnded(); }));
  ASSERT_FALSE(server.Requests().empty());
  EXPECT_NE(server.Requests()[0].find("/late.html"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(Target("late")), video);
  EXPECT_EQ(Cell(1, kColStatus), "100");

  page->lvDownloader->clearSelection();
  page->lvDownloader->topLevelItem(1)->setSelected(true);
  page->lvDownloader->topLevelItem(2)->setSelected(true);
  key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(),
            QString::fromStdString(server.Url("/late.html")) + QStringLiteral("\nhttp://example.com/idle.flv"));

  SelectRow(0);
  key(Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
  key(Qt::Key_Return, Qt::ControlModifier);  // no Player page here: the desktop's player
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(folder.File("Zelvo Downloads"))));
  EXPECT_EQ(opened[1], QUrl::fromLocalFile(QString::fromStdString(Target("done"))));
  int played = 0;
  page->PlaySelected = [&] { ++played; };
  key(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(played, 1);
  SelectRow(2);  // not downloaded: nothing to open
  key(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(opened.size(), 2u);
  EXPECT_EQ(played, 1);

  key(Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(page->lvDownloader->topLevelItemCount(), 1);
  EXPECT_EQ(Cell(0, kColName), "idle");
  // their files stay
  EXPECT_EQ(ReadFileBytes(Target("done")), video);
  EXPECT_TRUE(boxes.shown.empty());
}

// Renaming a finished row renames its file; a taken name is replaced only after a yes; a failed rename says
// why and leaves both names as they were.
TEST_F(DownloaderPage, RenamingAFinishedRowRenamesItsFile) {
  options.AutoAddUrl = false;
  const std::string video = Video(9000);
  AddThroughDialog("clip", VideoPage("/clip", video));
  SelectRow(0);
  page->List().DownloadAction();
  ASSERT_TRUE(RunUntil([&] { return page->List().AllJobsEnded(); }));
  ASSERT_EQ(ReadFileBytes(Target("clip")), video);
  WriteFileBytes(Target("taken"), "another video");

  const auto rename = [this](const QString& name) {
    WhileDialogOpen([name](TAddFrm& dialog) {
      dialog.edtVideoName->setText(name);
      dialog.btnAdd->click();
    });
    page->popPropertiesClick();
  };
  const auto item = page->List().DownloadItems()[0];
  struct Case {
    const char* name;
    std::vector<Answer> answers;
    const char* box;         // null: none
    const char* file;        // where the video is afterwards
    const char* takenBytes;  // what taken.flv holds afterwards
  };
  const Case cases[] = {
      {"renamed", {}, nullptr, "renamed", "another video"},
      {"taken", {Answer::No}, "The file taken.flv already exists. Replace it?", "renamed", "another video"},
      {"taken", {Answer::Yes}, "The file taken.flv already exists. Replace it?", "taken", nullptr},
  };
  for (const Case& c : cases) {
    boxes.shown.clear();
    boxes.answers.assign(c.answers.begin(), c.answers.end());
    rename(QString::fromLatin1(c.name));
    if (c.box) {
      ASSERT_EQ(boxes.shown.size(), 1u) << c.name;
      EXPECT_EQ(boxes.shown[0].text, QString::fromLatin1(c.box));
    } else {
      EXPECT_TRUE(boxes.shown.empty()) << c.name;
    }
    EXPECT_EQ(item->FileName, Target(c.file)) << c.name;
    EXPECT_EQ(Cell(0, kColName), QString::fromLatin1(c.file)) << c.name;
    EXPECT_EQ(ReadFileBytes(Target(c.file)), video) << c.name;
    if (c.takenBytes) {
      EXPECT_EQ(ReadFileBytes(Target("taken")), c.takenBytes) << c.name;
    }
  }
  EXPECT_FALSE(FileExists(Target("renamed")));
  EXPECT_FALSE(FileExists(Target("clip")));

  // A folder of the new name: the rename fails even after a yes, says why, and nothing changes.
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Target("folder"))));
  boxes.shown.clear();
  boxes.answers = {Answer::Yes};
  rename(QStringLiteral("folder"));
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[0].text, "The file folder.flv already exists. Replace it?");
  EXPECT_EQ(boxes.shown[1].text, "Cannot rename \"taken.flv\" to \"folder.flv\": Is a directory");
  EXPECT_EQ(item->FileName, Target("taken"));
  EXPECT_EQ(Cell(0, kColName), "taken");
  EXPECT_EQ(ReadFileBytes(Target("taken")), video);
}

// While the selected row downloads, the line beside the gauge says its speed, time left and bytes; the Status
// column keeps its percent; another row selected, or the download ended, and the line goes.
TEST_F(DownloaderPage, SpeedAndTimeLeftBesideTheGauge) {
  options.AutoAddUrl = false;
  const std::string video = Video(3 * 1024 * 1024);
  AddThroughDialog("slow", VideoPage("/slow", video, {.chunkDelayMs = 60}));
  AddThroughDialog("other", QStringLiteral("http://example.com/other.flv"));
  SelectRow(0);
  page->List().DownloadAction();
  const QRegularExpression line(
      QStringLiteral("^\\d+(\\.\\d)? (B|KB|MB)/s \u00b7 \\d+ (s|min|h)[ \\w]* left \u00b7 \\d+\\.\\d of 3\\.0 MB$"));
  ASSERT_TRUE(RunUntil([&] {
    page->List().UpdateGauge();  // the window's clock
    return line.match(page->lblTransfer->text()).hasMatch();
  })) << page->lblTransfer->text().toStdString();
  EXPECT_TRUE(page->lblTransfer->isVisible());
  bool percent = false;
  Cell(0, kColStatus).toInt(&percent);
  EXPECT_TRUE(percent) << Cell(0, kColStatus).toStdString();

  SelectRow(1);
  page->List().UpdateGauge();
  EXPECT_EQ(page->lblTransfer->text(), "");
  EXPECT_FALSE(page->lblTransfer->isVisible());
  SelectRow(0);
  page->List().UpdateGauge();
  EXPECT_FALSE(page->lblTransfer->text().isEmpty());
  ASSERT_TRUE(RunUntil([&] { return page->List().AllJobsEnded(); }));
  page->List().UpdateGauge();
  EXPECT_EQ(page->lblTransfer->text(), "");
  EXPECT_EQ(ReadFileBytes(Target("slow")), video);
}

// A larger window gives the list's room to the whole addresses when Get From shows them, else to the last
// column; at the first size the columns are as laid out.
TEST_F(DownloaderPage, AWiderListGivesItsRoomToTheAddresses) {
  QTreeWidget* list = page->lvDownloader;
  const auto widthsAt = [&](int width) {
    page->resize(width, 400);
    QCoreApplication::processEvents();
    page->FitColumns();
    QCoreApplication::processEvents();
    return std::pair{list->columnWidth(kColGetFrom), list->columnWidth(kColSize)};
  };
  for (const int getFrom : {1, 0}) {
    options.GetFromIndex = getFrom;
    EXPECT_EQ(widthsAt(600).first, 120) << getFrom;
    const auto [wideGetFrom, wideLast] = widthsAt(1000);
    const int wideViewport = list->viewport()->width();
    const auto [widerGetFrom, widerLast] = widthsAt(1200);
    const int growth = list->viewport()->width() - wideViewport;
    ASSERT_GT(growth, 150);
    EXPECT_EQ(list->header()->sectionViewportPosition(kColSize) + widerLast, list->viewport()->width()) << getFrom;
    if (getFrom == 1) {
      EXPECT_GT(wideGetFrom, 120);
      EXPECT_EQ(widerGetFrom, wideGetFrom + growth);
      EXPECT_EQ(widerLast, wideLast);
    } else {
      EXPECT_EQ(widerGetFrom, 120);
      EXPECT_EQ(widerLast, wideLast + growth);
    }
  }
}
