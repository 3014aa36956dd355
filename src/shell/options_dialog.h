#pragma once
// The Options dialog. Its controls show and edit the live settings it is given; it tells the main window
// what happened only through its marks, which the main window's timer reads.
#include <QCoreApplication>
#include <QDialog>
#include <functional>
#include <vector>

#include "shell/options_handshake.h"
#include "shell/options_state.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class IMessageBoxes;
class ILinkOpener;

class TOptionsFrm : public QDialog {
  Q_DECLARE_TR_FUNCTIONS(TOptionsFrm)

 public:
  // options: the live settings it shows and edits; links: for Help; boxes: for an error in saving.
  TOptionsFrm(TOptionsState& options, ILinkOpener& links, IMessageBoxes& boxes, QWidget* parent = nullptr);

  TOptionsMarks Marks;
  QTabWidget* PageControl = nullptr;
  QWidget *tsGeneral = nullptr, *tsDownloader = nullptr, *tsConverter = nullptr;
  QComboBox* cbSkin = nullptr;
  QCheckBox* cbAutoStartup = nullptr;
  QLineEdit* edtSavePath = nullptr;
  QToolButton* spdBtnBrowse = nullptr;
  QComboBox *cbStatus = nullptr, *cbSize = nullptr, *cbGetFrom = nullptr;
  QCheckBox* cbAutoAddUrl = nullptr;
  QLabel* lblAutoAddUrl = nullptr;       // the check box's caption, wrapped to fit
  QCheckBox* cbKeepList = nullptr;       // General: keep the download list between runs
  QCheckBox* cbNotify = nullptr;         // General: notify when a download or conversion ends
  QCheckBox* cbContinue = nullptr;       // Downloader: continue partly downloaded videos
  QSpinBox* seRetries = nullptr;         // Downloader: further tries of a transfer
  QSpinBox* seRateLimit = nullptr;       // Downloader: KB/s per download, 0 for no limit
  QSpinBox* seMaxDownloads = nullptr;    // Downloader: downloads that run at once
  QCheckBox* cbNameFromTitle = nullptr;  // Downloader: rows not named by the user take the video's title
  QCheckBox* cbSaveSubtitles = nullptr;  // Downloader: save subtitles beside the video
  QSpinBox* seConnections = nullptr;     // Downloader: connections one download may use
  QLineEdit* edtConverterPath = nullptr;
  QToolButton* btnConvertFolderBrowse = nullptr;
  QPushButton *btnHelp = nullptr, *btnOk = nullptr, *btnCancel = nullptr;

  // The folder picker: answers the chosen folder without a trailing "/", or empty for Cancel.
  std::function<QString(const QString& start)> ChooseFolder;

  // Replaces the skin list's names (the chosen position is kept).
  void SetSkinNames(const QStringList& names);
  // The controls show the live settings again.
  void ShowState();

  void btnOkClick();
  void btnCancelClick();
  void spdBtnBrowseClick();
  void btnConvertFolderBrowseClick();

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void BuildControls();
  // Binds a control to its live setting: ShowState shows the setting, and a change the person makes is the
  // setting's new value (then `changed` runs). A folder field only shows; browsing changes it.
  void Bind(QComboBox* list, int TOptionsState::*setting, std::function<void()> changed = {});
  void Bind(QCheckBox* box, bool TOptionsState::*setting);
  void Bind(QSpinBox* box, int TOptionsState::*setting);
  void Bind(QLineEdit* folder, QString TOptionsState::*setting);
  void FormCloseQuery();
  void FormClose();

  TOptionsState& options_;
  ILinkOpener& links_;
  IMessageBoxes& boxes_;
  bool showing_state_ = false;
  std::vector<std::function<void()>> shows_;  // one per bound control
  // Escape closes on release, and only when its press reached the dialog too (not a list's popup).
  bool escapePressed_ = false;
  QObject* enterPressedIn_ = nullptr;  // the folder field where Enter went down
};
