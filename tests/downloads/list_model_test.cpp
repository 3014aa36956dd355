// The list's rows and cells: adding, the duplicate test, refresh, progress, gauge and the Download caption.
#include <gtest/gtest.h>

#include <QLocale>

#include "kept_rows.h"
#include "list_fixture.h"

namespace {

// The two addresses cover both outcomes of the site lookup. kTube belongs to a known site and its
// id is abc123. kNoSite matches no site, yet still has an id, 987, after its last slash.
const QString kTube = QStringLiteral("http://www.youtube.com/watch?v=abc123");
const QString kNoSite = QStringLiteral("http://127.0.0.1/videos/987");

class ListModel : public ::testing::Test, public ListFixture {
 protected:
  // The cells are written with the default locale's decimal separator, so the expected texts hold
  // only under a fixed locale: 38.15 would read 38,15 under a German one.
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

}  // namespace

TEST_F(ListModel, AddItemAppendsARowAndANewItem) {
  list->AddItem(QStringLiteral("clip"), kTube);
  ASSERT_EQ(rows.RowCount(), 1);
  EXPECT_EQ(rows.rows[0], (QStringList{"clip", "FLV", "YouTube", "0", "0.0"}));
  const auto item = Item(0);
  EXPECT_EQ(item->Name, "clip");
  EXPECT_EQ(item->URL, kTube.toStdString());
  EXPECT_EQ(item->FileName, Target("clip"));
  // One sum stands for five checks: a single flag left set makes it nonzero.
  EXPECT_EQ(item->Downloading.load() + item->Completed.load() + item->ErrorCode.load() + item->Parsing.load() +
                item->VideoType.load(),
            0u);
  EXPECT_EQ(item->TotalSize.load() + item->Downloaded.load(), 0);
  EXPECT_TRUE(boxes.shown.empty());
}

// AddItem reads the setting at each call, so changing the options between two adds changes only
// the later row.
TEST_F(ListModel, AddItemFillsGetFromBySetting) {
  struct Case {
    int getFrom;
    const char* address;
    const char* cell;
  };
  // Setting 0 gives the site's name, 1 the whole address and 2 the video id. An address of no
  // known site reads "Unknown", and a value out of range, here 7, falls back to the site's name.
  const Case cases[] = {
      {0, "http://www.youtube.com/watch?v=a1", "YouTube"},
      {1, "http://www.youtube.com/watch?v=a2", "http://www.youtube.com/watch?v=a2"},
      {2, "http://www.youtube.com/watch?v=a3", "a3"},
      {0, "http://127.0.0.1/videos/4", "Unknown"},
      {7, "http://www.youtube.com/watch?v=a5", "YouTube"},
  };
  int row = 0;
  for (const Case& c : cases) {
    options.GetFromIndex = c.getFrom;
    list->AddItem(QStringLiteral("clip%1").arg(row), QString::fromLatin1(c.address));
    EXPECT_EQ(Cell(row++, kColGetFrom), QString::fromLatin1(c.cell)) << c.address;
  }
}

// A name of spaces alone and a null address are both refused silently: no row, no item and no
// message box.
TEST_F(ListModel, BlankNameOrAddressAddsNothing) {
  list->AddItem(QStringLiteral("   "), kTube);
  list->AddItem(QStringLiteral("clip"), QString());
  EXPECT_EQ(rows.RowCount(), 0);
  EXPECT_TRUE(list->DownloadItems().empty());
  EXPECT_TRUE(boxes.shown.empty());
}

// A match on either the name or the address is enough. Names are not trimmed, so "clip " is new.
// Only A to Z fold: "äRGER" matches "ärger", but "Ärger" does not, because its first letter lies
// outside ASCII.
TEST_F(ListModel, DuplicatesFoldAsciiLettersOnly) {
  list->AddItem(QStringLiteral("clip"), kTube);
  list->AddItem(QString::fromUtf8("\xC3\xA4rger"), QStringLiteral("http://a.example/1"));
  struct Case {
    QString name;
    QString address;
    bool duplicate;
  };
  const Case cases[] = {
      {"Clip", "http://other.example/1", true},
      {"new name", kTube.toUpper(), true},
      {"clip ", "http://other.example/2", false},
      {QString::fromUtf8("\xC3\x84rger"), "http://other.example/3", false},
      {QString::fromUtf8("\xC3\xA4RGER"), "http://other.example/4", true},
  };
  for (const Case& c : cases) EXPECT_EQ(list->IsInList(c.name, c.address), c.duplicate) << c.name.toStdString();

  // The name alone collides here. The box quotes the refused name and address, not those of the
  // row already listed.
  list->AddItem(QStringLiteral("Clip"), QStringLiteral("http://other.example/1"));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].kind, IMessageBoxes::Kind::Information);
  EXPECT_EQ(boxes.shown[0].text,
            QStringLiteral("This video is in download list yet: \n\rName: Clip\n\rURL: http://other.example/1"));
  EXPECT_EQ(rows.RowCount(), 2);
}

