#include "downloads/downloader_page.h"

#include <QAction>
#include <QLayout>

#include "downloads/add_dialog.h"
#include "downloads/download_list.h"
#include "shell/main_window.h"

TDownloaderPage::TDownloaderPage(TMainFrm& mainFrm)
    : TDownloaderPanel(mainFrm.Boxes(), mainFrm.Options, mainFrm.tsDownloader) {
  mainFrm.tsDownloader->layout()->addWidget(this);
  TMainFrm* frm = &mainFrm;
  AddFrm->OnHelp = [frm] { frm->OpenHelp(); };
  GotoConvert = [frm] {
    if (frm->GotoConvert) frm->GotoConvert();
  };
  PlaySelected = [frm] {
    if (frm->PlaySelected) frm->PlaySelected();
  };

  TDownloadList* list = &List();
  mainFrm.OnUpdateGauge = [list] { list->UpdateGauge(); };
  mainFrm.OnRefreshList = [list] { list->RefreshList(); };
  mainFrm.IsAnyDownloading = [list] { return list->IsAnyDownloading(); };
  mainFrm.SelectedItem = [list] { return list->SelectedItem(); };

  connect(mainFrm.mnuAddVideo, &QAction::triggered, this, [this] { btnAddClick(); });
  connect(mainFrm.mnuLoadList, &QAction::triggered, this, [this] { mnuLoadlistClick(); });
  connect(mainFrm.mnuDelete, &QAction::triggered, this, [list] { list->DeleteAction(); });
  connect(mainFrm.mnuDownload, &QAction::triggered, this, [list] { list->DownloadAction(); });
}
