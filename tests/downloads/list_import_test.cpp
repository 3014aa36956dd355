// Importing a text file of addresses.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include "common/scripted_picker.h"
#include "downloads/open_dialog.h"
#include "list_fixture.h"

namespace {

class ListImport : public ::testing::Test, public ListFixture {
 protected:
  void Load(const std::string& bytes) {
    const std::string path = folder.File("list.txt");
    WriteFileBytes(path, bytes);
    EXPECT_TRUE(list->LoadList(QString::fromStdString(path)));
  }
  QStringList Names() const {
    QStringList names;
    for (const auto& item : list->DownloadItems()) names << QString::fromStdString(item->Name);
    return names;
  }
};

bool IsGenerated(const QString& name, const char* prefix) {
  static const QRegularExpression number(QStringLiteral("^(0|[1-9][0-9]{0,3})$"));
  if (!name.startsWith(QString::fromLatin1(prefix))) return false;
  const QString digits = name.mid(static_cast<qsizetype>(std::strlen(prefix)));
  return number.match(digits).hasMatch() && digits.toInt() <= 8999;
}

}  // namespace

TEST_F(ListImport, EachOfTheTenSitesGetsItsPrefix) {
  struct Case {
    const char* address;
    const char* prefix;
    const char* site;
  };
  const Case cases[] = {
      {"http://www.youtube.com/watch?v=1", "Youtube1000", "YouTube"},
      {"http://video.google.com/videoplay?docid=2", "Google1000", "Google"},
      {"http://www.dailymotion.com/video/3", "DailyMotion1000", "DailyMotion"},
      {"http://www.ifilm.com/video/4", "IFilm1000", "iFilm"},
      {"http://vids.myspace.com/5", "MySpace1000", "MySpace"},
      {"http://blip.tv/file/6", "BlipTv1000", "BlipTv"},
      {"http://www.break.com/index/7", "Break1000", "Break"},
      {"http://www.metacafe.com/watch/8", "Metacafe1000", "Metacafe"},
      {"http://media.putfile.com/9", "PutFile1000", "PutFile"},
      {"http://www.grouper.com/video/10", "Grouper1000", "Grouper"},
  };
  int row = 0;
  for (const Case& c : cases) {
    list->ImportLine(QString::fromLatin1(c.address));
    ASSERT_EQ(rows.RowCount(), row + 1) << c.address;
    const auto item = Item(row);
    const QString name = QString::fromStdString(item->Name);
    EXPECT_TRUE(IsGenerated(name, c.prefix)) << name.toStdString();
    EXPECT_EQ(item->URL, c.address);
    EXPECT_EQ(item->FileName, Target(name));
    EXPECT_EQ(rows.rows[static_cast<std::size_t>(row)], (QStringList{name, "FLV", c.site, "0", "0.0"}));
    ++row;
  }
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ListImport, EveryAddressIsImportedAndOnlyListedOnesAreSkipped) {
  list->AddItem(QStringLiteral("mine"), QStringLiteral("http://www.youtube.com/watch?v=listed"));
  list->AddItem(QStringLiteral("c"), QStringLiteral("http://elsewhere.example/own"));
  Load(
      "http://www.youtube.com/watch?v=a\r\n"
      "http://www.5min.com/Video/b\r\n"   // a known site outside the first ten
      "http://127.0.0.1/c.flv\r\n"        // no known site; its name "c" is taken
      "http://127.0.0.1/other/c.mp4\r\n"  // the same name again
      "http://127.0.0.1/clip%20one!\r\n"  // characters outside the name's set
      "http://127.0.0.1/\r\n"
      "http://127.0.0.1/" +
      std::string(300, 'n') +
      ".flv\r\n"  // a name the file system would refuse
      "   \r\n"
      "HTTP://WWW.YOUTUBE.COM/WATCH?V=LISTED\r\n");
  const QStringList names = Names();
  ASSERT_EQ(names.size(), 9) << names.join(',').toStdString();
  EXPECT_TRUE(IsGenerated(names[2], "Youtube1000"));
  EXPECT_EQ(names.mid(3), (QStringList{"b", "c-2", "c-3", "clip one_", "127_0_0", QString(100, 'n')}));
  EXPECT_EQ(Item(4)->URL, "http://127.0.0.1/c.flv");
  EXPECT_EQ(Item(4)->FileName, Target("c-2"));
  EXPECT_EQ(rows.rows[3], (QStringList{"b", "FLV", "5Min", "0", "0.0"}));
  EXPECT_EQ(rows.rows[4], (QStringList{"c-2", "FLV", "Unknown", "0", "0.0"}));
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ListImport, OnlyTheAddressMakesALineADuplicate) {
  // 20,000 distinct addresses of one site: the 9,000 numbers run out, no address may be lost.
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "http://www.youtube.com/watch?v=v" + std::to_string(i) + "\n";
  Load(text);
  ASSERT_EQ(rows.RowCount(), 20000);
  QSet<QString> names;
  int overflow = 0;
  for (const auto& item : list->DownloadItems()) {
    const QString name = QString::fromStdString(item->Name);
    names.insert(name.toLower());
    ASSERT_TRUE(name.startsWith(QStringLiteral("Youtube1000"))) << item->Name;
    if (name.mid(11).toInt() > 8999) ++overflow;
  }
  EXPECT_EQ(names.size(), 20000);
  EXPECT_GE(overflow, 11000);  // at most 9,000 names come from the draw
  // The numbers above the drawn range are taken lowest first: 9000 up to 9000 + overflow - 1.
  for (int n : {9000, 9000 + overflow - 1}) EXPECT_TRUE(names.contains(QStringLiteral("youtube1000%1").arg(n))) << n;
  EXPECT_FALSE(names.contains(QStringLiteral("youtube1000%1").arg(9000 + overflow)));
  // A second pass finds every address listed.
  Load(text);
  EXPECT_EQ(rows.RowCount(), 20000);
}

