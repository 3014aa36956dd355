// The download list kept between runs: the file's round trip, damaged files, a kill in the middle of a
// save, and the keeper that restores and saves the list beside the list logic.
#include "downloads/kept_list.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QProcess>
#include <csignal>
#include <limits>
#include <set>
#include <string>

#include "downloads/list_keeper.h"
#include "kept_rows.h"
#include "list_fixture.h"

namespace {

using namespace std::string_literals;

QString Q(const std::string& s) { return QString::fromStdString(s); }

TEST(KeptListFile, EveryFieldComesBackAsSaved) {
  TempDir dir;
  const QString path = Q(dir.File("data/DownloadList.json"));  // the folder does not exist yet
  TKeptRow wide;
  wide.Name = "Ünïcödé \"quoted\" \\ name\ttab\x01 日本";
  wide.URL = "http://example.com/watch?v=1&x=\"2\"</script>";
  wide.FileName = "/home/u/Vidéos/ünï.flv";
  wide.VideoType = 5;
  wide.Completed = true;
  wide.TotalSize = (std::int64_t{1} << 53) + 1;  // past what a JSON number holds exactly
  wide.Downloaded = (std::int64_t{1} << 53) + 1;
  wide.ErrorCode = 4294967295u;
  TKeptRow plain;
  plain.Name = "plain";
  plain.URL = "http://blip.tv/file/2";
  plain.FileName = "/tmp/plain.wmv";
  std::vector<TKeptRow> rows = KeptRows(50, "many");
  rows.insert(rows.begin(), {wide, plain});

  QString error;
  ASSERT_TRUE(SaveKeptList(path, rows, &error)) << error.toStdString();
  const TKeptListLoad load = LoadKeptList(path);
  ASSERT_EQ(load.Result, TKeptListLoad::Outcome::Loaded) << load.Error.toStdString();
  EXPECT_EQ(load.Rows, rows);

  // Bytes that are not UTF-8 cannot spoil the file: they come back as replacement characters.
  TKeptRow odd = plain;
  odd.Name = "bad \xff\xfe byte";
  ASSERT_TRUE(SaveKeptList(path, {odd}, &error));
  ASSERT_EQ(LoadKeptList(path).Rows.size(), 1u);
  EXPECT_EQ(LoadKeptList(path).Rows[0].Name, "bad \xEF\xBF\xBD\xEF\xBF\xBD byte");

  // An empty list is a list, and a missing file is no list at all.
  ASSERT_TRUE(SaveKeptList(path, {}, &error));
  EXPECT_EQ(LoadKeptList(path).Result, TKeptListLoad::Outcome::Loaded);
  EXPECT_TRUE(LoadKeptList(path).Rows.empty());
  EXPECT_EQ(LoadKeptList(Q(dir.File("none.json"))).Result, TKeptListLoad::Outcome::Absent);
}

// The file as the program writes it is read straight into rows; the same list in any other JSON form (spaces,
// other key orders, other escapes) is read by the JSON parser. Both give the same rows and leave out the same
// ones, and bytes that the parser refuses make the file damaged either way.
TEST(KeptListFile, TheWrittenFormAndOtherFormsOfTheSameListReadAlike) {
  TempDir dir;
  const QString path = Q(dir.File("DownloadList.json"));
  std::vector<TKeptRow> rows = KeptRows(20, "form");
  rows[0].Name = std::string("quote \" backslash \\ slash / controls \x01\x1f\t\n nul ") + '\0' + " end";
  rows[1].Name = "Ünïcödé 日本 \xF0\x9F\x98\x80 \xEF\xBF\xBD";  // two, three and four bytes, U+FFFD
  rows[2].URL = "http://example.com/a?b=\"c\"&d=</script>";
  rows[3].TotalSize = std::numeric_limits<std::int64_t>::max();
  rows[4].ErrorCode = 4294967295u;
  rows[5].VideoType = 255;
  ASSERT_TRUE(SaveKeptList(path, rows));
  const std::string written = ReadFileBytes(path.toStdString());
  // Rows the written form carries but a list refuses: a type past 255, an error code past 32 bits.
  std::string refused = written;
  refused.replace(refused.find("\"type\":3,"), 9, "\"type\":256,");
  refused.replace(refused.find("\"error\":8}"), 10, "\"error\":4294967296}");

  for (const std::string& bytes : {written, refused}) {
    std::vector<TKeptRow> read;
    std::vector<int> leftOut;
    ASSERT_TRUE(ReadWrittenForm(QByteArray::fromStdString(bytes), read, leftOut));
    WriteFileBytes(path.toStdString(), bytes);
    const TKeptListLoad asWritten = LoadKeptList(path);
    ASSERT_EQ(asWritten.Result, TKeptListLoad::Outcome::Loaded) << asWritten.Error.toStdString();
    EXPECT_EQ(asWritten.Rows, read);
    EXPECT_EQ(asWritten.LeftOut, leftOut);
    const QByteArray other = QJsonDocument::fromJson(QByteArray::fromStdString(bytes)).toJson(QJsonDocument::Indented);
    ASSERT_FALSE(ReadWrittenForm(other, read, leftOut));
    EXPECT_TRUE(read.empty());
    WriteFileBytes(path.toStdString(), other.toStdString());
    const TKeptListLoad asOther = LoadKeptList(path);
    ASSERT_EQ(asOther.Result, TKeptListLoad::Outcome::Loaded) << asOther.Error.toStdString();
    EXPECT_EQ(asWritten.Rows, asOther.Rows);
    EXPECT_EQ(asWritten.LeftOut, asOther.LeftOut);
    QFile::remove(path + ".bad");
  }
  EXPECT_EQ(LoadKeptList(path).Rows.size(), rows.size() - 2);

  // A list written before rows kept how they ended, and one from a later version with a kind not known here:
  // both read, in either form, the unknown kind as none.
  std::string older = written, later = written;
  for (std::size_t at; (at = older.find(",\"end\":\"novideo\"")) != std::string::npos;) older.erase(at, 16);
  later.replace(later.find("\"end\":\"novideo\""), 15, "\"end\":\"someday\"");
  for (const auto& [bytes, expected] : {std::pair{older, 0}, std::pair{later, 3}}) {
    for (const bool indented : {false, true}) {
      const std::string form =
          indented ? QJsonDocument::fromJson(QByteArray::fromStdString(bytes)).toJson().toStdString() : bytes;
      WriteFileBytes(path.toStdString(), form);
      const TKeptListLoad load = LoadKeptList(path);
      ASSERT_EQ(load.Result, TKeptListLoad::Outcome::Loaded) << load.Error.toStdString();
      ASSERT_EQ(load.Rows.size(), rows.size());
      const int noVideo = static_cast<int>(std::count_if(
          load.Rows.begin(), load.Rows.end(), [](const TKeptRow& r) { return r.Ended == TKeptRow::End::NoVideo; }));
      EXPECT_EQ(noVideo, expected) << indented;
    }
  }

  // Bytes in a string that are not UTF-8 the parser takes: a lone byte, an overlong form, a surrogate, a
  // value past U+10FFFF, a control character unescaped; and JSON the writer never writes.
  const std::string inName = "\"name\":\"form video 0\"";
  for (const std::string& odd : {"\xff"s, "\xc0\xaf"s, "\xed\xa0\x80"s, "\xf4\x90\x80\x80"s, "\x01"s, "\xe6\x97"s}) {
    std::string bytes = written;
    bytes.insert(bytes.find(inName) + inName.size() - 1, odd);
    std::vector<TKeptRow> read;
    std::vector<int> leftOut;
    EXPECT_FALSE(ReadWrittenForm(QByteArray::fromStdString(bytes), read, leftOut))
        << QByteArray::fromStdString(odd).toHex().toStdString();
    WriteFileBytes(path.toStdString(), bytes);
    QJsonParseError parse{};
    QJsonDocument::fromJson(QByteArray::fromStdString(bytes), &parse);
    const TKeptListLoad load = LoadKeptList(path);
    EXPECT_EQ(load.Result == TKeptListLoad::Outcome::Damaged, parse.error != QJsonParseError::NoError)
        << QByteArray::fromStdString(odd).toHex().toStdString();
    QFile::remove(path + ".bad");
  }
  for (const std::string& other : {R"({"format":1,"rows":[]}  )"s, R"({"format":1,"rows":[],"more":2})"s,
                                   R"({"format":01,"rows":[]})"s, R"({"format":1,"rows":[{"name":"a\u0041"}]})"s}) {
    WriteFileBytes(path.toStdString(), other);
    QJsonParseError parse{};
    QJsonDocument::fromJson(QByteArray::fromStdString(other), &parse);
    const TKeptListLoad load = LoadKeptList(path);
    EXPECT_EQ(load.Result == TKeptListLoad::Outcome::Damaged, parse.error != QJsonParseError::NoError) << other;
    EXPECT_TRUE(load.Rows.empty()) << other;
    QFile::remove(path + ".bad");
  }
}

// A write that fails half way (here: the disk's size limit for files) leaves the previous list whole.
TEST(KeptListFile, AFailedSaveSaysSoAndKeepsTheOldFile) {
  TempDir dir;
  const QString path = Q(dir.File("DownloadList.json"));
  ASSERT_TRUE(SaveKeptList(path, KeptRows(2, "old")));
  const std::string before = ReadFileBytes(path.toStdString());
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = previous;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  QString error;
  const bool saved = SaveKeptList(path, KeptRows(200, "new"), &error);
  ::setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_FALSE(saved);
  EXPECT_TRUE(error.contains("Cannot write")) << error.toStdString();
  EXPECT_EQ(ReadFileBytes(path.toStdString()), before);
  EXPECT_EQ(QDir(Q(dir.Path())).entryList(QDir::Files).size(), 1) << "the temporary file is gone";
}

// A file that is not a whole list is moved aside untouched and gives no rows.
TEST(KeptListFile, DamagedFileIsKeptAsideAndNeverRead) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"not JSON", "\x89PNG\r\n\x1a\n binary"},
      {"cut off", R"({"format":1,"rows":[{"name":"a","url":"http://a/1","file":"/a.flv","type":0,)"},
      {"other format", R"({"format":7,"rows":[]})"},
      {"no rows", R"({"format":1})"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir.File("DownloadList.json");
    WriteFileBytes(path, c.bytes);
    const TKeptListLoad load = LoadKeptList(Q(path));
    EXPECT_EQ(load.Result, TKeptListLoad::Outcome::Damaged) << c.what;
    EXPECT_TRUE(load.Rows.empty()) << c.what;
    EXPECT_FALSE(load.Error.isEmpty()) << c.what;
    EXPECT_EQ(load.KeptAside, Q(path + ".bad")) << c.what;
    EXPECT_EQ(ReadFileBytes(path + ".bad"), c.bytes) << c.what;
    EXPECT_FALSE(FileExists(path)) << c.what;
  }
}