TEST_F(ListModel, DeletedAndRenamedItemsLeaveTheDuplicateTest) {
  list->AddItem(QStringLiteral("clip"), kTube);
  list->AddItem(QStringLiteral("other"), kNoSite);
  // ApplyProperties and DeleteAction both work on the selection, so row 0 must be selected first;
  // AddItem left row 1 selected.
  rows.Select({0});
  list->ApplyProperties(QStringLiteral("renamed"), kTube);
  // The address "x" belongs to no row, so the name alone decides the answer.
  EXPECT_FALSE(list->IsInList(QStringLiteral("clip"), QStringLiteral("x")));
  EXPECT_TRUE(list->IsInList(QStringLiteral("RENAMED"), QStringLiteral("x")));
  EXPECT_EQ(Cell(0, kColName), "renamed");
  EXPECT_EQ(Item(0)->FileName, Target("clip"));  // the download keeps its file name
  list->DeleteAction();
  EXPECT_FALSE(list->IsInList(QStringLiteral("renamed"), kTube));
  EXPECT_TRUE(list->IsInList(QStringLiteral("other"), QStringLiteral("x")));
}

// RefreshList recomputes captions and cells from the items and the current options. Whole numbers
// are truncated: 40000000 / 1024 = 39062.5 gives 39062, and 30000000 of 40000000 gives 75.
// Megabytes are rounded to two decimals: 40000000 / 1048576 = 38.147 gives 38.15.
TEST_F(ListModel, RefreshListUnderEachSetting) {
  list->AddItem(QStringLiteral("a"), kTube);
  list->AddItem(QStringLiteral("b"), kNoSite);
  Item(0)->TotalSize = 40000000;
  Item(0)->Downloaded = 30000000;
  Item(1)->TotalSize = 1572864;
  Item(1)->Downloaded = 1572864;
  struct Case {
    int status, size, getFrom;
    QString statusCaption, sizeCaption;
    QStringList row0, row1;  // Get From, Status, Size
  };
  // For setting 0, RefreshList writes "Youtube" and an empty cell where AddItem writes "YouTube"
  // and "Unknown", so the two expectations differ on purpose. The last case shows that
  // out-of-range settings act like 0 in all three columns.
  const Case cases[] = {
      {0, 0, 0, "Status(%)", "Size(KB)", {"Youtube", "75", "39062"}, {"", "100", "1536"}},
      {1, 1, 1, "Status(KB)", "Size(MB)", {kTube, "29296", "38.15"}, {kNoSite, "1536", "1.50"}},
      {2, 0, 2, "Status(MB)", "Size(KB)", {"abc123", "28.61", "39062"}, {"987", "1.50", "1536"}},
      {5, 9, 9, "Status(%)", "Size(KB)", {"Youtube", "75", "39062"}, {"", "100", "1536"}},
  };
  for (const Case& c : cases) {
    options.StatusIndex = c.status;
    options.SizeIndex = c.size;
    options.GetFromIndex = c.getFrom;
    // Planted error texts show that a refresh overwrites whatever the cells held. They are planted
    // again for each case, since the refresh before has replaced them.
    rows.SetCell(1, kColGetFrom, "can not extract URL");
    rows.SetCell(1, kColStatus, "error");
    list->RefreshList();
    EXPECT_EQ(rows.captions[kColStatus], c.statusCaption);
    EXPECT_EQ(rows.captions[kColSize], c.sizeCaption);
    EXPECT_EQ(rows.rows[0].mid(2), c.row0) << c.status << c.size << c.getFrom;
    EXPECT_EQ(rows.rows[1].mid(2), c.row1) << c.status << c.size << c.getFrom;
    EXPECT_EQ(rows.rows[0].mid(0, 2), (QStringList{"a", "FLV"}));
  }
}

