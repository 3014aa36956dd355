/*
 * Runs the main window: it builds the header, three tabbed pages, menus and tray icon, and links
 * the pages, the options dialog and the desktop. A 100 ms timer drives Tick, which tells the
 * listeners in notices_ and acts on what the options dialog asks for; activating the window
 * reloads settings and skin. A plain close only puts the window away, while RequestExit sets the
 * flag that lets it end the program. FormCreate runs in the constructor, and FormDestroy undoes
 * its work once, at the latest in the destructor.
 */
#include "shell/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QResizeEvent>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>
#include <exception>

#include "shell/about_dialog.h"
#include "shell/artwork.h"
#include "shell/dropped_links.h"
#include "shell/error_report.h"
#include "shell/install_paths.h"
#include "shell/options_dialog.h"
#include "shell/runtime_folder.h"
#include "shell/settings_store.h"
#include "shell/skins.h"
#include "shell/web_links.h"
#include "shell/workspace.h"
#include "shell/zelvo_application.h"
#include "zelvo_version.h"

QString HelpFilePath() { return LocateHelpFile(QCoreApplication::applicationDirPath()); }

TMainFrm::TMainFrm(IMessageBoxes& boxes, QWidget* parent) : QMainWindow(parent), boxes_(boxes) {
  // Local files take the route through OpenDocument, which can fall back on our own help window;
  // every other address goes straight to the desktop.
  OpenUrl = [this](const QString& address) {
    const QUrl url = QUrl::fromUserInput(address);
    if (url.isLocalFile())
      OpenDocument(url.toLocalFile());
    else
      QDesktopServices::openUrl(url);
  };
  // Defaults stand in until LoadSettingsAndSkin reads the saved values.
  options_ = DefaultOptions();
  FormCreate();
}

TOptionsFrm* TMainFrm::MakeOptionsFrm() {
  auto* dialog = new TOptionsFrm(options_, *this, boxes_, this);
  // The names go in before ShowState, so the skin list is filled when the options are shown.
  // FormActivate refreshes them later.
  dialog->SetSkinNames(SkinNames());
  dialog->ShowState();
  return dialog;
}

TAboutFrm* TMainFrm::MakeAboutFrm() { return new TAboutFrm(*this, this); }

TMainFrm::~TMainFrm() { FormDestroy(); }

void TMainFrm::FormCreate() {
  ExitRequested = false;
  setWindowTitle(tr(kMainCaption));
  // The built-in icon first: looking the theme's up reads the icon themes, which the first frame need not wait
  // for; the theme's icon follows as soon as the window is up.
  // The program sets the built-in icon on the application before the window is made; it is drawn once.
  setWindowIcon(QApplication::windowIcon().isNull() ? ApplicationIcon() : QApplication::windowIcon());
  QTimer::singleShot(0, this, [this] { UseProgramIcon(); });
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  setAcceptDrops(true);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  BuildHeader();
  layout->addWidget(imgHeader);
  PageControl = new QTabWidget(central);
  PageControl->setObjectName("PageControl");
  PageControl->setDocumentMode(false);
  tsDownloader = new QWidget;
  tsConverter = new QWidget;
  tsPlayer = new QWidget;
  // Each page gets its layout now because SetPage adds the content to it without testing for one.
  for (QWidget* page : {tsDownloader, tsConverter, tsPlayer}) {
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(6, 6, 6, 6);
  }
  // The player's tab gives the video area all its room.
  tsPlayer->layout()->setContentsMargins(0, 0, 0, 0);
  // The order of the tabs fixes the page numbers 0, 1 and 2. The View menu, the tray menu and
  // PageControlChange use these numbers directly, and ShowPage and SetPage cast TPage to them, so
  // a moved tab means changing them all.
  PageControl->addTab(tsDownloader, tr(" Flash Video Downloader "));
  PageControl->addTab(tsConverter, tr(" Flash Video Converter "));
  PageControl->addTab(tsPlayer, tr(" Flash Video Player "));
  PageControl->setCurrentIndex(0);
  auto* pageArea = new QVBoxLayout;
  pageArea->setContentsMargins(4, 4, 4, 4);
  pageArea->addWidget(PageControl);
  layout->addLayout(pageArea, 1);
  setCentralWidget(central);
  BuildMenus();
  // The client area opens at 602 x 484, its smallest size; the window follows the menu bar's height, which the
  // skin may change. The pages grow with the window.
  central->setMinimumSize(kClientWidth, kClientHeight);
  // The layout is worked out now so that its minimum size already counts the menu bar and the
  // central widget; otherwise the resize would use stale numbers.
  QMainWindow::layout()->activate();
  resize(QMainWindow::layout()->minimumSize());
  // A size saved by FormDestroy replaces the default one. On a first run the setting is empty and
  // the minimum size stays.
  const QByteArray geometry = QByteArray::fromBase64(ReadSetting(Setting::WindowGeometry).toLatin1());
  if (!geometry.isEmpty()) restoreGeometry(geometry);

  BuildTray();
  if (auto* app = dynamic_cast<TZelvoApplication*>(qApp)) {
    // The handler put in place captures this window, so the former one is kept for FormDestroy to
    // give back before the window is gone.
    previousErrorHandler_ = app->ShowError;
    app->ShowError = [this](const QString& text) {
      boxes_.Show(IMessageBoxes::Kind::Error, text, IMessageBoxes::Buttons::Ok);
    };
  }

  const TWorkspace workspace = PrepareWorkspace(UserCacheHome(), qEnvironmentVariable("XDG_RUNTIME_DIR"));
  workspaceDir_ = workspace.Dir;
  // An empty folder name means the workspace could not be made. The user is told and the window
  // still opens, but the converter is not staged. Guarded keeps a failure in staging from leaving
  // the constructor as an exception.
  if (workspaceDir_.isEmpty())
    boxes_.Show(IMessageBoxes::Kind::Error, workspace.Error, IMessageBoxes::Buttons::Ok);
  else
    Guarded([this] { StageConverter(workspaceDir_); });

  // The timer starts last: an error box shown above may run an event loop, and a tick must not
  // reach a half-built window.
  Timer = new QTimer(this);
  Timer->setInterval(100);
  connect(Timer, &QTimer::timeout, this, [this] { Tick(); });
  Timer->start();
}

