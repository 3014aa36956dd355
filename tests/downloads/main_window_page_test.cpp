// The page inside the real main window, as the program builds it: its tab, what the window asks of it, the
// File menu's commands, and its Convert and Play buttons reaching the other pages.
#include <gtest/gtest.h>

#include <QAction>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include "app/program_window.h"
#include "common/recording_boxes.h"
#include "common/scripted_picker.h"
#include "common/test_server.h"
#include "converter/converter_page.h"
#include "downloads/add_dialog.h"
#include "downloads/download_list.h"
#include "downloads/downloader_page.h"
#include "shell/main_window.h"
#include "shell/settings_store.h"

namespace {

class PageInWindow : public ::testing::Test {
 protected:
  // The workspace goes to the test's own folder as the user's cache, not to the login's runtime folder.
  PageInWindow()
      : tmpdir("TMPDIR", tmp.Path()), cache("XDG_CACHE_HOME", tmp.Path()), runtimeDir("XDG_RUNTIME_DIR", "") {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Build();
    frm->Options().SavePath = QString::fromStdString(tmp.Path()) + "/downloads/";
  }
  void Build() {
    frm = std::make_unique<TMainFrm>(boxes);
    pages = BuildPages(*frm, QString::fromStdString(tmp.File("kept/DownloadList.json")));
    page = pages.Downloader;
  }

  TempDir tmp;
  ScopedEnv tmpdir;
  ScopedEnv cache;
  ScopedEnv runtimeDir;
  RecordingMessageBoxes boxes;
  std::unique_ptr<TMainFrm> frm;
  TPages pages;
  TDownloaderPage* page = nullptr;
};

}  // namespace

TEST_F(PageInWindow, SitsInItsTabAndAnswersTheWindow) {
  EXPECT_EQ(page->parentWidget(), frm->tsDownloader);
  EXPECT_GE(frm->tsDownloader->layout()->indexOf(page), 0);

  WriteFileBytes(tmp.File("list.txt"), "http://youtube.com/watch?v=1\nhttp://blip.tv/file/2\n");
  ScriptedFilePicker person;
  person.picks = {{QString::fromStdString(tmp.File("list.txt"))}};
  page->SetFilePicker(&person);
  frm->mnuLoadList->trigger();
  ASSERT_EQ(page->lvDownloader->topLevelItemCount(), 2);

  frm->Options().StatusIndex = 1;
  frm->Options().GetFromIndex = 2;
  frm->Notices().SettingsApplied.Tell();
  EXPECT_EQ(page->lvDownloader->headerItem()->text(kColStatus), "Status(KB)");
  EXPECT_EQ(page->lvDownloader->topLevelItem(1)->text(kColGetFrom), "2");

  EXPECT_EQ(frm->CurrentItem(), nullptr);
  page->lvDownloader->topLevelItem(1)->setSelected(true);
  const auto item = frm->CurrentItem();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->URL, "http://blip.tv/file/2");
  EXPECT_FALSE(page->IsAnyDownloading());
  item->Downloading = 1;
  EXPECT_TRUE(page->IsAnyDownloading());
  item->TotalSize = 400;
  item->Downloaded = 100;
  frm->TimerTimer();
  EXPECT_EQ(page->ProgressBar->text(), "25%");
  item->Downloading = 0;

  frm->mnuDelete->trigger();
  ASSERT_EQ(page->lvDownloader->topLevelItemCount(), 1);
  EXPECT_EQ(page->List().DownloadItems()[0]->URL, "http://youtube.com/watch?v=1");

  frm->mnuDownload->trigger();  // nothing selected now
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Please select a video to download!");

  frm->Options().AutoAddUrl = false;
  QTimer::singleShot(0, page, [this] {
    page->AddFrm->edtVideoName->setText("typed");
    page->AddFrm->edtVideoURL->setText("http://www.dailymotion.com/video/x");
    page->AddFrm->btnAdd->click();
  });
  frm->mnuAddVideo->trigger();
  ASSERT_EQ(page->lvDownloader->topLevelItemCount(), 2);
  EXPECT_EQ(page->List().DownloadItems()[1]->FileName, QString(frm->Options().SavePath + "typed.flv").toStdString());
}

// Exit asks while a row of the list downloads; Cancel keeps the window.
TEST_F(PageInWindow, ExitAsksWhileARowDownloads) {
  page->List().AddItem("running", "http://www.youtube.com/watch?v=1");
  page->List().DownloadItems()[0]->Downloading = 1;
  boxes.answers.push_back(IMessageBoxes::Answer::Cancel);
  frm->show();
  frm->mnuExit->trigger();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Here's any file in progress! Are you sure to exit?");
  EXPECT_TRUE(frm->isVisible());
  page->List().DownloadItems()[0]->Downloading = 0;
}

// Convert and Play take the selected row to the converter and the player, which say why they refuse it.
TEST_F(PageInWindow, ConvertAndPlayTakeTheSelectedRowToTheirPages) {
  page->List().AddItem("clip", "http://www.youtube.com/watch?v=1");
  const auto item = page->List().DownloadItems()[0];
  page->lvDownloader->topLevelItem(0)->setSelected(true);
  item->Downloading = 1;
  page->btnConvert->click();
  page->btnPlay->click();
  item->Downloading = 0;
  page->btnConvert->click();
  QStringList texts;
  for (const auto& box : boxes.shown) texts << box.text;
  EXPECT_EQ(texts, (QStringList{"Cannot convert now - downloading the file!", "Cannot play now - downloading the file!",
                                "Cannot convert - first need to download the file!"}));
  EXPECT_EQ(frm->PageControl->currentIndex(), 0);

  WriteFileBytes(tmp.File("clip.flv"), "video");
  item->FileName = tmp.File("clip.flv");
  item->Completed = 1;
  page->btnConvert->click();
  EXPECT_EQ(frm->PageControl->currentWidget(), frm->tsConverter);
  EXPECT_EQ(pages.Converter->edtFlashVideoPath->text(), QString::fromStdString(tmp.File("clip.flv")));
  EXPECT_EQ(boxes.shown.size(), 3u);
}

// With keeping on, the list outlives the window: saved as the window goes, back at the next start's
// first load of the settings.
TEST_F(PageInWindow, AKeptListOutlivesTheWindow) {
  struct Keeping {
    Keeping() { WriteSetting("KeepDownloadList", "1"); }
    ~Keeping() { WriteSetting("KeepDownloadList", "0"); }
  } keeping;
  frm->Activated();
  page->List().AddItem("first", "http://www.youtube.com/watch?v=1");
  page->List().AddItem("second", "http://blip.tv/file/2");
  page->List().DownloadItems()[1]->Completed = 1;
  frm.reset();  // the program ends

  Build();
  EXPECT_EQ(page->lvDownloader->topLevelItemCount(), 0) << "nothing before the settings are loaded";
  frm->Activated();
  ASSERT_EQ(page->lvDownloader->topLevelItemCount(), 2);
  EXPECT_EQ(page->lvDownloader->topLevelItem(0)->text(kColName), "first");
  EXPECT_EQ(page->List().DownloadItems()[1]->URL, "http://blip.tv/file/2");
  EXPECT_EQ(page->List().DownloadItems()[1]->Completed.load(), 1);
  // Later activations do not bring the rows back a second time.
  frm->Activated();
  EXPECT_EQ(page->lvDownloader->topLevelItemCount(), 2);
}