TEST_F(ListModel, AnAddedRowBecomesTheSelectedOne) {
  list->AddItem(QStringLiteral("a"), kTube);
  EXPECT_EQ(rows.selected, (std::set<int>{0}));
  // Setting the flag by hand starts no job and tells nobody, so SelectionChanged has to be called
  // for the button to follow.
  Item(0)->Downloading = 1;
  list->SelectionChanged();
  EXPECT_EQ(button.caption, "Stop");
  list->AddItem(QStringLiteral("b"), kNoSite);
  EXPECT_EQ(rows.selected, (std::set<int>{1}));  // Download now acts on the new row
  EXPECT_EQ(button.caption, "Download");
  list->AddItem(QStringLiteral("B"), QStringLiteral("http://other.example/"));  // refused: selection stays
  EXPECT_EQ(rows.selected, (std::set<int>{1}));
  list->ImportLine(QStringLiteral("http://www.youtube.com/watch?v=imported"));
  EXPECT_EQ(rows.RowCount(), 3);
  EXPECT_EQ(rows.selected, (std::set<int>{1}));  // an import leaves the selection as it was
}

// A total of 0 must not be divided by, so the percent is 0. The Size cell turns from the "0.0" of
// AddItem into "0", as kilobytes are whole numbers.
TEST_F(ListModel, RefreshListWithoutSizeShowsZero) {
  list->AddItem(QStringLiteral("a"), kTube);
  list->RefreshList();
  EXPECT_EQ(rows.rows[0].mid(3), (QStringList{"0", "0"}));
}

// ShowProgress ignores a changed option until RefreshList has run, so cells and captions switch
// units together. With 1572864 of 3145728 bytes the status reads 50 as percent, 1.500 as megabytes
// and 1536 as kilobytes. Progress shows megabytes with three decimals, RefreshList with two.
TEST_F(ListModel, ShowProgressFormatsByTheCopyTakenAtRefresh) {
  list->AddItem(QStringLiteral("a"), kTube);
  options.StatusIndex = 2;
  options.SizeIndex = 1;
  list->ShowProgress(0, 1572864, 3145728);  // the copy is still percent and kilobytes
  EXPECT_EQ(Cell(0, kColStatus), "50");
  EXPECT_EQ(Cell(0, kColSize), "3072");
  list->RefreshList();
  list->ShowProgress(0, 1572864, 3145728);
  EXPECT_EQ(Cell(0, kColStatus), "1.500");
  EXPECT_EQ(Cell(0, kColSize), "3.000");
  options.StatusIndex = 1;
  list->RefreshList();
  list->ShowProgress(0, 1572864, 3145728);
  EXPECT_EQ(Cell(0, kColStatus), "1536");
}

TEST_F(ListModel, ShowProgressWritesThePercentOnlyWhenItChanges) {
  list->AddItem(QStringLiteral("a"), kTube);
  list->ShowProgress(0, 30000000, 40000000);
  EXPECT_EQ(Cell(0, kColStatus), "75");
  EXPECT_EQ(list->LastPercent(), 75);
  // A planted text reveals whether the cell is written. 30000001 of 40000000 still truncates to
  // 75, so the mark must survive; only the step to 100 replaces it.
  rows.SetCell(0, kColStatus, "marked");
  list->ShowProgress(0, 30000001, 40000000);
  EXPECT_EQ(Cell(0, kColStatus), "marked");  // still 75: the cell is not rewritten
  list->ShowProgress(0, 40000000, 40000000);
  EXPECT_EQ(Cell(0, kColStatus), "100");
  EXPECT_EQ(list->LastPercent(), 100);
}

TEST_F(ListModel, ShowProgressSizeRules) {
  list->AddItem(QStringLiteral("a"), kTube);
  // A total of 0 means the length is unknown: the size becomes "?" and the percent counts as 0.
  list->ShowProgress(0, 500, 0);  // no length announced
  EXPECT_EQ(Cell(0, kColSize), "?");
  EXPECT_EQ(Cell(0, kColStatus), "0");
  rows.SetCell(0, kColStatus, "kept");
  list->ShowProgress(0, 700, 0);  // LastPercent is already 0
  EXPECT_EQ(Cell(0, kColStatus), "kept");
  list->ShowProgress(0, 700, -1);
  EXPECT_EQ(Cell(0, kColSize), "?");  // a negative total leaves the size
}

// While an item is parsing, words replace the numbers in both cells and the byte counts are
// ignored: 500 of 1000 would be 50, but the last percent stays 0.
TEST_F(ListModel, ShowProgressWhileParsing) {
  list->AddItem(QStringLiteral("a"), kTube);
  Item(0)->Parsing = 1;
  list->ShowProgress(0, 500, 1000);
  EXPECT_EQ(rows.rows[0].mid(3), (QStringList{"parsing", "extracting"}));
  EXPECT_EQ(list->LastPercent(), 0);
}

