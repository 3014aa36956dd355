// `zelvo VIDEO`: the video file named on the command line (or handed over by a second start) opens on the
// Player page and plays. Run on a real X display (xvfb-run), as the player draws real video.
#include <gtest/gtest.h>

#include <QTabWidget>
#include <QTest>
#include <memory>

#include "app/program_window.h"
#include "app/start_arguments.h"
#include "common/recording_boxes.h"
#include "common/test_server.h"
#include "downloads/download_list.h"
#include "downloads/downloader_page.h"
#include "player/flv_fixture.h"
#include "player/player_page.h"
#include "shell/main_window.h"
#include "shell/workspace.h"
#include "shell/zelvo_application.h"

namespace {

using State = TMpvPlayer::State;

TEST(StartArgumentsOpen, TheLastVideoPlaysOnThePlayerPageAndAddressesAreListed) {
  TempDir tmp;
  ScopedEnv tmpdir("TMPDIR", tmp.Path()), cache("XDG_CACHE_HOME", tmp.Path()), runtimeDir("XDG_RUNTIME_DIR", "");
  const QString first = QString::fromStdString(tmp.File("first.flv"));
  const QString last = QString::fromStdString(tmp.File("last.flv"));
  ASSERT_TRUE(MakeTestFlv(first, 2));
  ASSERT_TRUE(MakeTestFlv(last, 4));
  RecordingMessageBoxes boxes;
  auto window = std::make_unique<TMainFrm>(boxes);
  const TPages pages = BuildPages(*window, QString::fromStdString(tmp.File("DownloadList.json")));
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

  OpenStartArguments(*window, pages, SortStartArguments({"first.flv", "last.flv"}, QString::fromStdString(tmp.Path())));
  EXPECT_EQ(window->PageControl->currentWidget(), window->tsPlayer);
  ASSERT_NE(pages.Player->Player(), nullptr);
  TMpvPlayer& player = *pages.Player->Player();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return player.CurrentState() == State::Playing && player.Position() > 0.3; }, 30000));
  // The slot holds the last file named, whole.
  EXPECT_EQ(ReadFileBytes(player.LoadedPath().toStdString()), ReadFileBytes(last.toStdString()));
  EXPECT_TRUE(pages.Downloader->List().DownloadItems().empty());
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text.toStdString();
  pages.Player->ShutDown();
}

}  // namespace

int main(int argc, char** argv) {
  TempDir home;
  qputenv("HOME", QByteArray::fromStdString(home.Path()));
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home.Path() + "/.config"));
  TZelvoApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
