#pragma once
// The main window: header, the three pages' tabs, menus, tray icon, the 100 ms timer, the close and exit path.
// The pages see it only as IMainWindow; the program puts them into their tabs (SetPage).
#include <QCoreApplication>
#include <QMainWindow>
#include <functional>
#include <memory>

#include "shell/message_boxes.h"
#include "shell/on_first_use.h"
#include "shell/options_state.h"
#include "shell/window_interface.h"

class QAction;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QTextBrowser;
class QToolButton;
class TAboutFrm;
class TOptionsFrm;

class TMainFrm : public QMainWindow, public IMainWindow {
  Q_DECLARE_TR_FUNCTIONS(TMainFrm)

 public:
  explicit TMainFrm(IMessageBoxes& boxes, QWidget* parent = nullptr);  // runs FormCreate
  ~TMainFrm() override;                                                // runs FormDestroy

  // What the pages get of the window.
  IMessageBoxes& Boxes() override { return boxes_; }
  TOptionsState& Options() override { return options_; }  // loaded at each activation
  QString WorkspaceDir() const override { return workspaceDir_; }
  void OpenLink(const QString& address) override { OpenUrl(address); }
  void OpenHelp() override;
  void ShowPage(TPage page) override;
  std::shared_ptr<TDownloadItem> CurrentItem() override;
  TWindowNotices& Notices() override { return notices_; }

  // Puts a page into its tab; the window owns it from then on.
  void SetPage(TPage page, QWidget* content);
  // The download list asked for the current item and before exiting; it must live as long as the window.
  void UseDownloads(IDownloads* downloads) { downloads_ = downloads; }

  // The window's widgets, public for the tests.
  QTabWidget* PageControl = nullptr;
  QWidget* tsDownloader = nullptr;
  QWidget* tsConverter = nullptr;
  QWidget* tsPlayer = nullptr;
  QAction *mnuAddVideo = nullptr, *mnuLoadList = nullptr, *mnuDelete = nullptr, *mnuDownload = nullptr,
          *mnuConvert = nullptr, *mnuPlay = nullptr;
  QAction *mnuExit = nullptr, *mnuFlashVideoDownloader = nullptr, *mnuFlashVideoConverter = nullptr,
          *mnuFlashVideoPlayer = nullptr, *mnuGeneral = nullptr, *mnuDownloaderOptions = nullptr,
          *mnuConverterOptions = nullptr, *mnuZelvoHelp = nullptr, *mnuZelvoOnline = nullptr,
          *mnuGotoTarvaneSolutionscom = nullptr, *mnuAbout = nullptr;
  QMenu* TrayPopup = nullptr;
  QAction *mnuShowHide = nullptr, *Downloader1 = nullptr, *Converter1 = nullptr, *Player1 = nullptr,
          *ZelvoExit1 = nullptr;
  QLabel* imgHeader = nullptr;
  QLabel* lblVersion = nullptr;
  QToolButton* btnMakerHomePage = nullptr;  // stands in for the title-bar button, which Qt cannot add
  QTimer* Timer = nullptr;
  QSystemTrayIcon* TrayIcon = nullptr;
  // The application, the window and the tray take the icon theme's icon (the built-in one without it).
  void UseProgramIcon();
  // Made when first used: the start does not wait for them.
  TOnFirstUse<TOptionsFrm> OptionsFrm{[this] { return MakeOptionsFrm(); }};
  TOnFirstUse<TAboutFrm> AboutFrm{[this] { return MakeAboutFrm(); }};
  bool ExitRequested = false;
  // Without a tray nothing may hide the window out of reach: close and minimise only minimise then.
  bool TrayAvailable = false;
  // Opens a document or address; replaced by tests.
  std::function<void(const QString&)> OpenUrl;

  void FormActivate();
  // FormActivate with its errors reported (each one once while it lasts).
  void Activated();
  void TimerTimer();
  // One timer tick: TimerTimer with its errors reported.
  void Tick();
  void PageControlChange();
  void ShowOptions(int page);
  void mnuShowHideClick();
  void ShowPageFromTray(int index);  // tray page items
  void RequestExit();                // File > Exit and the tray's Exit
  // A signal or the session's end: the program ends as after File > Exit and a yes, without asking; a box or
  // dialog open at the time ends too instead of holding it up.
  void ExitWithoutQuestions();
  // Opens a local document in the desktop's browser, or in HelpWindow when no browser can be started.
  void OpenDocument(const QString& path);
  void ShowHelpWindow(const QString& path);
  QTextBrowser* HelpWindow = nullptr;  // made the first time it is needed
  // True once only, ever: the first hide to the tray says where the program went.
  static bool TakeTrayNotice();
  void ShowTrayNoticeOnce();
  // Runs `action`; an exception it throws goes to the application-wide error box.
  void Guarded(const std::function<void()>& action);
  void ReportError(const QString& message);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void FormCreate();
  void FormDestroy();
  void BuildHeader();
  // The header's picture and the things on it, for the header's width.
  void LayOutHeader();
  void BuildMenus();
  void BuildTray();
  bool FormCloseQuery();
  void LoadSettingsAndSkin();
  void CheckTray();
  void HideToTray();
  TOptionsFrm* MakeOptionsFrm();
  TAboutFrm* MakeAboutFrm();

  IMessageBoxes& boxes_;
  TOptionsState options_;
  QString workspaceDir_;
  TWindowNotices notices_;
  IDownloads* downloads_ = nullptr;
  bool destroyed_ = false;
  // A stored value that stops the load is reported once, not again at every activation its box causes.
  QString lastActivationError_;
  // While a tick's error box is open the timer goes on; its ticks wait until the box is closed.
  bool timerErrorShowing_ = false;
  std::function<void(const QString&)> previousErrorHandler_;
};

// The main window's client area in the window's first (and smallest) size.
inline constexpr int kClientWidth = 602;
inline constexpr int kClientHeight = 484;

// The help page: beside the executable, or where the program is installed.
QString HelpFilePath();
