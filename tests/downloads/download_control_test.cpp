// Starting, stopping and the job events, with real jobs against a loopback server.
#include <gtest/gtest.h>

#include <QLocale>
#include <filesystem>

#include "list_fixture.h"

namespace {

using Answer = IMessageBoxes::Answer;
using Kind = IMessageBoxes::Kind;

// The bytes run through the alphabet over and over, so a piece saved at the wrong offset shows up
// in a comparison. Offset 307200, for example, gives 307200 % 26 = 10 and so holds 'K', while a
// body wrongly begun again there would put 'A'.
std::string VideoBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('A' + i % 26);
  return bytes;
}

// Each test drives the list as the window would: it puts pages on the loopback server, selects
// rows, calls DownloadAction and waits with Settled. It then reads the items, the row cells, the
// button caption, the recorded boxes and the files on disk.
class DownloadControl : public ::testing::Test, public ListFixture {
 protected:
  // Fixes the number format, so expected texts such as "4.00" do not depend on the machine's
  // locale. The setting holds for the whole process and is made again before each test.
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

  // A page of a site without its own extractor that names a video on the same server.
  QString VideoPage(const std::string& path, const std::string& video, TestResponse stream = {}) {
    // The stream comes in by value, and only its body and type are overwritten. Whatever else the
    // caller set, such as a delay, a cut, headers or ranges, stays in force for the video; the
    // page itself is served plainly. "/clip" gives the routes "/clip.flv" and "/clip.html", and
    // the page's address is returned.
    stream.body = video;
    stream.contentType = "video/x-flv";
    server.Route(path + ".flv", stream);
    server.Route(path + ".html", {.body = "<embed src=\"" + server.Url(path + ".flv") + "\">"});
    return QString::fromStdString(server.Url(path + ".html"));
  }

  // Counts on AddItem putting the new row last. The selection is set on the rows first and the
  // list is told afterwards, so that it reads the new selection.
  void AddAndSelect(const QString& name, const QString& address) {
    list->AddItem(name, address);
    rows.Select({rows.RowCount() - 1});
    list->SelectionChanged();
  }

  // Waits for the end of stopped jobs too, which RunningJobs no longer lists. Tests call it before
  // reading files or final flags, because a job told to stop may still be writing for a moment.
  bool Settled() {
    return RunUntil([&] { return list->AllJobsEnded(); });
  }

  // Gives each text written to the row's Status cell in the order of writing, so a test can judge
  // the course of a download and not only its last state.
  QStringList StatusHistory(int row) const {
    QStringList texts;
    for (const auto& w : rows.history)
      if (w.row == row && w.column == kColStatus) texts << w.text;
    return texts;
  }

  // As a member of the derived class, the server is destroyed before the ListFixture base and what
  // that base holds.
  TestServer server;
};

}  // namespace

TEST_F(DownloadControl, DownloadActionRefusalsByState) {
  // The kind is compared only for completed rows, since the others must show no box. For those,
  // box is the text expected from EndDetail, and a null pointer stands for an empty text.
  struct Case {
    std::uint8_t completed;
    std::uint32_t code;
    Kind kind;
    const char* box;
  };
  const Case cases[] = {
      {1, 0, Kind::Information, "This video was downloaded yet!"},
      {1, 1, Kind::Information, "This video was downloaded yet!"},
      {0, 1, Kind::Error, "Cannot extract direct video URL!"},
      {0, 4, Kind::Error, "Cannot find content URL!"},
      {0, 5, Kind::Error, "Cannot connect to internet"},
      {0, 6, Kind::Error, "The video could not be downloaded!"},
      {0, 8, Kind::Error, "Cannot write the video file!"},
      {0, 9, Kind::Error, "This video is protected and cannot be downloaded!"},
      {0, 7, Kind::Error, nullptr},
  };
  // A finished row is refused with a box; a failed one keeps its words for the row's tip and is tried again
  // with a new request.
  server.Route("/clip", {.status = 404, .body = "gone"});
  // One try for each start, so the count of exactly one request further down cannot grow through
  // retries.
  options.Retries = 0;
  list->AddItem(QStringLiteral("clip"), QString::fromStdString(server.Url("/clip")));
  rows.Select({0});
  for (const Case& c : cases) {
    boxes.shown.clear();
    server.ClearRequests();
    // The state is written straight into the item, with no job behind it. In the second case both
    // Completed and an error code are set, and the completed state must win.
    Item(0)->Completed = c.completed;
    Item(0)->ErrorCode = c.code;
    if (c.completed) {
      list->DownloadAction();
      ASSERT_EQ(boxes.shown.size(), 1u) << c.code;
      EXPECT_EQ(boxes.shown[0].kind, c.kind);
      EXPECT_EQ(boxes.shown[0].text, QString::fromLatin1(c.box));
      EXPECT_TRUE(list->RunningJobs().empty());
      EXPECT_EQ(Item(0)->Downloading.load(), 0);
      continue;
    }
    // Has to be read before DownloadAction, because starting a single row sets its ErrorCode back
    // to 0 and the old explanation goes with it.
    EXPECT_EQ(list->EndDetail(0), QString::fromLatin1(c.box ? c.box : "")) << c.code;
    list->DownloadAction();
    EXPECT_TRUE(boxes.shown.empty()) << c.code;
    EXPECT_EQ(list->RunningJobs().size(), 1u) << c.code;
    EXPECT_EQ(Item(0)->ErrorCode.load(), 0u) << c.code;
    ASSERT_TRUE(Settled());
    EXPECT_EQ(server.Requests().size(), 1u) << c.code;
    // Whatever code the row began with, the 404 leaves 6, so the code comes from the new attempt
    // and is not a leftover.
    EXPECT_EQ(Item(0)->ErrorCode.load(), 6u) << c.code;
  }
  // An empty selection is answered with a box and starts nothing, even though the list still holds
  // a row.
  rows.Select({});
  list->DownloadAction();
  EXPECT_EQ(boxes.shown.back().text, QStringLiteral("Please select a video to download!"));
  EXPECT_TRUE(list->RunningJobs().empty());
}

