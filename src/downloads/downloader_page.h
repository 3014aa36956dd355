#pragma once
// The download list's page in the main window: fills the " Flash Video Downloader " tab and the hooks
// and File-menu actions the window offers.
#include <QString>
#include <memory>

#include "downloads/downloader_panel.h"

class TListKeeper;
class TMainFrm;

class TDownloaderPage : public TDownloaderPanel {
 public:
  // `keptListPath` is where the list is kept between runs when the user asks for it.
  explicit TDownloaderPage(TMainFrm& mainFrm, const QString& keptListPath);
  ~TDownloaderPage() override;

  TListKeeper& Keeper() { return *keeper_; }

 private:
  std::unique_ptr<TListKeeper> keeper_;
};