// A row that cannot be read is left out; the others come back, and the whole file is kept aside first.
TEST(KeptListFile, ABadRowIsLeftOutAndTheOthersKept) {
  const std::string good =
      R"({"name":"g","url":"http://g/1","file":"/g.flv","type":0,"completed":false,"total":"1","downloaded":"0","error":0})";
  const struct {
    const char* what;
    std::string row;
  } cases[] = {
      {"a field missing",
       R"({"name":"a","url":"http://a/1","type":0,"completed":false,"total":"1","downloaded":"0","error":0})"},
      {"a negative count",
       R"({"name":"a","url":"http://a/1","file":"/a.flv","type":0,"completed":false,"total":"-1","downloaded":"0","error":0})"},
      {"a count as a number",
       R"({"name":"a","url":"http://a/1","file":"/a.flv","type":0,"completed":false,"total":5,"downloaded":"0","error":0})"},
      {"a type out of range",
       R"({"name":"a","url":"http://a/1","file":"/a.flv","type":300,"completed":false,"total":"1","downloaded":"0","error":0})"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir.File("DownloadList.json");
    const std::string bytes = R"({"format":1,"rows":[)" + good + "," + c.row + "," + good + "]}";
    WriteFileBytes(path, bytes);
    const TKeptListLoad load = LoadKeptList(Q(path));
    EXPECT_EQ(load.Result, TKeptListLoad::Outcome::Loaded) << c.what;
    EXPECT_EQ(load.Rows.size(), 2u) << c.what;
    EXPECT_EQ(load.LeftOut, std::vector<int>{2}) << c.what;
    EXPECT_EQ(load.KeptAside, Q(path + ".bad")) << c.what;
    EXPECT_EQ(ReadFileBytes(path + ".bad"), bytes) << c.what;
  }
}

// Only a regular file is read: a FIFO at its name would block the start for ever.
TEST(KeptListFile, AFifoAtItsNameIsNotWaitedFor) {
  TempDir dir;
  const std::string path = dir.File("DownloadList.json");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const TKeptListLoad load = LoadKeptList(Q(path));
  EXPECT_EQ(load.Result, TKeptListLoad::Outcome::Damaged);
  EXPECT_TRUE(load.Rows.empty());
  EXPECT_EQ(load.KeptAside, Q(path + ".bad"));
}

TEST(KeptListFile, AnEarlierDamagedFileIsNotWrittenOver) {
  TempDir dir;
  const std::string path = dir.File("DownloadList.json");
  WriteFileBytes(path + ".bad", "first damaged");
  WriteFileBytes(path, "second damaged");
  const TKeptListLoad load = LoadKeptList(Q(path));
  EXPECT_EQ(load.KeptAside, Q(path + ".2.bad"));
  EXPECT_EQ(ReadFileBytes(path + ".bad"), "first damaged");
  EXPECT_EQ(ReadFileBytes(path + ".2.bad"), "second damaged");
}

// Killed at any moment of its saves, the saver leaves a whole list behind: the one before or the new one.
// While it runs, whoever looks at the file sees one whole list or the other, never a part of one.
TEST(KeptListFile, KillDuringSavesLeavesAWholeList) {
  TempDir dir;
  const QString path = Q(dir.File("DownloadList.json"));
  const std::vector<TKeptRow> first = SaverVersion(0), second = SaverVersion(1);
  ASSERT_TRUE(SaveKeptList(Q(dir.File("a")), first));
  ASSERT_TRUE(SaveKeptList(Q(dir.File("b")), second));
  const qint64 wholeSizes[] = {QFileInfo(Q(dir.File("a"))).size(), QFileInfo(Q(dir.File("b"))).size()};
  QFile::remove(Q(dir.File("a")));
  QFile::remove(Q(dir.File("b")));

  const QString saver = QCoreApplication::applicationDirPath() + QStringLiteral("/kept_list_saver");
  const QByteArray pathBytes = QFile::encodeName(path);
  constexpr int kRounds = 8;
  int seenFirst = 0, seenSecond = 0;
  long looks = 0;
  std::set<qint64> partSizes;
  for (int round = 0; round < kRounds; ++round) {
    QProcess p;
    p.start(saver, {path});
    ASSERT_TRUE(p.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    const auto look = [&] {
      struct stat st {};
      const qint64 size = ::stat(pathBytes.constData(), &st) == 0 ? static_cast<qint64>(st.st_size) : -1;
      ++looks;
      if (size != wholeSizes[0] && size != wholeSizes[1]) partSizes.insert(size);
    };
    // Two saves give the length of one; the kill then lands at a different point of the next one each
    // round, and the file is looked at all the while.
    std::vector<qint64> saved;
    while (saved.size() < 2 && clock.elapsed() < 60000) {
      if (saved.size() == 1) look();
      p.waitForReadyRead(saved.empty() ? 100 : 0);
      while (p.canReadLine()) {
        p.readLine();
        saved.push_back(clock.nsecsElapsed());
      }
    }
    ASSERT_GE(saved.size(), 2u) << "the saver does not save: " << p.readAllStandardError().toStdString();
    const qint64 killAt = saved[1] + (saved[1] - saved[0]) * round / kRounds;
    while (clock.nsecsElapsed() < killAt) look();
    ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
    ASSERT_TRUE(p.waitForFinished(10000));
    ASSERT_EQ(p.exitStatus(), QProcess::CrashExit)
        << "the saver ended by itself: " << p.readAllStandardError().toStdString();

    const TKeptListLoad load = LoadKeptList(path);
    ASSERT_EQ(load.Result, TKeptListLoad::Outcome::Loaded) << "round " << round << ": " << load.Error.toStdString();
    if (load.Rows == first)
      ++seenFirst;
    else if (load.Rows == second)
      ++seenSecond;
    else
      ADD_FAILURE() << "round " << round << ": a list of " << load.Rows.size() << " rows that was never saved";
    // The load cleared the temporary file a kill left behind.
    EXPECT_EQ(QDir(Q(dir.Path())).entryList(QDir::Files).size(), 1)
        << QDir(Q(dir.Path())).entryList(QDir::Files).join(' ').toStdString();
  }
  EXPECT_EQ(seenFirst + seenSecond, kRounds);
  EXPECT_TRUE(partSizes.empty()) << partSizes.size() << " sizes of a partly written list seen in " << looks
                                 << " looks, such as " << *partSizes.begin();
}

// --- the keeper beside the list logic ---

struct KeeperFixture : ListFixture {
  KeeperFixture() {
    path = Q(folder.File("data/DownloadList.json"));
    options.KeepList = true;
    keeper = std::make_unique<TListKeeper>(*list, options, boxes, path);
    list->OnChanged = [this] { keeper->Changed(); };
  }
  ~KeeperFixture() { list->OnChanged = nullptr; }

  // The next run: a new list and keeper over the same file, after the first load of the settings.
  void Restart() {
    list->OnChanged = nullptr;
    keeper.reset();
    list = std::make_unique<TDownloadList>(rows, gauge, button, boxes, options);
    rows.rows.clear();
    keeper = std::make_unique<TListKeeper>(*list, options, boxes, path);
    list->OnChanged = [this] { keeper->Changed(); };
    keeper->SettingsApplied();
  }

  QString path;
  std::unique_ptr<TListKeeper> keeper;
};

TEST(ListKeeper, TheListComesBackInTheNextRunWithItsStatesAndRunningItemsStopped) {
  KeeperFixture f;
  f.keeper->SettingsApplied();  // start: nothing kept yet
  f.list->AddItem("done", "http://www.youtube.com/watch?v=1");
  f.list->AddItem("failed", "http://blip.tv/file/2");
  f.list->AddItem("running", "http://www.dailymotion.com/video/3");
  f.list->AddItem("stopped", "http://www.metacafe.com/watch/4");
  f.list->AddItem("webm", "http://example.com/clip.webm");
  auto done = f.Item(0), failed = f.Item(1), running = f.Item(2), stopped = f.Item(3), webm = f.Item(4);
  done->Completed = 1;
  done->VideoType = kVideoWMV;
  done->TotalSize = 4000;
  done->Downloaded = 4000;
  failed->ErrorCode = 5;
  running->Downloading = 1;
  running->TotalSize = 40000000;
  running->Downloaded = 30000000;
  stopped->TotalSize = 1000;
  stopped->Downloaded = 250;
  webm->VideoType = kVideoWEBM;
  webm->Completed = 1;
  webm->TotalSize = 100;
  webm->Downloaded = 100;
  f.keeper->Flush();
  const std::string file = f.path.toStdString();
  ASSERT_TRUE(FileExists(file));

  f.Restart();
  ASSERT_EQ(f.list->DownloadItems().size(), 5u);
  const struct {
    const char* name;
    const char* url;
    int type;
    bool completed;
    std::int64_t total, downloaded;
    unsigned error;
    const char* typeCell;
    const char* status;
    const char* getFrom;  // null: the site's name, as for any row
  } expected[] = {
      {"done", "http://www.youtube.com/watch?v=1", kVideoWMV, true, 4000, 4000, 0, "WMV", "100", nullptr},
      {"failed", "http://blip.tv/file/2", kVideoFLV, false, 0, 0, 5, "FLV", "error", "no Internet connection"},
      {"running", "http://www.dailymotion.com/video/3", kVideoFLV, false, 40000000, 30000000, 0, "FLV", "stopped",
       nullptr},
      {"stopped", "http://www.metacafe.com/watch/4", kVideoFLV, false, 1000, 250, 0, "FLV", "stopped", nullptr},
      {"webm", "http://example.com/clip.webm", kVideoWEBM, true, 100, 100, 0, "WEBM", "100", nullptr},
  };
  for (int row = 0; row < 5; ++row) {
    const auto& e = expected[row];
    const auto item = f.Item(row);
    EXPECT_EQ(item->Name, e.name);
    EXPECT_EQ(item->URL, e.url);
    EXPECT_EQ(item->FileName, f.Target(e.name));
    EXPECT_EQ(item->VideoType.load(), e.type) << e.name;
    EXPECT_EQ(item->Completed.load() != 0, e.completed) << e.name;
    EXPECT_EQ(item->TotalSize.load(), e.total) << e.name;
    EXPECT_EQ(item->Downloaded.load(), e.downloaded) << e.name;
    EXPECT_EQ(item->ErrorCode.load(), e.error) << e.name;
    EXPECT_EQ(item->Downloading.load(), 0) << e.name;
    EXPECT_EQ(f.Cell(row, kColName), e.name);
    EXPECT_EQ(f.Cell(row, kColType), e.typeCell) << e.name;
    EXPECT_EQ(f.Cell(row, kColStatus), e.status) << e.name;
    if (e.getFrom) {
      EXPECT_EQ(f.Cell(row, kColGetFrom), e.getFrom) << e.name;
    }
  }
  EXPECT_FALSE(f.list->IsAnyDownloading());
  EXPECT_TRUE(f.boxes.shown.empty());

  // The restored rows act as before: the finished one is refused, the duplicate test knows them all.
  f.rows.Select({0});
  f.list->DownloadAction();
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].text, "This video was downloaded yet!");
  EXPECT_TRUE(f.list->IsInList("STOPPED", "http://new/"));
}

// Rows ended by real jobs look after a restart as they did before it: a page that named no video stays
// "no video found", not a row stopped at 100.
TEST(ListKeeper, RowsEndedByJobsComeBackSayingHowTheyEnded) {
  KeeperFixture f;
  TestServer server;
  f.keeper->SettingsApplied();
  const std::string video(30000, 'v');
  server.Route("/clip.flv", {.body = video, .contentType = "video/x-flv"});
  server.Route("/video.html", {.body = "<embed src=\"" + server.Url("/clip.flv") + "\">"});
  server.Route("/nothing.html", {.body = "<p>no video here</p>" + std::string(5000, ' ')});
  server.Route("/gone.html", {.status = 404, .body = "gone"});
  f.options.Retries = 0;
  const char* const paths[] = {"/video.html", "/nothing.html", "/gone.html"};
  for (const char* path : paths) {
    f.list->AddItem(QString::fromLatin1(path + 1).chopped(5), Q(server.Url(path)));
    f.list->DownloadAction();
    ASSERT_TRUE(RunUntil([&] { return f.list->AllJobsEnded(); })) << path;
  }
  f.list->RefreshList();
  const std::vector<QStringList> before = f.rows.rows;
  ASSERT_EQ(before.size(), 3u);
  EXPECT_EQ(before[1].mid(2, 2), (QStringList{"no video found", "error"}));
  f.keeper->Flush();

  f.Restart();
  ASSERT_EQ(f.rows.rows.size(), 3u);
  for (std::size_t row = 0; row < before.size(); ++row)
    EXPECT_EQ(f.rows.rows[row].mid(1), before[row].mid(1)) << paths[row];
  EXPECT_EQ(f.list->EndOf(1), TItemEnd::NoVideo);
  // The gauge of the row without a video shows nothing received.
  f.rows.Select({1});
  f.list->UpdateGauge();
  EXPECT_EQ(f.gauge.position, 0);
  // and the kind survives the next save too
  f.list->AddItem("more", "http://example.com/more.flv");
  f.keeper->Flush();
  const TKeptListLoad load = LoadKeptList(f.path);
  ASSERT_EQ(load.Rows.size(), 4u);
  EXPECT_EQ(load.Rows[1].Ended, TKeptRow::End::NoVideo);
  EXPECT_EQ(load.Rows[0].Ended, TKeptRow::End::None);
}

TEST(ListKeeper, ADamagedFileIsReportedKeptAsideAndTheListStartsEmpty) {
  KeeperFixture f;
  const std::string file = f.path.toStdString();
  QDir().mkpath(QFileInfo(f.path).path());
  WriteFileBytes(file, "{\"format\":1,\"rows\":[{\"name\":");
  f.keeper->SettingsApplied();
  EXPECT_TRUE(f.list->DownloadItems().empty());
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].kind, IMessageBoxes::Kind::Error);
  EXPECT_TRUE(f.boxes.shown[0].text.contains(Q(file + ".bad"))) << f.boxes.shown[0].text.toStdString();
  EXPECT_EQ(ReadFileBytes(file + ".bad"), "{\"format\":1,\"rows\":[{\"name\":");

  // The list goes on being kept, in a new file; the damaged one stays as it was.
  f.list->AddItem("new", "http://www.youtube.com/watch?v=9");
  f.keeper->Flush();
  EXPECT_EQ(LoadKeptList(f.path).Rows.size(), 1u);
  EXPECT_EQ(ReadFileBytes(file + ".bad"), "{\"format\":1,\"rows\":[{\"name\":");
}

TEST(ListKeeper, ARowLeftOutIsNamedAndTheOthersShown) {
  KeeperFixture f;
  const std::string file = f.path.toStdString();
  QDir().mkpath(QFileInfo(f.path).path());
  const std::string bytes =
      R"({"format":1,"rows":[{"name":"kept","url":"http://www.youtube.com/watch?v=1","file":"/k.flv","type":0,)"
      R"("completed":false,"total":"1","downloaded":"0","error":0},{"name":"bad"}]})";
  WriteFileBytes(file, bytes);
  f.keeper->SettingsApplied();
  ASSERT_EQ(f.list->DownloadItems().size(), 1u);
  EXPECT_EQ(f.list->DownloadItems()[0]->Name, "kept");
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].text,
            QStringLiteral("Row 2 of the saved download list \"%1\" could not be read and was left out. The whole "
                           "file was kept as \"%1.bad\".")
                .arg(f.path));
  EXPECT_EQ(ReadFileBytes(file + ".bad"), bytes);
}