TEST_F(DownloadControl, DownloadRunsToTheEndWithTheRowFollowing) {
  // The length is 307205 bytes, five more than a multiple of 1024. The Size cell checked below
  // shows 300, so kilobytes are rounded down.
  const std::string video = VideoBytes(300 * 1024 + 5);
  AddAndSelect(QStringLiteral("clip"), VideoPage("/clip", video));
  list->DownloadAction();
  EXPECT_EQ(button.caption, "Stop");
  EXPECT_EQ(Item(0)->Downloading.load(), 1);
  ASSERT_EQ(list->RunningJobs().size(), 1u);
  EXPECT_EQ(list->LastPercent(), 111);

  ASSERT_TRUE(Settled());
  EXPECT_EQ(Item(0)->Completed.load(), 1);
  EXPECT_EQ(Item(0)->Downloading.load(), 0);
  EXPECT_EQ(button.caption, "Downloaded");
  EXPECT_EQ(ReadFileBytes(Target("clip")), video);
  // The page is fetched only to find the video and must leave no file of its own in the downloads
  // folder.
  EXPECT_FALSE(FileExists(folder.Path() + "/Zelvo Downloads/clip.html"));
  EXPECT_EQ(rows.rows[0], (QStringList{"clip", "FLV", "Unknown", "100", "300"}));
  // Percentages only ever grow once the stream is under way.
  const QStringList history = StatusHistory(0);
  ASSERT_FALSE(history.isEmpty());
  // Starting at -1 lets a first "0" pass. The comparison is strict, so the same percentage written
  // twice fails. A word other than "parsing" converts to 0 and fails as well once a number has
  // come.
  int last = -1;
  for (const QString& text : history) {
    if (text == "parsing") {
      EXPECT_EQ(last, -1) << "parsing after the stream began";
      continue;
    }
    EXPECT_GT(text.toInt(), last);
    last = text.toInt();
  }
  EXPECT_FALSE(list->IsAnyDownloading());
}

TEST_F(DownloadControl, StopWhileTheStreamArrivesKeepsThePartAndStartsAgainFromTheBeginning) {
  // Four megabytes sent with a pause between chunks keep the transfer going long enough to be
  // stopped in the middle.
  const std::string video = VideoBytes(4 * 1024 * 1024);
  AddAndSelect(QStringLiteral("slow"), VideoPage("/slow", video, {.chunkDelayMs = 40}));
  list->DownloadAction();
  // Both conditions are needed: Downloaded also counts the bytes of the page while Parsing is set,
  // so the count alone could be met before the video has begun.
  ASSERT_TRUE(RunUntil([&] { return !Item(0)->Parsing.load() && Item(0)->Downloaded.load() >= 65536; }));

  // Only one answer is lined up. The first question gets No and the job must run on untouched; the
  // second call asks again.
  boxes.answers = {Answer::No};
  list->DownloadAction();
  EXPECT_EQ(button.caption, "Stop");
  EXPECT_EQ(list->RunningJobs().size(), 1u);
  list->DownloadAction();  // answered Yes
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].kind, Kind::Warning);
  EXPECT_EQ(boxes.shown[1].text,
            QStringLiteral("This video is downloading now! Notice: Video sites do not support resume downloading. "
                           "The partly downloaded file is kept, and Download continues it."
                           "\n\r Are you sure to stop download it now?"));
  EXPECT_EQ(button.caption, "Download");
  // The job leaves RunningJobs as soon as the stop is accepted, before its thread has ended. The
  // file and the flags are therefore read only after Settled.
  EXPECT_TRUE(list->RunningJobs().empty());
  ASSERT_TRUE(Settled());
  EXPECT_EQ(Item(0)->Completed.load(), 0);
  EXPECT_EQ(Item(0)->Downloading.load(), 0);
  EXPECT_EQ(Item(0)->ErrorCode.load(), 0u);
  // What arrived is kept under the partial name. The target name stays free until a download is
  // complete, so a file found there is a whole one.
  const std::int64_t part = GetFileSize(Partial("slow"));
  EXPECT_GT(part, 0);
  EXPECT_LT(part, static_cast<std::int64_t>(video.size()));
  EXPECT_FALSE(FileExists(Target("slow")));
  // A stop by the user is no failure: no error code is set and the Status cell must not say so.
  EXPECT_NE(rows.Cell(0, kColStatus), "error");
  EXPECT_EQ(rows.Cell(0, kColGetFrom), "Unknown");

  // The same address now answers without delay. Comparing the whole file afterwards shows that the
  // kept part was not left in front of the new bytes.
  server.Route("/slow.flv", {.body = video, .contentType = "video/x-flv"});
  list->DownloadAction();
  ASSERT_TRUE(Settled());
  EXPECT_EQ(Item(0)->Completed.load(), 1);
  EXPECT_EQ(ReadFileBytes(Target("slow")), video);
}

TEST_F(DownloadControl, StopWhileThePageArrivesThenTheStreamRequestEndsAtOnce) {
  // The video's address stands at the very start and four megabytes of blanks follow. The page
  // takes long to arrive, yet its first piece already holds what the extractor looks for, so a
  // stop in mid-page still leads to a stream request.
  std::string page = "<embed src=\"" + server.Url("/late.flv") + "\">" + std::string(4 * 1024 * 1024, ' ');
  server.Route("/late.html", {.body = page, .chunkDelayMs = 40});
  server.Route("/late.flv", {.body = VideoBytes(100000), .contentType = "video/x-flv"});
  AddAndSelect(QStringLiteral("late"), QString::fromStdString(server.Url("/late.html")));
  list->DownloadAction();
  // Parsing still set with bytes counted means the page itself is on its way and the video has not
  // begun.
  ASSERT_TRUE(RunUntil([&] { return Item(0)->Parsing.load() && Item(0)->Downloaded.load() > 0; }));
  list->DownloadAction();
  ASSERT_TRUE(Settled());
  // The extractor still made its stream request; that transfer ended before its first read.
  EXPECT_EQ(GetFileSize(Partial("late")), 0);
  EXPECT_EQ(Item(0)->Completed.load(), 0);
  EXPECT_EQ(Item(0)->Downloading.load(), 0);
  EXPECT_EQ(button.caption, "Download");
  // The page does name a video, so a stop must not be reported as a page without one.
  EXPECT_NE(rows.Cell(0, kColGetFrom), "no video found");
}

TEST_F(DownloadControl, StopWhileThePageArrivesThenTheExtractorFails) {
  // Plain http requests go to the loopback server as their proxy, so a youtube.com address can be
  // used without leaving the machine. That is why the route below is the whole address and not
  // just a path.
  ScopedEnv proxy("http_proxy", server.ProxyAddress());
  server.Route("http://www.youtube.com/watch?v=slow", {.body = std::string(4 * 1024 * 1024, 'x'), .chunkDelayMs = 40});
  AddAndSelect(QStringLiteral("tube"), QStringLiteral("http://www.youtube.com/watch?v=slow"));
  list->DownloadAction();
  ASSERT_TRUE(RunUntil([&] { return Item(0)->Downloaded.load() > 0; }));
  list->DownloadAction();
  ASSERT_TRUE(Settled());
  // Unlike the stop in the test before, this one ends with a code: the page holds nothing but 'x',
  // the extractor fails on it, and that failure is shown although the user had stopped the row.
  EXPECT_EQ(Item(0)->ErrorCode.load(), 1u);
  // mid(2, 2) takes two cells from column 2 on, which are Get From and Status.
  EXPECT_EQ(rows.rows[0].mid(2, 2), (QStringList{"can not extract URL", "error"}));
}

