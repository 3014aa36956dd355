/*
 * Ties the download panel to the main window. The constructor is all wiring: Convert and Play
 * clicks leave as window commands, and the window's notices come back as calls on the list, the
 * panel or the keeper. A list change reaches the keeper through OnChanged, a path the destructor
 * cuts before the keeper's last flush.
 */
#include "downloads/downloader_page.h"

#include <QPushButton>

#include "downloads/add_dialog.h"
#include "downloads/download_list.h"
#include "downloads/list_keeper.h"

TDownloaderPage::TDownloaderPage(IMainWindow& window, const QString& keptListPath, QWidget* parent)
    : TDownloaderPanel(window.Boxes(), window.Options(), parent),
      keeper_(std::make_unique<TListKeeper>(List(), window.Options(), window.Boxes(), keptListPath)) {
  AddFrm->OnHelp = [&window] { window.OpenHelp(); };
  connect(btnConvert, &QPushButton::clicked, this, [&window] { window.Run(TCommand::Convert); });
  connect(btnPlay, &QPushButton::clicked, this, [&window] { window.Run(TCommand::Play); });
  PlaySelected = [&window] { window.Run(TCommand::Play); };

  TDownloadList* list = &List();
  TListKeeper* keeper = keeper_.get();
  list->OnChanged = [keeper] { keeper->Changed(); };
  TWindowNotices& notices = window.Notices();
  notices.Tick.Listen(this, [list] { list->UpdateGauge(); });
  // After every load of the settings and after OK: the first one brings a kept list back.
  notices.SettingsApplied.Listen(this, [this, list, keeper] {
    list->RefreshList();
    FitColumns();
    keeper->SettingsApplied();
  });
  notices.Command(TCommand::AddVideo).Listen(this, [this] { btnAddClick(); });
  notices.Command(TCommand::LoadList).Listen(this, [this] { mnuLoadlistClick(); });
  notices.Command(TCommand::Delete).Listen(this, [list] { list->DeleteAction(); });
  notices.Command(TCommand::Download).Listen(this, [list] { list->DownloadAction(); });
}

// keeper_ goes before the base class and its list, so OnChanged has to be cleared here: a change
// reported during the rest of the teardown would call a keeper already gone. Flush runs while the
// list still exists.
TDownloaderPage::~TDownloaderPage() {
  List().OnChanged = nullptr;
  keeper_->Flush();
}

std::shared_ptr<TDownloadItem> TDownloaderPage::SelectedItem() { return List().SelectedItem(); }

bool TDownloaderPage::IsAnyDownloading() { return List().IsAnyDownloading(); }

int TDownloaderPage::AddLinks(const QStringList& addresses) { return List().AddLinks(addresses); }
