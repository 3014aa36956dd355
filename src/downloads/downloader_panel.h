#pragma once
// The " Flash Video Downloader " page's widgets: the list, the gauge, the buttons, the popup menu,
// the Add dialog and the open dialog, wired to the list logic. Convert and Play belong to the other pages:
// the page in the window (downloader_page.h) sends them on.
#include <QCoreApplication>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

#include "downloads/open_dialog.h"
#include "shell/message_boxes.h"
#include "shell/options_state.h"
#include "shell/qt_file_picker.h"

class QAction;
class QKeyEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QLabel;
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
  Q_DECLARE_TR_FUNCTIONS(TDownloaderPanel)

 public:
  TDownloaderPanel(IMessageBoxes& boxes, const TOptionsState& options, QWidget* parent = nullptr);
  ~TDownloaderPanel() override;

  TDownloadList& List() { return *list_; }
  // Where "Load list..." gets its file: Qt's file dialog unless a test plays the person picking one.
  void SetFilePicker(IFilePicker* picker) { openDialog_.SetPicker(picker ? *picker : ownPicker_); }

  QTreeWidget* lvDownloader;
  QProgressBar* ProgressBar;
  QLabel* lblTransfer;  // speed, time left and bytes of the selected download, beside the gauge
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
  QAction* popOpen;
  QAction* popOpenFolder;
  QAction* popTryAgain;
  QAction* popCopyAddress;
  QAction* popClearFinished;
  TAddFrm* AddFrm;

  // Opens a file or folder with the desktop's program for it; replaced by tests.
  std::function<void(const QUrl&)> OpenExternally;
  // Plays the selected finished row on Zelvo's Player page; unset, the desktop's player opens it.
  std::function<void()> PlaySelected;

  void btnAddClick();
  void popPropertiesClick();
  void mnuLoadlistClick();
  void OpenSelected();
  void OpenSelectedFolder();
  void CopySelectedAddress();
  // Ctrl+V: the clipboard's web addresses become rows.
  void PasteLinks();
  // Rows of the web addresses a drop or the clipboard carries; how many were added.
  int AddLinksFrom(const QMimeData& mime);
  // The columns for the list's width: room beyond the first size goes to Get From while it shows whole
  // addresses, else to the last column.
  void FitColumns();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildList();
  void BuildButtons();
  void FixDownloadWidth();
  void BuildPopup();
  // Enables the popup's row actions for the rows selected.
  void ShowPopupState();
  // The row action whose key the event is; null for none.
  QAction* RowActionOf(const QKeyEvent& key) const;

  IMessageBoxes& boxes_;
  const TOptionsState& options_;
  // Enter went down on the list: only then does its release start the Download action.
  bool enterPressed_ = false;
  std::unique_ptr<TTreeListView> listView_;
  std::unique_ptr<TProgressGauge> gauge_;
  std::unique_ptr<TButtonCaption> caption_;
  TQtFilePicker ownPicker_{this};
  TPickerOpenDialog openDialog_{ownPicker_};
  std::unique_ptr<TDownloadList> list_;  // last: it goes first, while the widgets it talks to still exist
};