// Each row keeps its own last percent: rows finishing in any order all read 100.
TEST_F(ListModel, EachRowShowsItsOwnPercent) {
  list->AddItem(QStringLiteral("a"), kTube);
  list->AddItem(QStringLiteral("b"), kNoSite);
  list->ShowProgress(0, 50, 100);
  // If the rows shared one last percent, this 100 would make the next call for row 0 look
  // unchanged, and its cell would stay at 50.
  list->ShowProgress(1, 100, 100);
  list->ShowProgress(0, 100, 100);  // a's 100 comes after b's
  list->ShowProgress(1, 100, 100);
  EXPECT_EQ(Cell(0, kColStatus), "100");
  EXPECT_EQ(Cell(1, kColStatus), "100");
}

TEST_F(ListModel, GaugeFollowsTheSelectedItem) {
  list->AddItem(QStringLiteral("a"), kTube);
  list->AddItem(QStringLiteral("b"), kNoSite);
  gauge.position = 55;
  gauge.min = 3;
  // AddItem selected row 1, so the selection has to be cleared to reach the case of no selected
  // row.
  rows.Select({});
  list->UpdateGauge();  // nothing selected
  EXPECT_EQ(gauge.position, 0);
  EXPECT_EQ(gauge.min, 0);

  // Both counts exceed 32 bits (the unsigned limit is 4294967295), so the gauge must take them as
  // 64-bit values, unscaled.
  Item(1)->TotalSize = 6000000000;
  Item(1)->Downloaded = 3000000000;
  rows.Select({1, 0});  // the lowest selected row counts
  // The values 77 and 7 fit neither item. Finding them afterwards means the gauge was left alone;
  // finding 0 means it was reset.
  gauge.max = 77;
  gauge.position = 7;
  list->UpdateGauge();  // item a was never started: nothing of another row's progress stays
  EXPECT_EQ(gauge.position, 0);
  Item(0)->Downloading = 1;
  gauge.max = 77;
  gauge.position = 7;
  list->UpdateGauge();  // item a runs but has no size yet: the gauge keeps what it showed
  EXPECT_EQ(gauge.max, 77);
  EXPECT_EQ(gauge.position, 7);
  rows.Select({1});
  list->UpdateGauge();
  EXPECT_EQ(gauge.max, 6000000000);
  EXPECT_EQ(gauge.position, 3000000000);
}

// The caption depends on the state of a single selected row. A failed row offers "Download" again,
// and an empty or multiple selection also reads "Download", even when one of the rows is running.
TEST_F(ListModel, DownloadCaptionFollowsTheSelection) {
  for (const char* name : {"new", "running", "completed", "failed"})
    list->AddItem(QString::fromLatin1(name), QStringLiteral("http://s.example/") + QString::fromLatin1(name));
  Item(1)->Downloading = 1;
  Item(2)->Completed = 1;
  Item(3)->ErrorCode = 1;
  struct Case {
    std::set<int> selection;
    const char* caption;
  };
  for (const Case& c : {Case{{0}, "Download"}, Case{{1}, "Stop"}, Case{{2}, "Downloaded"}, Case{{3}, "Download"},
                        Case{{}, "Download"}, Case{{1, 2}, "Download"}}) {
    rows.Select(c.selection);
    // The planted caption keeps a case from passing on the text left by the case before it.
    button.caption = "?";
    list->SelectionChanged();
    EXPECT_EQ(button.caption, QString::fromLatin1(c.caption));
  }
}

// Removing rows 1, 3 and 4 upwards by their old numbers would go wrong: once v1 is gone, row 3 is
// v4, and row 4 no longer exists after that. The names left show that the right rows went, and the
// items must match them.
TEST_F(ListModel, DeletingNonAdjacentRowsKeepsTheOthersInOrder) {
  for (int i = 0; i < 6; ++i) list->AddItem(QStringLiteral("v%1").arg(i), QStringLiteral("http://s.example/%1").arg(i));
  rows.Select({1, 3, 4});
  // The single No is used up by the first call. The second has no scripted answer and goes ahead.
  // Several rows bring the question even though none is running.
  boxes.answers = {IMessageBoxes::Answer::No};
  list->DeleteAction();
  EXPECT_EQ(rows.RowCount(), 6);
  rows.Select({1, 3, 4});
  list->DeleteAction();
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(
      boxes.shown[1].text,
      QStringLiteral("Some of the videos can be downloading now! Are you sure to stop and delete all the items?"));
  QStringList names;
  for (const auto& row : rows.rows) names << row[0];
  EXPECT_EQ(names, (QStringList{"v0", "v2", "v5"}));
  ASSERT_EQ(list->DownloadItems().size(), 3u);
  EXPECT_EQ(Item(1)->Name, "v2");
  EXPECT_EQ(Item(2)->Name, "v5");
}