void TMainFrm::UseProgramIcon() {
  const QIcon icon = ProgramIcon();
  QApplication::setWindowIcon(icon);
  setWindowIcon(icon);
  if (TrayIcon) TrayIcon->setIcon(icon);
}

void TMainFrm::BuildHeader() {
  imgHeader = new QLabel;
  imgHeader->setObjectName("imgHeader");
  imgHeader->setMinimumWidth(kClientWidth);
  imgHeader->setFixedHeight(100);
  // Ignored keeps the pixmap's own width out of the layout; LayOutHeader paints the picture to
  // whatever width the label is given.
  imgHeader->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  imgHeader->resize(kClientWidth, 100);
  imgHeader->installEventFilter(this);
  lblVersion = new QLabel(tr("Version %1").arg(QString::fromLatin1(kZelvoVersion)), imgHeader);
  lblVersion->setObjectName("lblVersion");
  lblVersion->setStyleSheet("color: #ffffff; background: transparent; font-weight: bold;");
  lblVersion->adjustSize();
  btnMakerHomePage = new QToolButton(imgHeader);
  btnMakerHomePage->setIcon(WebButtonIcon());
  btnMakerHomePage->setIconSize(QSize(18, 18));
  btnMakerHomePage->setAutoRaise(true);
  btnMakerHomePage->setCursor(Qt::PointingHandCursor);
  btnMakerHomePage->setToolTip(tr("Do you wanna know more? Go to -> %1").arg(QString::fromLatin1(kMakerHomePage)));
  btnMakerHomePage->setStyleSheet(
      "QToolButton { border: none; background: transparent; padding: 2px; }"
      "QToolButton:hover { background: rgba(255, 255, 255, 50); border-radius: 4px; }");
  connect(btnMakerHomePage, &QToolButton::clicked, this, [this] { OpenUrl(kMakerHomePage); });
  LayOutHeader();
}

// Repaints the header for the label's present width and puts the two children back at the right
// edge. At width 602 the button starts at 572, and a version label 80 wide starts at 602 - 80 - 12
// = 510.
void TMainFrm::LayOutHeader() {
  const int width = imgHeader->width();
  imgHeader->setPixmap(HeaderPicture(width, 100));
  lblVersion->move(width - lblVersion->width() - 12, 100 - lblVersion->height() - 10);
  btnMakerHomePage->setGeometry(width - 30, 6, 24, 24);
}

