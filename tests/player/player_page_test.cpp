// The Player page inside the main window as the program builds it (run under xvfb-run): staging at start, Play
// from the list and the File menu, playback across page switches, and the release at exit.
#include "player/player_page.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <cmath>
#include <memory>

#include "app/program_window.h"
#include "common/recording_boxes.h"
#include "common/test_server.h"
#include "downloads/download_list.h"
#include "downloads/downloader_page.h"
#include "engine/download_item.h"
#include "flv_fixture.h"
#include "player/player_movie.h"
#include "player/player_widget.h"
#include "shell/main_window.h"
#include "shell/skins.h"
#include "shell/workspace.h"
#include "shell/zelvo_application.h"

namespace {

// Builds either the whole main window with its pages or the player widget alone, and checks the
// files, the playback and the controls that result. PageFixture gives each test a fresh temporary
// directory and points the environment at it before a window exists, so the test and the program
// arrive at the same workspace path. The window tests go from staging through playback to
// teardown, while the widget tests set the controls by hand and load no video. All of them share
// the one application object that main creates.
constexpr int kWaitMs = 30000;
using State = TMpvPlayer::State;

// tmp has to stay the first member: members are initialised in declaration order, and the
// variables after it take their values from its path.
struct PageFixture : ::testing::Test {
  PageFixture()
      : tmpdir("TMPDIR", tmp.Path()), cache("XDG_CACHE_HOME", tmp.Path()), runtimeDir("XDG_RUNTIME_DIR", "") {}
  // The result ends in a slash, so the tests append file names to it directly.
  QString Workspace() const { return WorkspacePath(QString::fromStdString(tmp.Path())); }
  QString KeptList() const { return QString::fromStdString(tmp.File("DownloadList.json")); }
  TempDir tmp;
  ScopedEnv tmpdir;
  ScopedEnv cache;
  ScopedEnv runtimeDir;
  RecordingMessageBoxes boxes;
};

// The inner block destroys the first window before the second start. The mkdir below fails on an
// existing directory, so it also proves that the first window removed its workspace.
TEST_F(PageFixture, StartStagesTheMovieAndALeftOverVideoMovesItToTheSecondSlot) {
  {
    TMainFrm mainFrm(boxes);
    BuildPages(mainFrm, KeptList());
    EXPECT_TRUE(QFile::exists(Workspace() + "player.swf"));
    EXPECT_FALSE(QFile::exists(Workspace() + "1/player.swf"));
  }
  // The workspace of a copy that did not end normally: private, as that copy made it.
  ASSERT_EQ(mkdir(QFile::encodeName(Workspace()).constData(), 0700), 0);
  // Plain text is enough here, because the presence of the file under this name decides the slot.
  WriteFileBytes((Workspace() + "content.flv").toStdString(), "left by a copy that did not end normally");
  TMainFrm mainFrm(boxes);
  TPlayerPage* page = BuildPages(mainFrm, KeptList()).Player;
  EXPECT_TRUE(QFile::exists(Workspace() + "1/player.swf"));
  EXPECT_EQ(page->parentWidget(), mainFrm.tsPlayer);
  EXPECT_EQ(page->Player(), nullptr);  // the player is made on the first play only
}

TEST_F(PageFixture, PlayFromTheListShowsThePageAndPlaysOnAcrossPageSwitches) {
  const QString video = QString::fromStdString(tmp.File("clip.flv"));
  ASSERT_TRUE(MakeTestFlv(video, 4));
  bool earlierListenerRan = false;
  auto mainFrm = std::make_unique<TMainFrm>(boxes);
  // Registered before BuildPages, so the flag stays false if a page replaces the earlier listeners
  // instead of joining them.
  mainFrm->Notices().AboutToQuit.Listen(mainFrm.get(), [&] { earlierListenerRan = true; });
  const TPages pages = BuildPages(*mainFrm, KeptList());
  TPlayerPage* page = pages.Player;
  mainFrm->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(mainFrm.get()));

  mainFrm->mnuPlay->trigger();  // no row selected
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Please select a file!"));
  EXPECT_EQ(mainFrm->PageControl->currentIndex(), 0);