TEST_F(ListImport, EveryLineEndSplitsAndSpacesStay) {
  struct Case {
    std::string text;
    std::vector<std::string> addresses;
  };
  const Case cases[] = {
      {"http://youtube.com/1\r\nhttp://youtube.com/2\r\n", {"http://youtube.com/1", "http://youtube.com/2"}},
      {"http://youtube.com/3\nhttp://youtube.com/4", {"http://youtube.com/3", "http://youtube.com/4"}},
      {"http://youtube.com/5\rhttp://youtube.com/6\r", {"http://youtube.com/5", "http://youtube.com/6"}},
      {"http://youtube.com/7\n\rhttp://youtube.com/8  \n", {"http://youtube.com/7", "http://youtube.com/8  "}},
      {std::string("http://youtube.com/9\n\0http://youtube.com/10\n", 43), {"http://youtube.com/9"}},
  };
  for (const Case& c : cases) {
    const std::size_t before = list->DownloadItems().size();
    Load(c.text);
    std::vector<std::string> added;
    for (std::size_t i = before; i < list->DownloadItems().size(); ++i) added.push_back(list->DownloadItems()[i]->URL);
    EXPECT_EQ(added, c.addresses);
  }
}

TEST_F(ListImport, LoadingTheSameFileTwiceAddsItsItemsOnce) {
  const std::string text = "http://youtube.com/a\nhttp://blip.tv/b\n";
  Load(text);
  Load(text);
  EXPECT_EQ(rows.RowCount(), 2);
}

TEST_F(ListImport, GetFromFollowsTheSetting) {
  options.GetFromIndex = 1;
  list->ImportLine(QStringLiteral("http://youtube.com/watch?v=x1"));
  options.GetFromIndex = 2;
  list->ImportLine(QStringLiteral("http://youtube.com/watch?v=x2"));
  EXPECT_EQ(rows.Cell(0, kColGetFrom), "http://youtube.com/watch?v=x1");
  EXPECT_EQ(rows.Cell(1, kColGetFrom), "x2");
}

TEST_F(ListImport, AFileThatCannotBeOpenedIsReported) {
  EXPECT_FALSE(list->LoadList(QString::fromStdString(folder.File("absent.txt"))));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].kind, IMessageBoxes::Kind::Error);
  EXPECT_TRUE(boxes.shown[0].text.contains("absent.txt"));
  EXPECT_EQ(rows.RowCount(), 0);
}

namespace {
// A person at the shared open dialog: sees the filter it shows and picks a file, or cancels.
class PersonAtDialog : public IOpenDialog {
 public:
  QString Filter() const override { return filter; }
  void SetFilter(const QString& f) override { filter = f; }
  std::optional<QString> PickFile() override {
    filterSeen = filter;
    return pick;
  }
  QString filter = QStringLiteral("FLV files (*.flv)|*.flv");
  QString filterSeen;
  std::optional<QString> pick;
};
}  // namespace