bool TMainFrm::eventFilter(QObject* watched, QEvent* event) {
  // Only a new width calls for a repaint. The label's height is fixed, and painting does not
  // change its width, so this cannot go round in circles.
  if (watched == imgHeader && event->type() == QEvent::Resize &&
      static_cast<QResizeEvent*>(event)->oldSize().width() != imgHeader->width())
    LayOutHeader();
  return QMainWindow::eventFilter(watched, event);
}

void TMainFrm::dragEnterEvent(QDragEnterEvent* event) {
  // Qt sends the later move and drop only if the enter was accepted, so without a downloader or a
  // web address the drag is turned away here.
  if (downloads_ && !WebAddressesIn(*event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TMainFrm::dragMoveEvent(QDragMoveEvent* event) {
  if (downloads_ && !WebAddressesIn(*event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TMainFrm::dropEvent(QDropEvent* event) {
  const QStringList addresses = WebAddressesIn(*event->mimeData());
  if (!downloads_ || addresses.isEmpty()) return;
  event->acceptProposedAction();
  // The rows are seen where they were added.
  Guarded([&] {
    // The page changes only after the links are in; if adding them throws, the error box appears
    // and the current page stays.
    downloads_->AddLinks(addresses);
    ShowPage(TPage::Downloader);
  });
}

void TMainFrm::BuildMenus() {
  // Every menu handler made here runs inside Guarded, since an exception must not travel through
  // Qt's signal delivery. An empty key sequence leaves the item without a shortcut.
  const auto add = [this](QMenu* menu, const QString& caption, const QKeySequence& keys, auto handler) {
    QAction* action = menu->addAction(caption);
    if (!keys.isEmpty()) action->setShortcut(keys);
    connect(action, &QAction::triggered, this, [this, handler] { Guarded(handler); });
    return action;
  };
  const auto command = [this](TCommand c) { return [this, c] { Run(c); }; };
  QMenu* file = menuBar()->addMenu(tr("&File"));
  mnuAddVideo = add(file, tr("&Add Video..."), QKeySequence(Qt::Key_Insert), command(TCommand::AddVideo));
  mnuLoadList = add(file, tr("Load list..."), QKeySequence(Qt::CTRL | Qt::Key_O), command(TCommand::LoadList));
  mnuDelete = add(file, tr("&Delete"), QKeySequence(Qt::Key_Delete), command(TCommand::Delete));
  file->addSeparator();
  mnuDownload = add(file, tr("Down&load Video"), {}, command(TCommand::Download));
  mnuConvert = add(file, tr("&Convert Video"), {}, command(TCommand::Convert));
  mnuPlay = add(file, tr("&Play Video"), {}, command(TCommand::Play));
  file->addSeparator();
  mnuExit = add(file, tr("E&xit"), {}, [this] { RequestExit(); });

  QMenu* view = menuBar()->addMenu(tr("&View"));
  const auto viewItem = [&](const QString& caption, Qt::Key key, int page) {
    // A click toggles a checkable item before this runs, so choosing the page already shown would
    // clear its mark. PageControlChange sets all three marks from the current page again.
    QAction* action = add(view, caption, QKeySequence(key), [this, page] {
      PageControl->setCurrentIndex(page);
      PageControlChange();
    });
    action->setCheckable(true);
    return action;
  };
  mnuFlashVideoDownloader = viewItem(tr("Flash Video Downloader"), Qt::Key_F9, 0);
  mnuFlashVideoConverter = viewItem(tr("Flash Video Converter"), Qt::Key_F10, 1);
  mnuFlashVideoPlayer = viewItem(tr("Flash Video Player"), Qt::Key_F11, 2);
  mnuFlashVideoDownloader->setChecked(true);

  QMenu* options = menuBar()->addMenu(tr("&Options"));
  mnuGeneral = add(options, tr("General..."), QKeySequence(Qt::Key_F2), [this] { ShowOptions(0); });
  options->addSeparator();
  mnuDownloaderOptions = add(options, tr("Downloader..."), {}, [this] { ShowOptions(1); });
  mnuConverterOptions = add(options, tr("Converter..."), {}, [this] { ShowOptions(2); });

  QMenu* help = menuBar()->addMenu(tr("&Help"));
  mnuZelvoHelp = add(help, tr("Zelvo Help"), QKeySequence(Qt::CTRL | Qt::Key_F1), [this] { OpenHelp(); });
  help->addSeparator();
  mnuZelvoOnline = add(help, tr("Goto Zelvo Online Help"), {}, [this] { OpenUrl(kOnlineHelpPage); });
  mnuGotoTarvaneSolutionscom = add(help, tr(kMakerMenuCaption), {}, [this] { OpenUrl(kMakerHomePage); });
  help->addSeparator();
  mnuAbout = add(help, tr("About Zelvo"), QKeySequence(Qt::Key_F1), [this] { AboutFrm->exec(); });
}

void TMainFrm::BuildTray() {
  TrayPopup = new QMenu(this);
  mnuShowHide = TrayPopup->addAction(tr(" Show/Hide"));
  TrayPopup->addSeparator();
  Downloader1 = TrayPopup->addAction(tr("Downloader"));
  Converter1 = TrayPopup->addAction(tr("Converter"));
  Player1 = TrayPopup->addAction(tr("Player"));
  TrayPopup->addSeparator();
  ZelvoExit1 = TrayPopup->addAction(tr("Exit"));
  connect(mnuShowHide, &QAction::triggered, this, [this] { Guarded([this] { mnuShowHideClick(); }); });
  connect(Downloader1, &QAction::triggered, this, [this] { ShowPageFromTray(0); });
  connect(Converter1, &QAction::triggered, this, [this] { ShowPageFromTray(1); });
  connect(Player1, &QAction::triggered, this, [this] { ShowPageFromTray(2); });
  connect(ZelvoExit1, &QAction::triggered, this, [this] { RequestExit(); });

  TrayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
  // The icon object is made even without a tray, so CheckTray only has to show it when a tray
  // turns up.
  TrayIcon = new QSystemTrayIcon(windowIcon(), this);
  TrayIcon->setToolTip(kApplicationTitle);
  TrayIcon->setContextMenu(TrayPopup);
  connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) mnuShowHideClick();
  });
  if (TrayAvailable) TrayIcon->show();
  // A tray that comes up after us (a session still starting) gets the icon at once.
  auto* trayWatch = new QTimer(this);
  trayWatch->setInterval(1000);
  // CheckTray may also succeed from HideToTray or changeEvent; the watch then notices at its next
  // second and stops.
  connect(trayWatch, &QTimer::timeout, this, [this, trayWatch] {
    CheckTray();
    if (TrayAvailable) trayWatch->stop();
  });
  if (!TrayAvailable) trayWatch->start();
}

void TMainFrm::Guarded(const std::function<void()>& action) { RunReportingErrors(boxes_, action); }

void TMainFrm::ReportError(const QString& message) { ReportUnexpectedError(boxes_, message); }

bool TMainFrm::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) Activated();
  return QMainWindow::event(event);
}

// Closing the error box activates the window again, which would run the same failing load and show
// the same box without end. The message is therefore remembered before it is shown, and an equal
// one stays silent. A load that succeeds clears it, so the same error can be reported again later.
void TMainFrm::Activated() {
  try {
    FormActivate();
    lastActivationError_.clear();
  } catch (const std::exception& e) {
    const QString message = QString::fromLocal8Bit(e.what());
    if (message != lastActivationError_) {
      lastActivationError_ = message;
      ReportError(message);
    }
  }
}

void TMainFrm::FormActivate() {
  // MadeOrNull does not create the dialog, so activating the window costs nothing for options
  // never opened.
  if (TOptionsFrm* dialog = OptionsFrm.MadeOrNull()) dialog->SetSkinNames(SkinNames());
  LoadSettingsAndSkin();
  notices_.SettingsApplied.Tell();
}

void TMainFrm::LoadSettingsAndSkin() {
  // The controls show what was loaded even when a later value stops the load.
  struct Show {
    // The destructor also runs while an exception from LoadSettings or ApplySkin is on its way
    // out. ShowState must not throw then, as that would end the program.
    TOptionsFrm* dialog;
    ~Show() {
      if (dialog) dialog->ShowState();
    }
  } show{OptionsFrm.MadeOrNull()};
  LoadSettings(options_);
  ApplySkin(options_.SkinIndex);
}

void TMainFrm::Tick() {
  // The timer keeps firing while the error box runs its event loop. Without this flag a lasting
  // error would open another box every 100 ms; with it, ticks do nothing until the box is closed.
  if (timerErrorShowing_) return;
  try {
    TimerTimer();
  } catch (const std::exception& e) {
    timerErrorShowing_ = true;
    ReportError(QString::fromLocal8Bit(e.what()));
    timerErrorShowing_ = false;
  }
}

void TMainFrm::TimerTimer() {
  notices_.Tick.Tell();
  // Until the dialog is first made there is nothing for it to tell.
  if (TOptionsFrm* dialog = OptionsFrm.MadeOrNull()) {
    // OptionsHandshake decides what is due and the tests below carry it out. RefreshList sends the
    // same notice as a window activation, so listeners learn of changed settings in one way. An
    // exception in any step skips the rest of this tick, TickEnd included.
    const THandshakeStep step = OptionsHandshake(dialog->Marks, dialog->isVisible(), options_);
    if (step.RefreshList) notices_.SettingsApplied.Tell();
    if (step.ApplySkin) ApplySkin(options_.SkinIndex);
    if (step.ShowState) dialog->ShowState();
  }
  notices_.TickEnd.Tell();
}

void TMainFrm::PageControlChange() {
  const int page = PageControl->currentIndex();
  mnuFlashVideoDownloader->setChecked(page == 0);
  mnuFlashVideoConverter->setChecked(page == 1);
  mnuFlashVideoPlayer->setChecked(page == 2);
}

void TMainFrm::ShowPage(TPage page) { PageControl->setCurrentIndex(static_cast<int>(page)); }

void TMainFrm::SetPage(TPage page, QWidget* content) {
  PageControl->widget(static_cast<int>(page))->layout()->addWidget(content);
}

// Null while no downloader is set, so callers have to test the result.
std::shared_ptr<TDownloadItem> TMainFrm::CurrentItem() { return downloads_ ? downloads_->SelectedItem() : nullptr; }

void TMainFrm::ShowOptions(int page) {
  // The page is chosen first because exec() returns only after the dialog is closed.
  OptionsFrm->PageControl->setCurrentIndex(page);
  OptionsFrm->exec();
}

void TMainFrm::OpenDocument(const QString& path) {
  // The desktop's browser when it can be started; our own small window when it cannot.
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) {
    ShowHelpWindow(path);
    return;
  }
  auto* process = new QProcess(this);
  // With all three streams on the null device, nothing the opener prints gathers in this process.
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  // Covers an opener that did start: a crash or a non-zero code, such as 3, brings up our own
  // window instead.
  connect(process, &QProcess::finished, this, [this, process, path](int code, QProcess::ExitStatus status) {
    process->deleteLater();
    if (status != QProcess::NormalExit || code != 0) ShowHelpWindow(path);
  });
  connect(process, &QProcess::errorOccurred, this, [this, process, path](QProcess::ProcessError error) {
    // A failed start gives no finished signal, so it is handled here. A crash sends both signals;
    // leaving it to the handler above keeps the fallback from running twice.
    if (error != QProcess::FailedToStart) return;
    process->deleteLater();
    ShowHelpWindow(path);
  });
  process->start(opener, {QUrl::fromLocalFile(path).toString()});
}