TEST(ListKeeper, ADamagedFileThatCannotBeMovedIsNeverWrittenOver) {
  KeeperFixture f;
  const std::string file = f.path.toStdString();
  const QString folder = QFileInfo(f.path).path();
  QDir().mkpath(folder);
  WriteFileBytes(file, "damaged");
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
  if (::geteuid() == 0) {
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    GTEST_SKIP() << "the superuser writes anywhere";
  }
  f.keeper->SettingsApplied();
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_TRUE(f.boxes.shown[0].text.contains("will not be saved")) << f.boxes.shown[0].text.toStdString();
  f.list->AddItem("new", "http://www.youtube.com/watch?v=9");
  f.keeper->Flush();
  EXPECT_EQ(ReadFileBytes(file), "damaged");
}

TEST(ListKeeper, ChangesAreSavedTogetherAtMostOnceASecond) {
  KeeperFixture f;
  f.keeper->SettingsApplied();
  for (int i = 0; i < 50; ++i)
    f.list->AddItem(QStringLiteral("v%1").arg(i), QStringLiteral("http://www.youtube.com/watch?v=%1").arg(i));
  EXPECT_EQ(f.keeper->Saves(), 0) << "saved at once, not after a pause";
  ASSERT_TRUE(RunUntil([&] { return f.keeper->Saves() == 1; }));
  EXPECT_EQ(LoadKeptList(f.path).Rows.size(), 50u);

  // A change every 20 ms for 2.5 s: three saves at most, and the last state on disk at the end.
  f.rows.Select({0});
  QElapsedTimer clock;
  clock.start();
  int n = 0;
  while (clock.elapsed() < 2500) {
    f.list->ApplyProperties(QStringLiteral("renamed %1").arg(++n), QStringLiteral("x"));
    QTimer pause;
    pause.setSingleShot(true);
    pause.start(20);
    RunUntil([&] { return !pause.isActive(); });
  }
  EXPECT_LE(f.keeper->Saves(), 1 + 3);
  EXPECT_GE(f.keeper->Saves(), 1 + 1);
  f.keeper->Flush();
  EXPECT_EQ(LoadKeptList(f.path).Rows.at(0).Name, "renamed " + std::to_string(n));
}