TEST_F(DownloadControl, FailingPagesShowTheirTexts) {
  struct Case {
    std::string path;
    TestResponse page;
    std::uint32_t code;
    const char* cell;
  };
  std::vector<Case> cases;
  // The page's 404 is the cause; the extractor finding nothing in it afterwards is not.
  cases.push_back({"/missing.html", {.status = 404, .body = "gone"}, 6, "download failed"});
  // Finding no video sets no error code, yet the row says "error" in Status and gives the reason
  // in Get From. Code 0 alone therefore does not mean that a download went well.
  cases.push_back({"/nothing.html", {.body = "<p>no video here</p>"}, 0, "no video found"});
  int row = 0;
  for (Case& c : cases) {
    server.Route(c.path, c.page);
    // Drops the leading slash and ".html", six characters together: "/missing.html" has 13, so
    // substr(1, 7) gives "missing".
    AddAndSelect(QString::fromStdString(c.path.substr(1, c.path.size() - 6)),
                 QString::fromStdString(server.Url(c.path)));
    list->DownloadAction();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Item(row)->ErrorCode.load(), c.code) << c.path;
    EXPECT_EQ(Item(row)->Downloading.load(), 0) << c.path;
    EXPECT_EQ(rows.rows[static_cast<std::size_t>(row)].mid(2, 2), (QStringList{QString::fromLatin1(c.cell), "error"}));
    EXPECT_EQ(button.caption, "Download");
    ++row;
  }
  EXPECT_FALSE(list->IsAnyDownloading());
  // Both are tried again with a new request; the failed page, whose video is there now, comes in whole.
  EXPECT_EQ(list->EndDetail(0), QStringLiteral("The video could not be downloaded!"));
  const std::string video = VideoBytes(5000);
  server.Route("/clip.flv", {.body = video, .contentType = "video/x-flv"});
  server.Route("/missing.html", {.body = "<embed src=\"" + server.Url("/clip.flv") + "\">"});
  // Row 1 still has a page without a video, while row 0 now has one that names a stream. Selecting
  // them one at a time also shows that a failed row is started again without a box.
  for (const int again : {1, 0}) {
    rows.Select({again});
    server.ClearRequests();
    list->DownloadAction();
    EXPECT_EQ(list->RunningJobs().size(), 1u);
    ASSERT_TRUE(Settled());
    ASSERT_FALSE(server.Requests().empty());
    // The first request must be for the row's page, so a new attempt begins with the page again.
    EXPECT_NE(server.Requests()[0].find(cases[static_cast<std::size_t>(again)].path), std::string::npos);
  }
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(Item(0)->Completed.load(), 1);
  // The file takes the row's name, "missing", and not the "clip" of the stream's address.
  EXPECT_EQ(ReadFileBytes(Target("missing")), video);
  EXPECT_EQ(rows.rows[0].mid(2, 2), (QStringList{"Unknown", "100"}));
}

// One job can raise several codes in turn, because the extractor still runs after a failed fetch
// and then fails too. The item has to keep the first, as the later one only follows from it: for
// the dead server 5 stays and 1 is dropped.
TEST_F(DownloadControl, TheFirstCodeOfAJobNamesTheCause) {
  struct Case {
    const char* name;
    std::string address;
    std::uint32_t code;
    const char* cell;
    const char* box;
  };
  server.Route("/gone.html", {.status = 404, .body = "gone"});
  server.Route("/empty.html", {.body = "<p>nothing to extract</p>"});
  // The site's name stands only in the path, so the request stays on the loopback server while the
  // address is still taken for that site. The result is then code 1, where an ordinary page
  // without a video gives "no video found" and code 0.
  server.Route("/youtube.com/watch", {.body = "<p>no player</p>"});
  options.Retries = 0;  // one try: the server that is down would otherwise be asked again for 7 seconds
  const Case cases[] = {
      // the server is down: the job raises 5, then the extractor's 1
      {"down", "http://127.0.0.1:1/page.html", 5, "no Internet connection", "Cannot connect to internet"},
      // the page answers 404: 6, then 1
      {"gone", server.Url("/gone.html"), 6, "download failed", "The video could not be downloaded!"},
      // a catalogue site whose page holds no player: only 1
      {"nothing", server.Url("/youtube.com/watch?v=x"), 1, "can not extract URL", "Cannot extract direct video URL!"},
  };
  int row = 0;
  for (const Case& c : cases) {
    AddAndSelect(QString::fromLatin1(c.name), QString::fromStdString(c.address));
    list->DownloadAction();
    ASSERT_TRUE(Settled()) << c.name;
    EXPECT_EQ(Item(row)->ErrorCode.load(), c.code) << c.name;
    EXPECT_EQ(rows.rows[static_cast<std::size_t>(row)].mid(2, 2), (QStringList{c.cell, "error"})) << c.name;
    EXPECT_EQ(list->EndDetail(row), QString::fromLatin1(c.box)) << c.name;
    // and a refresh, as every activation of the window runs one, says the same
    list->RefreshList();
    EXPECT_EQ(rows.rows[static_cast<std::size_t>(row)].mid(2, 2), (QStringList{c.cell, "error"})) << c.name;
    ++row;
  }
}