// For a single row, the question appears only if that row is running, so removing idle row 0
// leaves the box count at 1 while row 1 still runs.
TEST_F(ListModel, DeletingOneRowAsksOnlyWhenItRuns) {
  list->AddItem(QStringLiteral("a"), kTube);
  list->AddItem(QStringLiteral("b"), kNoSite);
  rows.Select({});
  list->DeleteAction();  // nothing selected
  EXPECT_EQ(rows.RowCount(), 2);
  Item(1)->Downloading = 1;
  rows.Select({1});
  boxes.answers = {IMessageBoxes::Answer::No};
  list->DeleteAction();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text,
            QStringLiteral("This video is downloading now! Are you sure to stop and delete this item?"));
  EXPECT_EQ(rows.RowCount(), 2);
  rows.Select({0});
  list->DeleteAction();
  EXPECT_EQ(boxes.shown.size(), 1u);
  ASSERT_EQ(rows.RowCount(), 1);
  EXPECT_EQ(Item(0)->Name, "b");
}

TEST_F(ListModel, SelectAllSelectsEveryRow) {
  // Adding leaves only the newest row selected, so a count of 3 can come only from SelectAll.
  for (int i = 0; i < 3; ++i) list->AddItem(QStringLiteral("v%1").arg(i), QStringLiteral("http://s.example/%1").arg(i));
  list->SelectAll();
  EXPECT_EQ(rows.SelectedCount(), 3);
}

// Many rows deleted at once: the items, how each ended, the rows jobs find them at and the duplicate test all
// follow the rows that stay, and the change is told once, not once a row.
TEST_F(ListModel, DeletingManyRowsKeepsEachStayingRowWhole) {
  const std::vector<TKeptRow> kept = KeptRows(300, "kept");
  list->RestoreKept(kept);
  ASSERT_EQ(rows.RowCount(), 300);
  std::set<int> selected;
  // Row 0 goes alone, then pairs such as 2 and 3. Row 200 stays beside 199, so 201 goes alone too.
  // In all 199 rows go and 101 stay.
  for (int row = 0; row < 300; ++row)
    if (row % 3 != 1 && row != 200) selected.insert(row);  // runs of two, and one longer run
  rows.Select(selected);
  // These copies keep the deleted items alive, so their addresses cannot be reused and RowOf can
  // be asked about them after the deletion.
  const std::vector<std::shared_ptr<TDownloadItem>> before = list->DownloadItems();
  int changes = 0;
  // The callback is set after RestoreKept, so that only the deletion is counted.
  list->OnChanged = [&changes] { ++changes; };
  list->DeleteAction();
  EXPECT_EQ(changes, 1);

  ASSERT_EQ(rows.RowCount(), 300 - static_cast<int>(selected.size()));
  ASSERT_EQ(list->DownloadItems().size(), static_cast<std::size_t>(rows.RowCount()));
  int row = 0;
  // Here "was" is a row's old number and "row" its new one, which advances only past rows that
  // stay: old 1 becomes 0, old 4 becomes 1, old 199 and 200 become 66 and 67.
  for (int was = 0; was < 300; ++was) {
    const TKeptRow& k = kept[static_cast<std::size_t>(was)];
    const auto& item = before[static_cast<std::size_t>(was)];
    if (selected.count(was)) {
      EXPECT_EQ(list->RowOf(item.get()), -1) << was;
      EXPECT_FALSE(list->IsInList(QString::fromStdString(k.Name), QString::fromStdString(k.URL))) << was;
      continue;
    }
    EXPECT_EQ(Item(row), item) << was;
    EXPECT_EQ(Cell(row, kColName), QString::fromStdString(k.Name)) << was;
    EXPECT_EQ(list->RowOf(item.get()), row) << was;
    // The end expected of a restored row follows from its kept fields, in this order: an error
    // code means Failed, bytes without completion mean Stopped, and anything else, a completed row
    // included, means None.
    const TItemEnd end = k.ErrorCode != 0                   ? TItemEnd::Failed
                         : !k.Completed && k.Downloaded > 0 ? TItemEnd::Stopped
                                                            : TItemEnd::None;
    EXPECT_EQ(list->EndOf(row), end) << was;
    EXPECT_TRUE(list->IsInList(QString::fromStdString(k.Name), QStringLiteral("http://other/"))) << was;
    ++row;
  }
  // Rows added afterwards are found where they are.
  list->AddItem(QStringLiteral("after"), QStringLiteral("http://after.example/"));
  // A new row must be found at the end of the shortened list, not at a number counted from the 300
  // rows before the deletion.
  EXPECT_EQ(list->RowOf(list->DownloadItems().back().get()), rows.RowCount() - 1);
}