// A kept file too long to read before the window shows is read meanwhile and its rows come back after the
// start, a part at a time, with their cells. Until they are back the kept file is not written, whatever the
// list and the settings do; what changed meanwhile is saved as any change is once they are.
TEST(ListKeeper, ALongListComesBackAfterTheStartAndChangesMeanwhileAreSaved) {
  KeeperFixture f;
  const std::vector<TKeptRow> kept = KeptRows(8000, "long");
  ASSERT_TRUE(SaveKeptList(f.path, kept));
  ASSERT_GT(QFileInfo(f.path).size(), TListKeeper::kReadAtOnceBytes);
  const std::string before = ReadFileBytes(f.path.toStdString());
  f.keeper->SettingsApplied();
  EXPECT_TRUE(f.keeper->Restoring());
  EXPECT_TRUE(f.list->DownloadItems().empty());
  f.list->AddItem("meanwhile", "http://www.youtube.com/watch?v=meanwhile");
  f.keeper->SettingsApplied();  // the window activated again
  ASSERT_TRUE(RunUntil([&] { return !f.keeper->Restoring(); }));
  EXPECT_EQ(f.keeper->Saves(), 0);
  EXPECT_EQ(ReadFileBytes(f.path.toStdString()), before);
  ASSERT_EQ(f.list->DownloadItems().size(), kept.size() + 1);
  EXPECT_EQ(f.Item(0)->Name, "meanwhile");
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const auto item = f.Item(static_cast<int>(i) + 1);
    ASSERT_EQ(item->Name, kept[i].Name) << i;
    ASSERT_EQ(item->URL, kept[i].URL) << i;
    ASSERT_EQ(f.Cell(static_cast<int>(i) + 1, kColStatus) == "error", kept[i].ErrorCode != 0 && !kept[i].Completed)
        << i;
  }
  EXPECT_TRUE(f.boxes.shown.empty());
  ASSERT_TRUE(RunUntil([&] { return f.keeper->Saves() == 1; }));
  f.keeper->WaitForWrites();
  EXPECT_EQ(LoadKeptList(f.path).Rows.size(), kept.size() + 1);
}