TEST_F(DownloadControl, AWriteFailureNamesTheFolderAndTheReason) {
  // The downloads folder lies under a plain file: it can be neither made nor written.
  WriteFileBytes(folder.File("blocker"), "a file, not a folder");
  // A path that leads through a plain file fails with "Not a directory", whatever rights the user
  // running the test has.
  options.SavePath = QString::fromStdString(folder.File("blocker")) + QStringLiteral("/Zelvo Downloads/");
  AddAndSelect(QStringLiteral("clip"), VideoPage("/clip", VideoBytes(4000)));
  list->DownloadAction();
  ASSERT_TRUE(Settled());
  EXPECT_EQ(Item(0)->ErrorCode.load(), 8u);
  EXPECT_EQ(rows.rows[0].mid(2, 2), (QStringList{"cannot write file", "error"}));
  // The message names the folder without its closing slash, which chopped(1) removes from
  // SavePath.
  EXPECT_EQ(list->EndDetail(0), QStringLiteral("Cannot write the video file!\n") + options.SavePath.chopped(1) +
                                    QStringLiteral(": Not a directory"));
  // A failure during the job is told in the row and its detail; no box interrupts the user.
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(DownloadControl, AStreamPlaylistWithoutFfmpegSaysWhatToInstall) {
  // No ffmpeg on this PATH. A playlist known only by its answer's type needs it; a playlist address that
  // is gone fails as any transfer does, since installing ffmpeg would not help there.
  server.Route("/live/stream", {.body = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nseg0.ts\n#EXT-X-ENDLIST\n",
                                .contentType = "application/vnd.apple.mpegurl"});
  server.Route("/gone/master.m3u8", {.status = 404, .body = "gone"});
  const QByteArray path = qgetenv("PATH");
  // The search path now holds only the test's own folder. It belongs to the whole process, so the
  // old value is kept above and put back further down.
  qputenv("PATH", QByteArray::fromStdString(folder.Path()));
  AddAndSelect(QStringLiteral("live"), QString::fromStdString(server.Url("/live/stream")));
  list->DownloadAction();
  ASSERT_TRUE(Settled());
  AddAndSelect(QStringLiteral("gone"), QString::fromStdString(server.Url("/gone/master.m3u8")));
  list->DownloadAction();
  ASSERT_TRUE(Settled());
  struct Case {
    int row;
    const char* box;
  };
  for (const Case& c : {Case{0,
                             "Cannot find the converter (ffmpeg)! Please install the \"ffmpeg\" package and "
                             "start Zelvo again."},
                        Case{1, "The video could not be downloaded!"}}) {
    // Both rows end with code 6, so the code alone cannot tell them apart. EndDetail must still
    // give the advice about ffmpeg to the first row only.
    EXPECT_EQ(Item(c.row)->ErrorCode.load(), 6u) << c.row;
    EXPECT_EQ(list->EndDetail(c.row), QString::fromLatin1(c.box));
  }
  // Download on the stream's row says what to install while ffmpeg is missing, and tries again once it is there.
  rows.Select({0});
  list->SelectionChanged();
  server.ClearRequests();
  list->DownloadAction();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, QString::fromLatin1(kFfmpegMissingText));
  EXPECT_TRUE(list->RunningJobs().empty());
  // The refusal comes before any traffic: neither a job nor a request may exist while the
  // converter is missing.
  EXPECT_TRUE(server.Requests().empty());
  // From here on the checks need an ffmpeg on the machine's real PATH, since without one
  // DownloadAction would refuse the row again.
  qputenv("PATH", path);
  list->DownloadAction();
  EXPECT_EQ(list->RunningJobs().size(), 1u);
  ASSERT_TRUE(Settled());
  EXPECT_FALSE(server.Requests().empty());
  // Still the one box from the refusal, so the second start asked and explained nothing.
  EXPECT_EQ(boxes.shown.size(), 1u);
}

// RefreshList writes the rows anew from the items, so how a download ended must be kept in the
// item and not only in the cells. Row 0 failed, row 1 named no video and row 2 was stopped by the
// user.
TEST_F(DownloadControl, ARefreshKeepsHowEachItemEnded) {
  const std::string video = VideoBytes(4 * 1024 * 1024);
  server.Route("/gone.html", {.status = 404, .body = "gone"});
  server.Route("/nothing.html", {.body = std::string(3000, 'x')});  // fetched whole, names no video
  AddAndSelect(QStringLiteral("failed"), QString::fromStdString(server.Url("/gone.html")));
  list->DownloadAction();
  ASSERT_TRUE(Settled());
  AddAndSelect(QStringLiteral("novideo"), QString::fromStdString(server.Url("/nothing.html")));
  list->DownloadAction();
  ASSERT_TRUE(Settled());
  AddAndSelect(QStringLiteral("stopped"), VideoPage("/slow", video, {.chunkDelayMs = 40}));
  list->DownloadAction();
  ASSERT_TRUE(RunUntil([&] { return !Item(2)->Parsing.load() && Item(2)->Downloaded.load() >= 65536; }));
  boxes.answers = {Answer::Yes};
  list->DownloadAction();  // stop
  ASSERT_TRUE(Settled());
  // Taken only after the job has ended, when the count no longer moves; the gauge is compared with
  // it at the end.
  const std::int64_t reached = Item(2)->Downloaded.load();
  ASSERT_GT(reached, 0);
  ASSERT_LT(reached, static_cast<std::int64_t>(video.size()));

  struct Case {
    int status, size, getFrom;
    QStringList failed, novideo, stopped;  // Get From, Status, Size
  };
  const QString stoppedAddress = QString::fromStdString(Item(2)->URL);
  // 4194304 bytes are "4096" in kilobytes and "4.00" in megabytes. The stopped row shows the size
  // of the whole video, not of the part that arrived.
  const QString total = QString::number(video.size() / 1024);
  const QString totalMB = QStringLiteral("4.00");
  // Failed rows keep their reason in Get From under each setting. The stopped row has no reason to
  // show, so its cell follows the option: blank, the whole address, or the address's last part.
  // The words in Status stay the same whichever status format is chosen.
  const Case cases[] = {
      {0, 0, 0, {"download failed", "error", "0"}, {"no video found", "error", "0"}, {"", "stopped", total}},
      {1,
       1,
       1,
       {"download failed", "error", "0.00"},
       {"no video found", "error", "0.00"},
       {stoppedAddress, "stopped", totalMB}},
      {2, 0, 2, {"download failed", "error", "0"}, {"no video found", "error", "0"}, {"slow.html", "stopped", total}},
  };
  for (const Case& c : cases) {
    options.StatusIndex = c.status;
    options.SizeIndex = c.size;
    options.GetFromIndex = c.getFrom;
    list->RefreshList();
    EXPECT_EQ(rows.rows[0].mid(2), c.failed) << c.status << c.size << c.getFrom;
    EXPECT_EQ(rows.rows[1].mid(2), c.novideo) << c.status << c.size << c.getFrom;
    EXPECT_EQ(rows.rows[2].mid(2), c.stopped) << c.status << c.size << c.getFrom;
  }
  // The gauge shows what the video reached, not the page fetched whole.
  for (int row : {0, 1}) {
    rows.Select({row});
    // The gauge is first set to full, so an UpdateGauge that did nothing would be noticed. Row 1
    // matters most here: its page of 3000 bytes was fetched completely, but no video byte ever
    // came.
    gauge.max = 100;
    gauge.position = 100;
    list->UpdateGauge();
    EXPECT_EQ(gauge.position, 0) << row;
  }
  rows.Select({2});
  list->UpdateGauge();
  EXPECT_EQ(gauge.max, static_cast<std::int64_t>(video.size()));
  EXPECT_EQ(gauge.position, reached);
}