void TMainFrm::ShowHelpWindow(const QString& path) {
  if (!HelpWindow) {
    // Made at the first need and kept for later calls. Its parent deletes it, and the Window flag
    // makes it a window of its own despite that parent.
    HelpWindow = new QTextBrowser(this);
    HelpWindow->setWindowFlags(Qt::Window);
    HelpWindow->setWindowTitle(tr("Zelvo Help"));
    HelpWindow->setOpenExternalLinks(true);
    HelpWindow->resize(640, 520);
  }
  HelpWindow->setSource(QUrl::fromLocalFile(path));
  HelpWindow->show();
  HelpWindow->raise();
  HelpWindow->activateWindow();
}

void TMainFrm::OpenHelp() { OpenUrl(QUrl::fromLocalFile(HelpFilePath()).toString()); }

void TMainFrm::mnuShowHideClick() {
  // A minimised window still counts as visible to Qt, hence both tests.
  if (isVisible() && !isMinimized()) {
    HideToTray();
  } else {
    showNormal();
    raise();
    activateWindow();
  }
}

void TMainFrm::ShowPageFromTray(int index) {
  // mnuShowHideClick toggles, so it is called only when the window is out of sight; otherwise
  // choosing a page would hide it.
  if (!isVisible() || isMinimized()) mnuShowHideClick();
  PageControl->setCurrentIndex(index);
}