// The program ending while a long list comes back: with nothing changed the kept file stays as it is; with a
// change it is saved with every row, the kept ones and the new one.
TEST(ListKeeper, TheProgramEndingWhileALongListComesBack) {
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "changed" : "unchanged");
    KeeperFixture f;
    const std::vector<TKeptRow> kept = KeptRows(8000, "end");
    ASSERT_TRUE(SaveKeptList(f.path, kept));
    const std::string before = ReadFileBytes(f.path.toStdString());
    f.keeper->SettingsApplied();
    ASSERT_TRUE(f.keeper->Restoring());
    if (changed) f.list->AddItem("new", "http://www.youtube.com/watch?v=new");
    f.keeper->Flush();
    if (!changed) {
      EXPECT_EQ(f.keeper->Saves(), 0);
      EXPECT_EQ(ReadFileBytes(f.path.toStdString()), before);
      continue;
    }
    EXPECT_EQ(f.keeper->Saves(), 1);
    const TKeptListLoad load = LoadKeptList(f.path);
    ASSERT_EQ(load.Rows.size(), kept.size() + 1);
    EXPECT_EQ(load.Rows[0].Name, "new");
    EXPECT_EQ(load.Rows.back(), kept.back());
  }
}

// Keeping turned off while a long list comes back: the rows still come back, and then the kept file goes.
TEST(ListKeeper, KeepingTurnedOffWhileALongListComesBack) {
  KeeperFixture f;
  ASSERT_TRUE(SaveKeptList(f.path, KeptRows(8000, "off")));
  f.keeper->SettingsApplied();
  ASSERT_TRUE(f.keeper->Restoring());
  f.options.KeepList = false;
  f.keeper->SettingsApplied();
  EXPECT_TRUE(QFile::exists(f.path)) << "not while the rows are read";
  ASSERT_TRUE(RunUntil([&] { return !f.keeper->Restoring(); }));
  EXPECT_EQ(f.list->DownloadItems().size(), 8000u);
  EXPECT_FALSE(QFile::exists(f.path));
  f.list->AddItem("a", "http://www.youtube.com/watch?v=1");
  f.keeper->Flush();
  EXPECT_FALSE(QFile::exists(f.path));
}

TEST(ListKeeper, WithKeepingOffNothingIsSavedAndTheKeptFileGoes) {
  KeeperFixture f;
  ASSERT_TRUE(SaveKeptList(f.path, KeptRows(3, "kept")));
  f.options.KeepList = false;
  f.keeper->SettingsApplied();
  EXPECT_TRUE(f.list->DownloadItems().empty()) << "nothing comes back with keeping off";
  EXPECT_FALSE(QFile::exists(f.path));
  f.list->AddItem("a", "http://www.youtube.com/watch?v=1");
  f.keeper->Flush();
  EXPECT_FALSE(QFile::exists(f.path));

  // Turned on later (OK in the Options dialog): the list as it stands is kept at once.
  f.options.KeepList = true;
  f.keeper->SettingsApplied();
  f.keeper->WaitForWrites();
  ASSERT_TRUE(QFile::exists(f.path));
  EXPECT_EQ(LoadKeptList(f.path).Rows.size(), 1u);
}

}  // namespace