// Calls the error event directly, without a transfer, to check what each code does to the item,
// the job, the button and the two cells.
TEST_F(DownloadControl, ErrorEventTexts) {
  struct Case {
    EngineError code;
    const char* getFrom;
    const char* status;
  };
  const Case cases[] = {{kErrNotExtracted, "can not extract URL", "error"},
                        {kErrNoContentUrl, "cannot find content URL", "error"},
                        {kErrCannotOpen, "no Internet connection", "error"},
                        {kErrTransferFailed, "download failed", "error"},
                        {kErrCannotWrite, "cannot write file", "error"},
                        {kErrProtected, "protected", "error"},
                        {kErrConfigNotOpened, "Youtube", "0"}};
  for (const Case& c : cases) {
    list->AddItem(QStringLiteral("c%1").arg(c.code), QStringLiteral("http://youtube.com/watch?v=%1").arg(c.code));
    const int row = rows.RowCount() - 1;
    // Filled in by hand so that an untouched cell can be told from a rewritten one. The code
    // kErrConfigNotOpened must leave "Youtube" and "0" standing, though it still ends the job and
    // is stored in the item.
    rows.SetCell(row, kColGetFrom, "Youtube");
    // Both flags are set, which no real download would show, so that the sum of 0 below proves the
    // event clears each of them.
    Item(row)->Downloading = 1;
    Item(row)->Completed = 1;
    TRunningJob job(Item(row));
    button.caption = "Stop";
    list->DownloadError(job, c.code);
    EXPECT_TRUE(job.Thread->Terminated());
    EXPECT_EQ(Item(row)->ErrorCode.load(), static_cast<std::uint32_t>(c.code));
    EXPECT_EQ(Item(row)->Downloading.load() + Item(row)->Completed.load(), 0);
    EXPECT_EQ(button.caption, "Download");
    EXPECT_EQ(rows.rows[static_cast<std::size_t>(row)].mid(2, 2),
              (QStringList{QString::fromLatin1(c.getFrom), QString::fromLatin1(c.status)}))
        << c.code;
  }
}

TEST_F(DownloadControl, FinishAndLengthEvents) {
  list->AddItem(QStringLiteral("a"), QStringLiteral("http://s.example/a"));
  list->AddItem(QStringLiteral("b"), QStringLiteral("http://s.example/b"));
  // The events below concern row 0 while row 1 is selected, so anything that looked up the
  // selected row in place of the job's item would go wrong.
  rows.Select({1});
  TRunningJob job(Item(0));
  Item(0)->Downloading = 1;
  // With Parsing set, DownloadFinish takes the end for that of the page. Only once the flag is
  // cleared does the same call end the download and its job.
  Item(0)->Parsing = 1;
  Item(0)->Completed = 1;
  list->DownloadFinish(job);  // the end of a page fetch changes nothing
  EXPECT_EQ(Item(0)->Downloading.load(), 1);
  EXPECT_FALSE(job.Thread->Terminated());
  Item(0)->Parsing = 0;
  list->DownloadFinish(job);  // finishing while another row is selected still says Downloaded
  EXPECT_EQ(Item(0)->Downloading.load(), 0);
  EXPECT_TRUE(job.Thread->Terminated());
  EXPECT_EQ(button.caption, "Downloaded");

  struct Case {
    std::uint8_t type;
    const char* cell;
  };
  // Type 9 gives the same text as type 5, and 0 gives FLV.
  for (const Case& c : {Case{1, "WMV"}, Case{2, "MOV"}, Case{3, "AVI"}, Case{4, "MP4"}, Case{5, "WEBM"},
                        Case{9, "WEBM"}, Case{0, "FLV"}}) {
    Item(0)->VideoType = c.type;
    // Set back on each pass so that DownloadLength has something to change: it must mark the item
    // as downloading and replace the old "12" in Size with "0".
    Item(0)->Downloading = 0;
    rows.SetCell(0, kColSize, "12");
    list->DownloadLength(job);
    EXPECT_EQ(Item(0)->Downloading.load(), 1);
    EXPECT_EQ(rows.Cell(0, kColType), QString::fromLatin1(c.cell));
    EXPECT_EQ(rows.Cell(0, kColSize), "0");
  }
  // Events of a deleted item touch no row.
  rows.Select({0});
  boxes.answers = {Answer::Yes};
  list->DeleteAction();
  // Counting the writes catches a cell changed in any row. After the deletion "b" has moved up to
  // row 0, just where an event that remembered its old row number would write.
  const auto writes = rows.history.size();
  list->DownloadLength(job);
  list->DownloadError(job, kErrNotExtracted);
  EXPECT_EQ(rows.history.size(), writes);
  EXPECT_EQ(rows.rows[0][0], "b");
}

// With several rows selected, a completed one is downloaded again without a box, while a completed
// row selected alone is refused. Only the row that is already running is passed over.
TEST_F(DownloadControl, StartSelectedRestartsCompletedAndFailedButNotRunning) {
  const std::string video = VideoBytes(5000);
  for (const char* name : {"done", "failed", "running", "unselected"})
    list->AddItem(QString::fromLatin1(name), VideoPage(std::string("/") + name, video));
  Item(0)->Completed = 1;
  Item(1)->ErrorCode = 1;
  // The flag alone marks the row as running. No job stands behind it, so RunningJobs holds just
  // the two that were started.
  Item(2)->Downloading = 1;
  rows.Select({0, 1, 2});
  list->DownloadAction();
  ASSERT_EQ(list->RunningJobs().size(), 2u);
  EXPECT_EQ(list->RunningJobs()[0]->Item(), Item(0));
  EXPECT_EQ(list->RunningJobs()[1]->Item(), Item(1));
  // This differs from starting a single row, where the code is back at 0 as soon as DownloadAction
  // returns.
  EXPECT_EQ(Item(1)->ErrorCode.load(), 1u);  // kept until the new job reports
  ASSERT_TRUE(Settled());
  EXPECT_EQ(ReadFileBytes(Target("failed")), video);
  EXPECT_EQ(Item(3)->Downloading.load(), 0);
  EXPECT_FALSE(FileExists(Target("unselected")));
}

TEST_F(DownloadControl, DeletingARunningItemStopsItsJob) {
  AddAndSelect(QStringLiteral("slow"), VideoPage("/slow", VideoBytes(4 * 1024 * 1024), {.chunkDelayMs = 40}));
  list->DownloadAction();
  // Deletes the item while its video is arriving, so the job has to end without a row or a list
  // entry to report to.
  ASSERT_TRUE(RunUntil([&] { return !Item(0)->Parsing.load() && Item(0)->Downloaded.load() >= 65536; }));
  list->DeleteAction();
  EXPECT_TRUE(list->DownloadItems().empty());
  EXPECT_TRUE(list->RunningJobs().empty());
  ASSERT_TRUE(Settled());
  EXPECT_LT(GetFileSize(Target("slow")), 4 * 1024 * 1024);
}

