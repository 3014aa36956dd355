// Importing a text file of addresses.
#include <gtest/gtest.h>

#include <QRegularExpression>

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

TEST_F(ListImport, LinesThatCannotBeNamedOrAreListedAreSkippedSilently) {
  list->AddItem(QStringLiteral("mine"), QStringLiteral("http://www.youtube.com/watch?v=listed"));
  Load(
      "http://www.youtube.com/watch?v=a\r\n"
      "http://www.5min.com/Video/b\r\n"  // a known site outside the first ten
      "http://127.0.0.1/c.flv\r\n"       // no known site
      "   \r\n"
      "HTTP://WWW.YOUTUBE.COM/WATCH?V=LISTED\r\n");
  ASSERT_EQ(rows.RowCount(), 2);
  EXPECT_EQ(Item(1)->URL, "http://www.youtube.com/watch?v=a");
  EXPECT_TRUE(boxes.shown.empty());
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
