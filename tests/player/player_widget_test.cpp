// The Player page's content on a real display (run under xvfb-run): the video area is made on the first
// play, draws the test pattern, and playback goes on while the page is hidden; without libmpv the first
// play says what to install.
#include "player/player_widget.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSlider>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <cmath>
#include <memory>

#include "common/recording_boxes.h"
#include "common/scripted_picker.h"
#include "common/test_server.h"
#include "flv_fixture.h"
#include "player/mpv_view.h"

namespace {

constexpr int kWaitMs = 30000;
using State = TMpvPlayer::State;

int DistinctColours(const QImage& image) {
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y) & 0xffffff);
  return static_cast<int>(colours.size());
}

// True when the button shows the pause (else the play) sign in the page's text colour.
bool ShowsIcon(QToolButton* button, bool pause) {
  const QImage shown = button->icon().pixmap(16, 16).toImage();
  const QImage wanted =
      PlayPauseIcon(pause, button->palette().color(QPalette::Active, QPalette::WindowText)).pixmap(16, 16).toImage();
  return !shown.isNull() && shown == wanted;
}

// The page on screen with a generated video of the given length ready to be picked.
class PlayerPageOnScreen : public ::testing::Test {
 protected:
  void Open(int seconds) {
    video = QString::fromStdString(temp.File("pattern.flv"));
    ASSERT_TRUE(MakeTestFlv(video, seconds));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(temp.File("zelvotmp"))));  // the window makes it first
    page = std::make_unique<TPlayerWidget>(boxes, QString::fromStdString(temp.File("zelvotmp/")), nullptr, &dialogs);
    page->Slots().StageAtStart();
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
  }

  TempDir temp;
  QString video;
  RecordingMessageBoxes boxes;
  ScriptedFilePicker dialogs;
  std::unique_ptr<TPlayerWidget> page;
};

TEST_F(PlayerPageOnScreen, LoadVideoDrawsTheTestPatternAndKeepsPlayingWhenHidden) {
  ASSERT_NO_FATAL_FAILURE(Open(4));
  TPlayerWidget& page = *this->page;
  EXPECT_EQ(page.View(), nullptr);  // nothing of mpv before the first play
  EXPECT_FALSE(page.btnPlayPause->isEnabled());

  dialogs.picks = {{video}};
  page.btnLoadVideo->click();
  ASSERT_NE(page.Player(), nullptr);
  TMpvPlayer& player = *page.Player();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return player.CurrentState() == State::Playing && player.Position() > 0.5; }, kWaitMs));
  EXPECT_EQ(page.lblTotal->text(), QStringLiteral("0:00:04"));
  EXPECT_TRUE(page.btnPlayPause->isEnabled());
  EXPECT_EQ(player.LoadedPath(), QString::fromStdString(temp.File("zelvotmp/1/content.flv")));

  // A frame drawn after playback started shows the pattern, not an empty area.
  bool drawn = false;
  QObject::connect(page.View(), &TMpvView::FrameDrawn, [&] { drawn = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return drawn; }, kWaitMs));
  const QImage frame = page.View()->grabFramebuffer();
  ASSERT_FALSE(frame.isNull());
  EXPECT_GE(DistinctColours(frame), 8);

  // Pause, then drag the seek bar to the first second.
  page.btnPlayPause->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return player.CurrentState() == State::Paused; }, kWaitMs));
  EXPECT_EQ(page.btnPlayPause->toolTip(), QStringLiteral("Play"));
  EXPECT_TRUE(ShowsIcon(page.btnPlayPause, false));
  page.sbSeek->setSliderDown(true);
  page.sbSeek->setSliderPosition(1000);
  page.sbSeek->setSliderDown(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(player.Position() - 1.0) < 0.1; }, kWaitMs));
  EXPECT_EQ(page.lblElapsed->text(), QStringLiteral("0:00:01"));
  page.btnPlayPause->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return player.CurrentState() == State::Playing; }, kWaitMs));
  EXPECT_EQ(page.btnPlayPause->toolTip(), QStringLiteral("Pause"));
  EXPECT_TRUE(ShowsIcon(page.btnPlayPause, true));

  // Another page or the tray hides the video area; the video plays on.
  page.hide();
  const double hiddenAt = player.Position();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return player.Position() > hiddenAt + 0.5 || player.CurrentState() == State::Stopped; }, kWaitMs));
  page.show();

  // At the end it returns to the stopped state with the play button shown.
  ASSERT_TRUE(QTest::qWaitFor([&] { return player.CurrentState() == State::Stopped; }, kWaitMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.lblElapsed->text() == QStringLiteral("0:00:00"); }, kWaitMs));
  EXPECT_EQ(page.btnPlayPause->toolTip(), QStringLiteral("Play"));
  EXPECT_TRUE(boxes.shown.empty());

  page.ShutDown();
  EXPECT_FALSE(FileExists(temp.File("zelvotmp/1/content.flv")));
  EXPECT_FALSE(FileExists(temp.File("zelvotmp/player.swf")));
}

