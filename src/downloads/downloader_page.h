#pragma once
// The download list's page in the main window: fills the " Flash Video Downloader " tab and the hooks
// and File-menu actions the window offers.
#include "downloads/downloader_panel.h"

class TMainFrm;

class TDownloaderPage : public TDownloaderPanel {
 public:
  explicit TDownloaderPage(TMainFrm& mainFrm);
};
