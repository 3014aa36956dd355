#include "downloads/downloader_page.h"

#include <QAction>
#include <QLayout>
#include <QPointer>

#include "downloads/add_dialog.h"
#include "downloads/download_list.h"
#include "downloads/list_keeper.h"
#include "shell/main_window.h"

TDownloaderPage::TDownloaderPage(TMainFrm& mainFrm, const QString& keptListPath)
    : TDownloaderPanel(mainFrm.Boxes(), mainFrm.Options, mainFrm.tsDownloader),
      keeper_(std::make_unique<TListKeeper>(List(), mainFrm.Options, mainFrm.Boxes(), keptListPath)) {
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
  TListKeeper* keeper = keeper_.get();
  list->OnChanged = [keeper] { keeper->Changed(); };
  // Runs after every load of the settings and after OK: the first one brings a kept list back.
  mainFrm.OnRefreshList = [list, keeper] {
    list->RefreshList();
    keeper->SettingsApplied();
  };
  // The list is saved before the window lets go of anything; a page already gone saved when it went.
  mainFrm.OnDestroy = [page = QPointer<TDownloaderPage>(this), previous = std::move(mainFrm.OnDestroy)] {
    if (page) page->Keeper().Flush();
    if (previous) previous();
  };
  mainFrm.IsAnyDownloading = [list] { return list->IsAnyDownloading(); };
  mainFrm.SelectedItem = [list] { return list->SelectedItem(); };

  connect(mainFrm.mnuAddVideo, &QAction::triggered, this, [this] { btnAddClick(); });
  connect(mainFrm.mnuLoadList, &QAction::triggered, this, [this] { mnuLoadlistClick(); });
  connect(mainFrm.mnuDelete, &QAction::triggered, this, [list] { list->DeleteAction(); });
  connect(mainFrm.mnuDownload, &QAction::triggered, this, [list] { list->DownloadAction(); });
}

TDownloaderPage::~TDownloaderPage() {
  List().OnChanged = nullptr;
  keeper_->Flush();
}