// A video file dropped from a file manager plays; the page's keys drive it, and the picture goes full screen
// (F or a double click) and back (Escape, F or a double click). The first play on screen says nothing on the
// terminal.
TEST_F(PlayerPageOnScreen, DroppedFileKeysAndFullScreen) {
  ASSERT_NO_FATAL_FAILURE(Open(12));
  TPlayerWidget& page = *this->page;
  QuietPlayerLibraries();  // as the program's start does
  const std::string capture = temp.File("stderr.txt");
  std::fflush(stderr);
  const int saved = dup(2);
  const int file = open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(file, 2);
  close(file);

  QMimeData refused;
  refused.setData(QStringLiteral("text/uri-list"), "http://example.com/a.flv\r\nfile:///tmp/notes.txt\r\n");
  QDragEnterEvent enterRefused(QPoint(5, 5), Qt::CopyAction, &refused, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&page, &enterRefused);
  EXPECT_FALSE(enterRefused.isAccepted());
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(video)});
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&page, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&page, &drop);
  ASSERT_NE(page.Player(), nullptr);
  TMpvPlayer& player = *page.Player();
  const bool played =
      QTest::qWaitFor([&] { return player.CurrentState() == State::Playing && player.Position() > 0.5; }, kWaitMs);
  bool drawn = false;
  QObject::connect(page.View(), &TMpvView::FrameDrawn, [&] { drawn = true; });
  const bool drewFirst = QTest::qWaitFor([&] { return drawn; }, kWaitMs);
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  ASSERT_TRUE(played);
  EXPECT_TRUE(drewFirst);
  EXPECT_EQ(ReadFileBytes(capture), "");

  QWidget* keys = page.btnLoadVideo;  // the keys are the page's wherever its focus is
  QTest::keyClick(keys, Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return player.CurrentState() == State::Paused; }, kWaitMs));
  const double at = player.Position();
  QTest::keyClick(keys, Qt::Key_Right);
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(player.Position() - (at + 5)) < 0.2; }, kWaitMs))
      << player.Position();
  QTest::keyClick(page.sbSeek, Qt::Key_Left);
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(player.Position() - at) < 0.2; }, kWaitMs)) << player.Position();
  const double volume = player.Volume();
  QTest::keyClick(keys, Qt::Key_Down);
  ASSERT_TRUE(QTest::qWaitFor([&] { return player.Volume() == volume - 5; }, kWaitMs)) << player.Volume();
  QTest::keyClick(keys, Qt::Key_Up);
  ASSERT_TRUE(QTest::qWaitFor([&] { return player.Volume() == volume; }, kWaitMs)) << player.Volume();
  QTest::keyClick(keys, Qt::Key_M);
  ASSERT_TRUE(QTest::qWaitFor([&] { return player.Muted(); }, kWaitMs));
  QTest::keyClick(keys, Qt::Key_M);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !player.Muted(); }, kWaitMs));
  QTest::keyClick(keys, Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return player.CurrentState() == State::Playing; }, kWaitMs));

  // Full screen: the picture alone fills the screen; afterwards the page is as it was.
  QWidget* screen = page.Screen();
  const QSize inPageSize = screen->size();
  const QSize whole = QGuiApplication::primaryScreen()->size();
  const auto fullScreen = [&] {
    return page.isFullScreen() && screen->size() == whole && !page.btnLoadVideo->isVisible();
  };
  const auto inPage = [&] {
    return !page.isFullScreen() && screen->size() == inPageSize && page.btnLoadVideo->isVisible() &&
           page.sbSeek->isVisible();
  };
  QTest::keyClick(keys, Qt::Key_F);
  ASSERT_TRUE(QTest::qWaitFor(fullScreen, kWaitMs)) << screen->width() << "x" << screen->height();
  EXPECT_TRUE(page.IsFullScreen());
  drawn = false;
  ASSERT_TRUE(QTest::qWaitFor([&] { return drawn; }, kWaitMs))
      << static_cast<int>(player.CurrentState()) << " at " << player.Position();
  EXPECT_EQ(page.View()->size(), whole);
  QTest::keyClick(screen, Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor(inPage, kWaitMs));
  EXPECT_FALSE(page.IsFullScreen());
  QTest::mouseDClick(page.View(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor(fullScreen, kWaitMs));
  QTest::mouseDClick(page.View(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor(inPage, kWaitMs));
  // the picture is drawn again in its place
  drawn = false;
  ASSERT_TRUE(QTest::qWaitFor([&] { return drawn; }, kWaitMs))
      << static_cast<int>(player.CurrentState()) << " at " << player.Position() << " ready " << page.View()->IsReady();
  EXPECT_GE(DistinctColours(page.View()->grabFramebuffer()), 8);
  EXPECT_TRUE(boxes.shown.empty());
  page.ShutDown();
}

TEST_F(PlayerPageOnScreen, PlayButtonShowsPlayBeforeAnythingIsLoaded) {
  TPlayerWidget hidden(boxes, QString::fromStdString(temp.File("zelvotmp/")), nullptr, &dialogs);
  EXPECT_TRUE(ShowsIcon(hidden.btnPlayPause, false));  // drawn, so no icon theme is read for it
  hidden.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&hidden));
  EXPECT_TRUE(ShowsIcon(hidden.btnPlayPause, false));
  EXPECT_EQ(hidden.btnPlayPause->toolTip(), QStringLiteral("Play"));
}