// The page's open dialog: the list's filters shown in Qt's form, through the file picker every page uses.
TEST_F(ListImport, ThePagesOpenDialogAsksThePickerInQtsFilterForm) {
  const struct {
    const char* filter;
    const char* shown;
  } cases[] = {{"TXT files (*.txt)|*.txt|All files (*.*)|*.*", "TXT files (*.txt);;All files (*)"},
               {"FLV files (*.flv)|*.flv", "FLV files (*.flv)"},
               {"Lists (*.*)|*.txt", "Lists (*.*)"},
               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(QtFileFilter(c.filter), c.shown) << c.filter;

  ScriptedFilePicker person;
  TPickerOpenDialog dialog(person);
  list->LoadListAction(dialog);  // cancelled
  WriteFileBytes(folder.File("picked.txt"), "http://youtube.com/watch?v=p\n");
  person.picks = {{QString::fromStdString(folder.File("picked.txt"))}};
  list->LoadListAction(dialog);
  EXPECT_EQ(rows.RowCount(), 1);
  ASSERT_EQ(person.opened.size(), 2u);
  for (const IFilePicker::Request& shown : person.opened) {
    EXPECT_EQ(shown.Filters, "TXT files (*.txt);;All files (*)");
    EXPECT_FALSE(shown.AnyName);  // an existing file only
  }
  EXPECT_EQ(dialog.Filter(), "FLV files (*.flv)|*.flv");
}

TEST_F(ListImport, LoadListShowsTextFilesAndPutsTheFilterBack) {
  PersonAtDialog person;
  list->LoadListAction(person);  // cancelled
  EXPECT_EQ(person.filterSeen, QStringLiteral("TXT files (*.txt)|*.txt|All files (*.*)|*.*"));
  EXPECT_EQ(person.filter, QStringLiteral("FLV files (*.flv)|*.flv"));
  EXPECT_EQ(rows.RowCount(), 0);
  WriteFileBytes(folder.File("picked.txt"), "http://youtube.com/watch?v=p\n");
  person.pick = QString::fromStdString(folder.File("picked.txt"));
  list->LoadListAction(person);
  EXPECT_EQ(rows.RowCount(), 1);
  EXPECT_EQ(person.filter, QStringLiteral("FLV files (*.flv)|*.flv"));
}

// The import knows which numbered names rows hold, whoever gave them: rows added by hand in any case, rows
// deleted and renamed. Once every drawn number is taken the names above the range are the lowest free ones;
// once drawn numbers are free again the draws come back.
TEST_F(ListImport, NumberedNamesFollowTheRowsThatHoldThem) {
  for (int n = 0; n < 9000; ++n)
    list->AddItem(QStringLiteral("YOUTUBE1000%1").arg(n), QStringLiteral("http://hand.example/%1").arg(n));
  list->AddItem(QStringLiteral("youtube10009001"), QStringLiteral("http://hand.example/taken"));
  list->AddItem(QStringLiteral("Youtube100009002"), QStringLiteral("http://hand.example/zero"));  // not 9002
  ASSERT_EQ(rows.RowCount(), 9002);
  auto importOne = [this](const QString& id) {
    list->ImportLine(QStringLiteral("http://www.youtube.com/watch?v=") + id);
    return QString::fromStdString(list->DownloadItems().back()->Name);
  };
  EXPECT_EQ(importOne("a"), "Youtube10009000");
  EXPECT_EQ(importOne("b"), "Youtube10009002");
  EXPECT_EQ(importOne("c"), "Youtube10009003");

  // A row deleted or renamed gives its number back.
  rows.Select({static_cast<int>(rows.RowCount()) - 2});  // Youtube10009002
  list->DeleteAction();
  EXPECT_EQ(importOne("d"), "Youtube10009002");
  rows.Select({9002});  // Youtube10009000
  list->ApplyProperties(QStringLiteral("renamed"), QStringLiteral("x"));
  EXPECT_EQ(importOne("e"), "Youtube10009000");

  // With most drawn numbers free again, deleted or renamed, an import draws one (all 21 draws missing is
  // 1 in 10^20).
  std::set<int> drawn;
  for (int row = 0; row < 1000; ++row) drawn.insert(row);
  rows.Select(drawn);
  list->DeleteAction();
  for (int row = 0; row < 7000; ++row) {
    rows.Select({row});
    list->ApplyProperties(QStringLiteral("renamed %1").arg(row), QStringLiteral("x"));
  }
  EXPECT_TRUE(IsGenerated(importOne("f"), "Youtube1000"));
}