void TMainFrm::CheckTray() {
  // Started at login, Zelvo may come up before the desktop's tray does: take the tray once it is there.
  if (TrayAvailable || !QSystemTrayIcon::isSystemTrayAvailable()) return;
  TrayAvailable = true;
  TrayIcon->show();
}

void TMainFrm::HideToTray() {
  CheckTray();
  // Without a tray icon a hidden window could not be brought back by a click, so it is minimised
  // instead.
  if (TrayAvailable) {
    hide();
    ShowTrayNoticeOnce();
  } else {
    showMinimized();
  }
}

bool TMainFrm::TakeTrayNotice() {
  // The mark is a stored setting, so the notice comes once across runs, not once per start.
  if (Read(Setting::TrayNoticeShown)) return false;
  Write(Setting::TrayNoticeShown);
  return true;
}

void TMainFrm::ShowTrayNoticeOnce() {
  // TakeTrayNotice stands last because it uses up the notice: with no tray to show it in, the
  // earlier tests stop before the mark is written.
  if (!TrayAvailable || !TrayIcon || !TakeTrayNotice()) return;
  TrayIcon->showMessage(QStringLiteral("Zelvo"),
                        tr("Zelvo is still running in the tray. Click its icon to show the window."),
                        QSystemTrayIcon::Information, 8000);
}