// Deleting many rows at once stops the jobs of those running among them, asks once, and leaves the jobs of
// the rows that stay running and finding their rows.
TEST_F(DownloadControl, DeletingManyRowsStopsTheRunningOnesAmongThem) {
  // The video to be deleted is four times as long as the one that stays, so it is still far from
  // its end when the rows go.
  const std::string slow = VideoBytes(4 * 1024 * 1024), quick = VideoBytes(1024 * 1024);
  // These forty rows are never started; they are there to be deleted and to move the running rows'
  // positions.
  for (int i = 0; i < 40; ++i)
    list->AddItem(QStringLiteral("v%1").arg(i), QStringLiteral("http://s.example/%1").arg(i));
  list->AddItem(QStringLiteral("going"), VideoPage("/going", slow, {.chunkDelayMs = 40}));
  list->AddItem(QStringLiteral("staying"), VideoPage("/staying", quick, {.chunkDelayMs = 40}));
  rows.Select({40, 41});
  list->DownloadAction();
  ASSERT_EQ(list->RunningJobs().size(), 2u);
  ASSERT_TRUE(RunUntil([&] { return !Item(40)->Parsing.load() && Item(40)->Downloaded.load() >= 65536; }));
  std::set<int> doomed;
  // The even rows from 0 to 40 are 21 of the 42. What remains is 21 rows, and "staying" moves from
  // row 41 to row 20, so its job must find the row by its item and not by a stored number.
  for (int row = 0; row < 41; row += 2) doomed.insert(row);  // "going" (row 40) among them
  rows.Select(doomed);
  boxes.shown.clear();
  list->DeleteAction();
  // One question covers all 21 rows, including the one that is running.
  ASSERT_EQ(boxes.shown.size(), 1u);
  ASSERT_EQ(list->RunningJobs().size(), 1u);
  const auto staying = list->RunningJobs()[0]->Item();
  EXPECT_EQ(staying->Name, "staying");
  ASSERT_EQ(rows.RowCount(), 42 - 21);
  EXPECT_EQ(list->RowOf(staying.get()), rows.RowCount() - 1);
  ASSERT_TRUE(Settled());
  EXPECT_LT(GetFileSize(Target("going")), static_cast<std::int64_t>(slow.size()));
  EXPECT_EQ(ReadFileBytes(Target("staying")), quick);
  // The staying row shows its own download's end, at its new place.
  EXPECT_EQ(rows.Cell(rows.RowCount() - 1, kColStatus), "100");
}

TEST_F(DownloadControl, AListGoingAwayStopsItsJobs) {
  AddAndSelect(QStringLiteral("slow"), VideoPage("/slow", VideoBytes(8 * 1024 * 1024), {.chunkDelayMs = 40}));
  list->DownloadAction();
  ASSERT_TRUE(RunUntil([&] { return !Item(0)->Parsing.load() && Item(0)->Downloaded.load() >= 65536; }));
  // A shared hold on the item, taken while the list exists, lets the flags be read after the list
  // is gone.
  auto item = Item(0);
  list.reset();  // the job is told to stop; the item it shares stays valid for it
  EXPECT_EQ(item->Completed.load(), 0);
  const std::int64_t part = GetFileSize(Partial("slow"));
  EXPECT_GT(part, 0);
  EXPECT_LT(part, 8 * 1024 * 1024);
}

// With continuing on, Download on a failed or a stopped item asks for the rest of its file.
TEST_F(DownloadControl, ContinuingTakesAFailedOrStoppedItemOnFromItsFile) {
  options.ContinuePartial = true;
  // With further tries allowed, the cut transfer could go on within the same job and the row would
  // not end as failed.
  options.Retries = 0;
  const std::string video = VideoBytes(1024 * 1024);
  const std::vector<std::pair<std::string, std::string>> etag{{"ETag", "\"clip-1\""}};
  // The connection breaks after 300 * 1024 = 307200 bytes. That is the size of the partial file
  // and also the offset asked for next, "bytes=307200-". Both answers carry the same ETag, so the
  // server presents one unchanged file.
  AddAndSelect(QStringLiteral("cut"), VideoPage("/cut", video, {.cutAfter = 300 * 1024, .headers = etag}));
  list->DownloadAction();
  ASSERT_TRUE(Settled());
  EXPECT_EQ(rows.Cell(0, kColStatus), "error");
  EXPECT_EQ(GetFileSize(Partial("cut")), 300 * 1024);

  server.Route("/cut.flv", {.body = video, .contentType = "video/x-flv", .headers = etag, .ranges = true});
  server.ClearRequests();
  list->DownloadAction();
  ASSERT_TRUE(Settled());
  EXPECT_TRUE(boxes.shown.empty()) << "the failure is not explained again";
  EXPECT_EQ(Item(0)->Completed.load(), 1);
  EXPECT_EQ(Item(0)->ErrorCode.load(), 0u);
  // The kept 307200 bytes and the 741376 asked for must join without a gap or an overlap to give
  // the full megabyte.
  EXPECT_EQ(ReadFileBytes(Target("cut")), video);
  EXPECT_EQ(server.RangeHeaders(), (std::vector<std::string>{"", "bytes=307200-"}));  // the page, then the rest

  AddAndSelect(QStringLiteral("slow"),
               VideoPage("/slow", video, {.chunkDelayMs = 40, .headers = etag, .ranges = true}));
  list->DownloadAction();
  ASSERT_TRUE(RunUntil([&] { return !Item(1)->Parsing.load() && Item(1)->Downloaded.load() >= 65536; }));
  boxes.answers = {Answer::Yes};
  list->DownloadAction();
  ASSERT_TRUE(Settled());
  list->RefreshList();
  EXPECT_EQ(rows.Cell(1, kColStatus), "stopped");
  // Measured after the job has ended, since bytes may still be written between the stop and that
  // end. The next request must begin at exactly this length.
  const std::int64_t part = GetFileSize(Partial("slow"));
  server.Route("/slow.flv", {.body = video, .contentType = "video/x-flv", .headers = etag, .ranges = true});
  server.ClearRequests();
  list->DownloadAction();
  ASSERT_TRUE(Settled());
  EXPECT_EQ(Item(1)->Completed.load(), 1);
  EXPECT_EQ(ReadFileBytes(Target("slow")), video);
  EXPECT_EQ(server.RangeHeaders().back(), "bytes=" + std::to_string(part) + "-");
}