  pages.Downloader->List().AddItem("clip", "http://www.youtube.com/watch?v=1");
  // The item is the list's own object, so setting these two fields makes the row count as finished
  // without a download.
  const std::shared_ptr<TDownloadItem> item = pages.Downloader->List().DownloadItems()[0];
  item->Completed = 1;
  item->FileName = video.toStdString();
  pages.Downloader->lvDownloader->topLevelItem(0)->setSelected(true);
  mainFrm->mnuPlay->trigger();
  EXPECT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(mainFrm->PageControl->currentWidget(), mainFrm->tsPlayer);
  ASSERT_NE(page->Player(), nullptr);
  // This reference is good only until the window goes; nothing may use it after the reset below.
  TMpvPlayer& player = *page->Player();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return player.CurrentState() == State::Playing && player.Position() > 0.3; }, kWaitMs));
  EXPECT_EQ(player.LoadedPath(), Workspace() + "1/content.flv");

  mainFrm->PageControl->setCurrentIndex(0);
  // The clip lasts 4 seconds, which leaves room for another half second of playback. If hiding the
  // page paused it, the position would stand still and the wait would run out.
  const double leftAt = player.Position();
  ASSERT_TRUE(QTest::qWaitFor([&] { return player.Position() > leftAt + 0.5; }, kWaitMs));
  EXPECT_EQ(player.CurrentState(), State::Playing);

  pages.Downloader->btnPlay->click();  // the Downloader page's "&Play": the root slot this time
  ASSERT_TRUE(QTest::qWaitFor([&] { return player.LoadedPath() == Workspace() + "content.flv"; }, kWaitMs));
  EXPECT_EQ(mainFrm->PageControl->currentWidget(), mainFrm->tsPlayer);

  // The player is let go of while the workspace is still there: the program's end, in its order.
  bool releasedInTime = false;
  // Added after the pages' own listeners, so it sees the state they leave. The link in the
  // workspace shows that the folder still exists at that moment.
  mainFrm->Notices().AboutToQuit.Listen(mainFrm.get(), [&] {
    releasedInTime = page->Player() == nullptr && QFileInfo(Workspace() + "cnvrt.exe").isSymLink();
  });
  mainFrm.reset();
  EXPECT_TRUE(earlierListenerRan);
  EXPECT_TRUE(releasedInTime);
  EXPECT_FALSE(QFile::exists(Workspace() + "content.flv"));
  EXPECT_FALSE(QFile::exists(Workspace() + "1/content.flv"));
}

}  // namespace

namespace {

// Relative luminance: each sRGB channel is made linear before weighting. The weights add up to 1,
// so black gives 0, white 1 and a grey of 128 about 0.22.
double Luminance(QRgb rgb) {
  auto channel = [](int c) {
    const double v = c / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

// The strongest contrast any drawn pixel of the picture has against the background colour.
double BestContrast(const QImage& image, const QColor& background) {
  const double back = Luminance(background.rgb());
  // A colour against itself has ratio 1, so an empty picture returns 1 and fails the tests' limit
  // of 3.
  double best = 1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const double l = Luminance(image.pixel(x, y));
      // The lighter value goes on top, so dark signs on light skins and the reverse both count.
      // Black on white gives 1.05 / 0.05 = 21.
      best = std::max(best, (std::max(l, back) + 0.05) / (std::min(l, back) + 0.05));
    }
  return best;
}

}  // namespace

TEST_F(PageFixture, PlayAndSeekControlsReadUnderEverySkin) {
  TPlayerWidget page(boxes, Workspace());
  page.resize(602, 400);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  page.btnPlayPause->setEnabled(true);
  page.sbSeek->setEnabled(true);
  page.sbSeek->setRange(0, 10000);
  page.sbSeek->setValue(5000);
  for (int skin = 0; skin < SkinNames().size(); ++skin) {
    SCOPED_TRACE(SkinNames()[skin].toStdString());
    ApplySkin(skin);
    // Lets pending style and palette events reach the widget before its colour is read and its
    // controls are grabbed.
    QCoreApplication::processEvents();
    const QColor background = page.palette().color(QPalette::Window);
    EXPECT_GE(BestContrast(page.btnPlayPause->grab().toImage(), background), 3.0);
    EXPECT_GE(BestContrast(page.sbSeek->grab().toImage(), background), 3.0);
  }
}

TEST_F(PageFixture, AClickOnTheSeekBarGoesToTheClickedPlace) {
  TPlayerWidget page(boxes, Workspace());
  page.resize(602, 400);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  TSeekBar* bar = page.sbSeek;
  bar->setEnabled(true);
  bar->setRange(0, 100000);  // 100 s, in milliseconds; a page step would be 10 s
  // The first click must land within 8000 of 25000, which a page step from 0 to 10000 would miss.
  // Ending on 0.5 leaves the handle in the middle for the drag below.
  for (double at : {0.25, 0.75, 0.5}) {
    SCOPED_TRACE(at);
    const QPoint point(static_cast<int>(bar->width() * at), bar->height() / 2);
    QTest::mouseClick(bar, Qt::LeftButton, {}, point);
    EXPECT_NEAR(bar->value(), 100000 * at, 8000);
    EXPECT_EQ(page.lblElapsed->text(), FormatPlayTime(bar->value() / 1000.0));
  }
  // Dragging the handle still moves it with the mouse.
  QStyleOptionSlider option;
  option.initFrom(bar);
  const int before = bar->value();
  const QPoint handle(static_cast<int>(bar->width() * 0.5), bar->height() / 2);
  QTest::mousePress(bar, Qt::LeftButton, {}, handle);
  QTest::mouseMove(bar, handle + QPoint(bar->width() / 5, 0));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, handle + QPoint(bar->width() / 5, 0));
  // A fifth of the width is worth about 20000, so a drag from 50000 ends near 70000, well past the
  // required 60000.
  EXPECT_GT(bar->value(), before + 10000);
}

// The variables are set before the application is constructed, so it starts with the throwaway
// home. Closing a test's last window must not quit the application that later tests still need.
int main(int argc, char** argv) {
  TempDir home;
  setenv("HOME", home.Path().c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home.Path() + "/.config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", home.Path().c_str(), 1);
  TZelvoApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