void TMainFrm::RequestExit() {
  // The flag must be set before close(), which asks FormCloseQuery at once; without it the window
  // would only go to the tray.
  ExitRequested = true;
  close();
}

void TMainFrm::ExitWithoutQuestions() {
  // Every event loop running now ends, a box's or a dialog's too. One that had not started yet (a signal
  // taken in a box shown before the main loop) is ended by the queued call once it runs.
  QCoreApplication::exit(0);
  QTimer::singleShot(0, this, [] { QCoreApplication::exit(0); });
}

bool TMainFrm::FormCloseQuery() {
  bool canClose = false;
  // A close that nobody asked for through RequestExit, such as the title bar's button, puts the
  // window away and answers no.
  if (!ExitRequested) {
    HideToTray();
  } else if (downloads_ && downloads_->IsAnyDownloading()) {
    canClose = boxes_.Show(IMessageBoxes::Kind::Warning, tr("Here's any file in progress! Are you sure to exit?"),
                           IMessageBoxes::Buttons::YesCancel) == IMessageBoxes::Answer::Yes;
  } else {
    canClose = true;
  }
  // The flag serves one attempt. After a cancelled exit the next click on the title bar's button
  // hides the window again.
  ExitRequested = false;
  return canClose;
}

void TMainFrm::closeEvent(QCloseEvent* event) {
  // Starts as false so that an exception in the query, shown by Guarded, leaves the window open.
  bool canClose = false;
  Guarded([&] { canClose = FormCloseQuery(); });
  if (!canClose) {
    event->ignore();
    return;
  }
  event->accept();
  // The dialogs live on hidden; the program ends with the main window.
  QCoreApplication::quit();
}

void TMainFrm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  CheckTray();
  // Without a tray the window simply stays minimised, which is also what HideToTray relies on when
  // it calls showMinimized().
  if (!TrayAvailable) return;
  // The work waits for the event loop because the state change is still being delivered here.
  if (isMinimized()) {
    // Minimising hides to the tray; the state goes back so the next show is a normal window.
    QTimer::singleShot(0, this, [this] {
      setWindowState(windowState() & ~Qt::WindowMinimized);
      hide();
      ShowTrayNoticeOnce();
    });
  }
}

void TMainFrm::FormDestroy() {
  // Makes a second call harmless, so the teardown can run before the destructor does.
  if (destroyed_) return;
  destroyed_ = true;
  // The timer stops first so that no tick reaches listeners that are shutting down.
  Timer->stop();
  WriteSetting(Setting::WindowGeometry, QString::fromLatin1(saveGeometry().toBase64()));
  // Listeners are told while the workspace still exists, so they can let go of their files before
  // CleanupWorkspace runs.
  notices_.AboutToQuit.Tell();
  if (TrayIcon) TrayIcon->hide();
  CleanupWorkspace(workspaceDir_);
  if (auto* app = dynamic_cast<TZelvoApplication*>(qApp); app && previousErrorHandler_)
    app->ShowError = previousErrorHandler_;
}
