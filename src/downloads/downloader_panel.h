#pragma once
// The " Flash Video Downloader " page's widgets: the list, the gauge, the buttons, the popup menu,
// the Add dialog and the open dialog, wired to the list logic. Convert and Play belong to the other pages:
// the page in the window (downloader_page.h) sends them on.
#include <QWidget>
#include <memory>

#include "downloads/open_dialog.h"
#include "shell/message_boxes.h"
#include "shell/options_state.h"
#include "shell/qt_file_picker.h"

class QAction;
class QMenu;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class TAddFrm;
class TButtonCaption;
class TDownloadList;
class TProgressGauge;
class TTreeListView;

class TDownloaderPanel : public QWidget {
 public:
  TDownloaderPanel(IMessageBoxes& boxes, const TOptionsState& options, QWidget* parent = nullptr);
  ~TDownloaderPanel() override;

  TDownloadList& List() { return *list_; }
  // Where "Load list..." gets its file: Qt's file dialog unless a test plays the person picking one.
  void SetFilePicker(IFilePicker* picker) { openDialog_.SetPicker(picker ? *picker : ownPicker_); }

  QTreeWidget* lvDownloader;
  QProgressBar* ProgressBar;
  QPushButton* btnAdd;
  QPushButton* btnDelete;
  QPushButton* btnDownload;
  QPushButton* btnConvert;
  QPushButton* btnPlay;
  QMenu* popDownloader;
  QAction* popStartStop;
  QAction* popAdd;
  QAction* popDelete;
  QAction* popSelectAll;
  QAction* popProperties;
  TAddFrm* AddFrm;

  void btnAddClick();
  void popPropertiesClick();
  void mnuLoadlistClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildList();
  void BuildButtons();
  void FixDownloadWidth();
  void BuildPopup();

  IMessageBoxes& boxes_;
  // Enter went down on the list: only then does its release start the Download action.
  bool enterPressed_ = false;
  std::unique_ptr<TTreeListView> listView_;
  std::unique_ptr<TProgressGauge> gauge_;
  std::unique_ptr<TButtonCaption> caption_;
  TQtFilePicker ownPicker_{this};
  TPickerOpenDialog openDialog_{ownPicker_};
  std::unique_ptr<TDownloadList> list_;  // last: it goes first, while the widgets it talks to still exist
};