TEST_F(PlayerPageOnScreen, WithoutLibmpvLoadVideoSaysWhatToInstallAndPlaysOnceItIsThere) {
  ASSERT_NO_FATAL_FAILURE(Open(2));
  TPlayerWidget& page = *this->page;

  page.MpvLibraryFile = "libmpv-not-installed.so.2";
  dialogs.picks = {{video}};
  page.btnLoadVideo->click();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].kind, IMessageBoxes::Kind::Error);
  EXPECT_EQ(boxes.shown[0].text,
            QStringLiteral("Cannot start the video player (libmpv)! Please install the \"libmpv2\" package."));
  EXPECT_EQ(page.Player(), nullptr);
  EXPECT_EQ(page.View(), nullptr);
  EXPECT_FALSE(page.btnPlayPause->isEnabled());

  // Once the library is there, the next play starts the player.
  page.MpvLibraryFile.clear();
  dialogs.picks = {{video}};
  page.btnLoadVideo->click();
  ASSERT_NE(page.Player(), nullptr);
  TMpvPlayer& player = *page.Player();
  ASSERT_TRUE(QTest::qWaitFor([&] { return player.CurrentState() == State::Playing; }, kWaitMs));
  EXPECT_EQ(boxes.shown.size(), 1u);
  page.ShutDown();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
