// The page inside the real main window: its tab, the hooks the window calls and the File-menu actions.
#include <gtest/gtest.h>

#include <QAction>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "common/recording_boxes.h"
#include "common/scripted_picker.h"
#include "common/test_server.h"
#include "downloads/add_dialog.h"
#include "downloads/download_list.h"
#include "downloads/downloader_page.h"
#include "shell/main_window.h"
#include "shell/settings_store.h"

namespace {

class PageInWindow : public ::testing::Test {
 protected:
  PageInWindow() : tmpdir("TMPDIR", tmp.Path()) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    frm = std::make_unique<TMainFrm>(boxes);
    frm->Options.SavePath = QString::fromStdString(tmp.Path()) + "/downloads/";
    page = new TDownloaderPage(*frm, QString::fromStdString(tmp.File("kept/DownloadList.json")));
  }

  TempDir tmp;
  ScopedEnv tmpdir;
  RecordingMessageBoxes boxes;
  std::unique_ptr<TMainFrm> frm;
  TDownloaderPage* page = nullptr;
};

}  // namespace

TEST_F(PageInWindow, SitsInItsTabAndAnswersTheWindowsHooks) {
  EXPECT_EQ(page->parentWidget(), frm->tsDownloader);
  EXPECT_GE(frm->tsDownloader->layout()->indexOf(page), 0);

  WriteFileBytes(tmp.File("list.txt"), "http://youtube.com/watch?v=1\nhttp://blip.tv/file/2\n");
  ScriptedFilePicker person;
  person.picks = {{QString::fromStdString(tmp.File("list.txt"))}};
  page->SetFilePicker(&person);
  frm->mnuLoadList->trigger();
  ASSERT_EQ(page->lvDownloader->topLevelItemCount(), 2);

  frm->Options.StatusIndex = 1;
  frm->Options.GetFromIndex = 2;
  ASSERT_TRUE(frm->OnRefreshList);
  frm->OnRefreshList();
  EXPECT_EQ(page->lvDownloader->headerItem()->text(kColStatus), "Status(KB)");
  EXPECT_EQ(page->lvDownloader->topLevelItem(1)->text(kColGetFrom), "2");

  ASSERT_TRUE(frm->SelectedItem && frm->IsAnyDownloading && frm->OnUpdateGauge);
  EXPECT_EQ(frm->SelectedItem(), nullptr);
  page->lvDownloader->topLevelItem(1)->setSelected(true);
  const auto item = frm->SelectedItem();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->URL, "http://blip.tv/file/2");
  EXPECT_FALSE(frm->IsAnyDownloading());
  item->Downloading = 1;
  EXPECT_TRUE(frm->IsAnyDownloading());
  item->TotalSize = 400;
  item->Downloaded = 100;
  frm->OnUpdateGauge();
  EXPECT_EQ(page->ProgressBar->text(), "25%");
  item->Downloading = 0;

  frm->mnuDelete->trigger();
  ASSERT_EQ(page->lvDownloader->topLevelItemCount(), 1);
  EXPECT_EQ(page->List().DownloadItems()[0]->URL, "http://youtube.com/watch?v=1");

  frm->mnuDownload->trigger();  // nothing selected now
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Please select a video to download!");

  frm->Options.AutoAddUrl = false;
  QTimer::singleShot(0, page, [this] {
    page->AddFrm->edtVideoName->setText("typed");
    page->AddFrm->edtVideoURL->setText("http://www.dailymotion.com/video/x");
    page->AddFrm->btnAdd->click();
  });
  frm->mnuAddVideo->trigger();
  ASSERT_EQ(page->lvDownloader->topLevelItemCount(), 2);
  EXPECT_EQ(page->List().DownloadItems()[1]->FileName, QString(frm->Options.SavePath + "typed.flv").toStdString());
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

  frm = std::make_unique<TMainFrm>(boxes);
  page = new TDownloaderPage(*frm, QString::fromStdString(tmp.File("kept/DownloadList.json")));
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