// While a job waits to try again its Status says which try comes; a stop ends the wait at once.
TEST_F(DownloadControl, ARetryWaitShowsInTheStatusAndAStopEndsIt) {
  EXPECT_EQ(options.Retries, 3) << "the window tries three more times unless told otherwise";
  const std::string video = VideoBytes(5000);
  const TestResponse busy{.status = 503, .headers = {{"Retry-After", "1"}}};
  // Called only for its routes; the line after replaces the video's route with a sequence that
  // answers 503 once and then sends the file.
  VideoPage("/busy", video);
  server.RouteSequence("/busy.flv", {busy, {.body = video, .contentType = "video/x-flv"}});
  AddAndSelect(QStringLiteral("busy"), QString::fromStdString(server.Url("/busy.html")));
  list->DownloadAction();
  ASSERT_TRUE(RunUntil([&] { return rows.Cell(0, kColStatus) == "retry 1/3"; }));
  EXPECT_EQ(button.caption, "Stop");
  ASSERT_TRUE(Settled());
  EXPECT_EQ(Item(0)->Completed.load(), 1);
  EXPECT_EQ(rows.Cell(0, kColStatus), "100");
  EXPECT_EQ(ReadFileBytes(Target("busy")), video);

  // The server asks for a wait of 30 seconds, far above the 5 allowed below, so passing in time
  // means that the stop cut the wait short.
  server.Route("/late.flv", {.status = 503, .headers = {{"Retry-After", "30"}}});
  server.Route("/late.html", {.body = "<embed src=\"" + server.Url("/late.flv") + "\">"});
  AddAndSelect(QStringLiteral("late"), QString::fromStdString(server.Url("/late.html")));
  list->DownloadAction();
  ASSERT_TRUE(RunUntil([&] { return rows.Cell(1, kColStatus) == "retry 1/3"; }));
  boxes.answers = {Answer::Yes};
  const auto stoppedAt = std::chrono::steady_clock::now();
  list->DownloadAction();
  ASSERT_TRUE(Settled());
  EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, std::chrono::seconds(5));
  EXPECT_EQ(rows.Cell(1, kColStatus), "stopped");
  // The 503 behind the wait must not remain as the row's error, because the user ended the job.
  EXPECT_EQ(Item(1)->ErrorCode.load(), 0u);
}

// A server that is not there still fails, once its further tries are spent.
TEST_F(DownloadControl, ADeadServerFailsAfterItsRetries) {
  options.Retries = 1;
  // The page comes from the running server, but the video it names lies on a loopback port where
  // nothing answers. The failure therefore happens in the stream and not in the page.
  server.Route("/dead.html", {.body = "<embed src=\"http://127.0.0.1:1/dead.flv\">"});
  AddAndSelect(QStringLiteral("dead"), QString::fromStdString(server.Url("/dead.html")));
  const auto start = std::chrono::steady_clock::now();
  list->DownloadAction();
  ASSERT_TRUE(RunUntil([&] { return rows.Cell(0, kColStatus) == "retry 1/1"; }));
  ASSERT_TRUE(Settled());
  // The lower bound shows that the job paused before its second try and did not spend both at
  // once.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  EXPECT_EQ(rows.Cell(0, kColStatus), "error");
  EXPECT_EQ(Item(0)->ErrorCode.load(), static_cast<std::uint32_t>(kErrCannotOpen));
}

// Download on several rows queues them: at most the set number run, the others wait their turn, and a
// waiting row that is stopped never starts.
TEST_F(DownloadControl, SelectedRowsWaitTheirTurn) {
  options.MaxDownloads = 2;
  const std::string video = VideoBytes(1024 * 1024);
  for (const char* name : {"one", "two", "three", "four"})
    list->AddItem(QString::fromLatin1(name), VideoPage(std::string("/") + name, video, {.chunkDelayMs = 20}));
  rows.Select({0, 1, 2, 3});
  list->DownloadAction();
  // Waiting jobs count as running jobs here, so all four are listed although only two may
  // transfer.
  EXPECT_EQ(list->RunningJobs().size(), 4u);
  EXPECT_EQ(rows.Cell(2, kColStatus), "queued");
  EXPECT_EQ(rows.Cell(3, kColStatus), "queued");
  EXPECT_NE(rows.Cell(0, kColStatus), "queued");
  // A refresh (every activation of the window runs one) keeps saying who waits.
  list->RefreshList();
  EXPECT_EQ(rows.Cell(2, kColStatus), "queued");
  EXPECT_EQ(rows.Cell(3, kColStatus), "queued");

  // Stop the last one while it waits.
  rows.Select({3});
  list->SelectionChanged();
  boxes.answers = {Answer::Yes};
  list->DownloadAction();
  // Checked without waiting for Settled: a row still in the queue shows its stop at once.
  EXPECT_EQ(rows.Cell(3, kColStatus), "stopped");

  // While two run, the third waits; it starts once one of them is done.
  std::size_t mostAtOnce = 0;
  // The condition is tested again and again while the jobs run, so it also serves to sample how
  // many rows have received bytes and are not yet complete. The highest count is kept; row 3 is
  // left out because it was stopped.
  ASSERT_TRUE(RunUntil([&] {
    std::size_t running = 0;
    for (int row = 0; row < 3; ++row) running += Item(row)->Downloaded.load() > 0 && !Item(row)->Completed.load();
    mostAtOnce = std::max(mostAtOnce, running);
    return list->AllJobsEnded();
  }));
  EXPECT_LE(mostAtOnce, 2u);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(Item(row)->Completed.load(), 1) << row;
    EXPECT_EQ(rows.Cell(row, kColStatus), "100") << row;
  }
  EXPECT_EQ(Item(3)->Downloading.load(), 0);
  EXPECT_FALSE(FileExists(Target("four")));
  // Not even the page of the stopped row may have been asked for, so its job ended before its
  // first request.
  for (const std::string& request : server.Requests()) EXPECT_EQ(request.find("/four"), std::string::npos);
}

