#pragma once
// The download list's page as the main window's: it takes the File menu's list commands and the window's
// settings and timer, answers the window's questions about the list, and sends Convert and Play on as commands.
#include <QString>
#include <memory>

#include "downloads/downloader_panel.h"
#include "shell/window_interface.h"

class TListKeeper;

class TDownloaderPage : public TDownloaderPanel, public IDownloads {
 public:
  // `keptListPath` is where the list is kept between runs when the user asks for it.
  TDownloaderPage(IMainWindow& window, const QString& keptListPath, QWidget* parent = nullptr);
  ~TDownloaderPage() override;

  TListKeeper& Keeper() { return *keeper_; }

  std::shared_ptr<TDownloadItem> SelectedItem() override;
  bool IsAnyDownloading() override;
  int AddLinks(const QStringList& addresses) override;

 private:
  std::unique_ptr<TListKeeper> keeper_;
};