// With "Save subtitles beside the video" on, the page's subtitle tracks come beside the video; off, none is
// asked for.
TEST_F(DownloadControl, SubtitlesFollowTheOption) {
  const std::string video = VideoBytes(20000);
  const std::string subtitles = "WEBVTT\n\n00:00.000 --> 00:02.000\nHello\n";
  server.Route("/sub/clip", {.body = video, .contentType = "video/x-flv"});
  server.Route("/sub/fr.vtt", {.body = subtitles, .contentType = "text/vtt"});
  // No old-style name on the page: the rules for today's pages find the video and its track.
  for (const char* page : {"/sub/page-off", "/sub/page-on"})
    server.Route(page, {.body = R"(<video src="clip?v=1"><track src="fr.vtt" srclang="fr"></video>)"});
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "on" : "off");
    const QString name = on ? QStringLiteral("with") : QStringLiteral("without");
    // The subtitle file takes the row's name, the track's language and its own ending: for the row
    // "with" that is "with.fr.vtt".
    const std::string vtt = (options.SavePath + name).toStdString() + ".fr.vtt";
    options.SaveSubtitles = on;
    server.ClearRequests();
    AddAndSelect(name, QString::fromStdString(server.Url(on ? "/sub/page-on" : "/sub/page-off")));
    list->DownloadAction();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(ReadFileBytes(Target(name)), video);
    EXPECT_EQ(FileExists(vtt), on);
    if (on) {
      EXPECT_EQ(ReadFileBytes(vtt), subtitles);
    }
    const auto requests = server.Requests();
    // The track must be asked for exactly once when the option is on. When it is off, a missing
    // file is not enough: no request for it may have been made at all.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), server.Url("/sub/fr.vtt")), on ? 1 : 0);
  }
}
// A file that has the row's name is replaced only when the user says so.
TEST_F(DownloadControl, AFileOfTheSameNameIsReplacedOnlyWhenTheUserSaysSo) {
  const std::string video = VideoBytes(20000);
  const QString address = VideoPage("/same", video);
  // Each answer has its own outcome: Yes overwrites the file, No leaves the row unstarted, and
  // Keep both renames the row itself, so that its cell and its file agree on "clip (2)".
  struct Case {
    const char* label;
    Answer answer;
    const char* written;  // the file that gets the video; none when the row stays unstarted
    QString name;         // the row's name afterwards
  } cases[] = {
      {"Yes", Answer::Yes, "clip.flv", "clip"},
      {"No", Answer::No, nullptr, "clip"},
      {"Keep both", Answer::KeepBoth, "clip (2).flv", "clip (2)"},
  };
  const std::string folderPath = folder.Path() + "/Zelvo Downloads/";
  for (const auto& c : cases) {
    // Every pass starts from a folder holding only the old clip.flv, since a file left by the pass
    // before would change the question or the final count.
    std::filesystem::remove_all(folderPath);
    std::filesystem::create_directories(folderPath);
    WriteFileBytes(folderPath + "clip.flv", "the file that was there");
    // Takes out the row of the pass before, still selected, so that the new row is row 0 again. On
    // the first pass there is nothing to remove.
    list->DeleteSelectedItems();
    AddAndSelect(QStringLiteral("clip"), address);
    boxes.shown.clear();
    boxes.answers = {c.answer};
    list->DownloadAction();
    ASSERT_EQ(boxes.shown.size(), 1u) << c.label;
    EXPECT_EQ(boxes.shown[0].text, "The file clip.flv already exists. Replace it?") << c.label;
    EXPECT_EQ(boxes.shown[0].buttons, IMessageBoxes::Buttons::YesNoKeepBoth) << c.label;
    ASSERT_TRUE(Settled()) << c.label;
    EXPECT_EQ(Cell(0, kColName), c.name) << c.label;
    if (!c.written) {
      EXPECT_TRUE(list->RunningJobs().empty()) << c.label;
      EXPECT_EQ(Item(0)->Downloading.load(), 0) << c.label;
      EXPECT_EQ(button.caption, "Download") << c.label;
    } else {
      EXPECT_TRUE(ReadFileBytes(folderPath + c.written) == video) << c.label;
    }
    // Unless the answer was Yes, the old file must be untouched. The null pointer of the No case
    // is turned into an empty text first, as a std::string cannot be built from null.
    if (std::string(c.written ? c.written : "") != "clip.flv") {
      EXPECT_EQ(ReadFileBytes(folderPath + "clip.flv"), "the file that was there") << c.label;
    }
    // Counts what lies in the folder, so a leftover partial file would be noticed: two files after
    // Keep both, otherwise one.
    const auto files = std::distance(std::filesystem::directory_iterator(folderPath), {});
    EXPECT_EQ(files, c.answer == Answer::KeepBoth ? 2 : 1) << c.label;
  }
}

// The row's own unfinished file is begun again without a question; a free name asks nothing either.
TEST_F(DownloadControl, NoQuestionForAFreeNameOrTheRowsOwnUnfinishedFile) {
  const std::string video = VideoBytes(200 * 1024);
  AddAndSelect(QStringLiteral("own"), VideoPage("/own", video, {.chunkDelayMs = 20}));
  list->DownloadAction();
  // Waits until the unfinished file really holds bytes; a stop before that would leave nothing for
  // the second start to meet.
  ASSERT_TRUE(RunUntil([&] { return GetFileSize(Target("own") + ".part") > 0; }));
  list->DownloadAction();  // the question to stop: answered Yes
  ASSERT_TRUE(Settled());
  // Forgets the question about stopping, so that a box counted below can only come from the new
  // start.
  boxes.shown.clear();
  list->DownloadAction();
  ASSERT_TRUE(Settled());
  // The text after the check is evaluated only when it fails, and then a first box exists to be
  // read.
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].text.toStdString();
  EXPECT_TRUE(ReadFileBytes(Target("own")) == video);
}

// With the setting on, a row whose name was proposed takes its video's title once the page is read; a name
// the user typed stays.
TEST_F(DownloadControl, ProposedNamesFollowTheTitle) {
  const std::string video = VideoBytes(4000);
  server.Route("/titled.flv", {.body = video, .contentType = "video/x-flv"});
  server.Route("/titled.html",
               {.body = "<title>Night: train</title><embed src=\"" + server.Url("/titled.flv") + "\">"});
  const QString address = QString::fromStdString(server.Url("/titled.html"));
  // The title is taken only when the setting is on and the name was merely proposed. The other two
  // rows of the table each lack one of these and keep "typed".
  struct Case {
    bool setting;
    bool proposed;
    QString name;  // afterwards
  } cases[] = {
      {true, true, "Night_ train"},
      {true, false, "typed"},
      {false, true, "typed"},
  };
  for (const auto& c : cases) {
    list->DeleteSelectedItems();
    options.NameFromTitle = c.setting;
    list->AddItem(QStringLiteral("typed"), address, c.proposed);
    rows.Select({0});
    list->SelectionChanged();
    list->DownloadAction();
    ASSERT_TRUE(Settled());
    // The colon of "Night: train" becomes an underscore in the row's name. The cell, the item and
    // the file must all carry that same form.
    EXPECT_EQ(Cell(0, kColName), c.name) << c.setting << c.proposed;
    EXPECT_EQ(Item(0)->Name, c.name.toStdString());
    EXPECT_TRUE(ReadFileBytes(Target(c.name)) == video) << c.setting << c.proposed;
    // The second and third cases both save as "typed", so a file left behind would bring up the
    // question about replacing it in the next pass.
    std::filesystem::remove(Target(c.name));
  }

  // An imported line's name is made from its address: the title replaces it.
  list->DeleteSelectedItems();
  options.NameFromTitle = true;
  list->ImportLine(address);
  // Before the page is read, the name is the last part of the address without ".html"; it gives
  // way to the title only during the download.
  EXPECT_EQ(Cell(0, kColName), "titled");
  rows.Select({0});
  list->SelectionChanged();
  list->DownloadAction();
  ASSERT_TRUE(Settled());
  EXPECT_EQ(Cell(0, kColName), "Night_ train");
  EXPECT_TRUE(ReadFileBytes(Target("Night_ train")) == video);
}
