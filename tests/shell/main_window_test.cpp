// The main window and the Options dialog on the offscreen platform, with a person's answers scripted.
#include "shell/main_window.h"

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStyle>
#include <QSysInfo>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/recording_boxes.h"
#include "common/test_server.h"
#include "engine/download_item.h"
#include "shell/about_dialog.h"
#include "shell/autostart.h"
#include "shell/error_report.h"
#include "shell/install_paths.h"
#include "shell/options_dialog.h"
#include "shell/qt_message_boxes.h"
#include "shell/runtime_folder.h"
#include "shell/settings_store.h"
#include "shell/skins.h"
#include "shell/zelvo_application.h"
#include "zelvo_version.h"

using Kind = IMessageBoxes::Kind;
using Buttons = IMessageBoxes::Buttons;
using Answer = IMessageBoxes::Answer;

namespace {

// The settings and the autostart entry lie under the configuration folder that main sets for the
// whole run, not under a fixture's own temporary folder. They would pass from one test to the next
// if they were not cleared here.
void ClearStore() {
  QSettings(QSettings::NativeFormat, QSettings::UserScope, "TarvaneSolutions", "Zelvo").clear();
  QFile::remove(AutostartEntryPath());
}

// A separator is written as "-", so comparing the list checks the grouping of a menu as well as
// its order. Captions keep their ampersands, so the mnemonics are checked too.
QStringList ActionTexts(const QMenu* menu) {
  QStringList texts;
  for (const QAction* a : menu->actions()) texts << (a->isSeparator() ? "-" : a->text());
  return texts;
}

// The download list as the window asks it: the answers a list with running downloads, or a selected row,
// would give.
struct ListAnswers : IDownloads {
  // A null item stands for no selected row, which is how the list starts.
  std::shared_ptr<TDownloadItem> SelectedItem() override { return selected; }
  bool IsAnyDownloading() override { return downloading; }
  // Takes whatever it is given and returns the number of addresses, so what the window filtered
  // out beforehand can be read from links.
  int AddLinks(const QStringList& addresses) override {
    links << addresses;
    return static_cast<int>(addresses.size());
  }
  QStringList links;
  std::shared_ptr<TDownloadItem> selected;
  bool downloading = false;
};

// Each test gets its own temporary folder as the system's and as the user's cache, so its workspace is its
// own.
struct Fixture {
  // The login's runtime folder would take the workspace's place: blank, so the cache serves.
  Fixture() : tmpdir("TMPDIR", tmp.Path()), cache("XDG_CACHE_HOME", tmp.Path()), runtimeDir("XDG_RUNTIME_DIR", "") {
    // Cleared at both ends: here against anything left in the store earlier, and in the
    // destructor, which also runs when a failed check returns early from a test.
    ClearStore();
  }
  ~Fixture() { ClearStore(); }
  // The path ends in a slash, as WorkspaceDir does, so a file name can be appended directly. With
  // the temporary folder /tmp/x and the host box it is /tmp/x/zelvo/runtime-box/zelvo/. Callers
  // that need the folder's own name take off the last character.
  QString Workspace() const {
    return QString::fromStdString(tmp.Path()) + "/zelvo/runtime-" + QSysInfo::machineHostName() + "/zelvo/";
  }
  // The folders above the workspace made as the window would, so that something can be put in its place first.
  QString WorkspaceToPlantAt() const {
    // Makes the parents and leaves the last folder out. The callers put a link or a folder of
    // their own at that name, and that would fail if it were already there.
    PrepareRuntimeFolder(QString::fromStdString(tmp.Path()));
    return Workspace();
  }
  // Must stay the first member: the three variables below are set from its path in the
  // constructor, and members are built in the order they are declared. Being destroyed last, it
  // also outlives them.
  TempDir tmp;
  ScopedEnv tmpdir;
  ScopedEnv cache;
  ScopedEnv runtimeDir;
  // Windows take this by reference. A test declares its window after the fixture, so that the
  // window is gone before the boxes are.
  RecordingMessageBoxes boxes;
};

// A help page in the built-in window: its heading drawn light on its dark banner, and the words it must tell.
void ShowsHelpPageWell(const QString& path, const std::vector<const char*>& told) {
  Fixture f;
  TMainFrm w(f.boxes);
  w.ShowHelpWindow(path);
  // The page has to be on the screen before its pixels are grabbed. A failure here returns from
  // this helper alone, so the caller has to ask whether the test has failed.
  QVERIFY(QTest::qWaitForWindowExposed(w.HelpWindow));
  const QImage page = w.HelpWindow->viewport()->grab().toImage();
  const QColor banner(0x1b, 0x5a, 0x86);
  int bannerPixels = 0, lightOnBanner = 0, rows = 0;
  // The banner is looked for in the top 140 rows, or in fewer if the view is lower than that.
  for (int y = 0; y < std::min(page.height(), 140); ++y) {
    int inRow = 0, lightInRow = 0;
    for (int x = 0; x < page.width(); ++x) {
      // A pixel counts as banner when its red, green and blue differences add up to less than 24.
      // A pixel off by 8, 8 and 7 still counts with 23, one off by 8 in each does not. Of the
      // others, those with a lightness above 200 count as text.
      const QColor c = page.pixelColor(x, y);
      if (std::abs(c.red() - banner.red()) + std::abs(c.green() - banner.green()) + std::abs(c.blue() - banner.blue()) <
          24)
        ++inRow;
      else if (c.lightness() > 200)
        ++lightInRow;
    }
    // a row of the banner: mostly its colour, and what is light in it is its text
    if (inRow > page.width() / 2) {
      ++rows;
      bannerPixels += inRow;
      lightOnBanner += lightInRow;
    }
  }
  // At least 40 rows must be more than half banner, which shows that the banner's background was
  // drawn at all. Without this check, a page with no banner would fail below with a misleading
  // message.
  QVERIFY2(rows >= 40, qPrintable(path + ": " + QString::number(rows)));
  // Light pixels are summed over the banner rows alone, so a white page background underneath
  // cannot pass for light heading text.
  QVERIFY2(lightOnBanner > 100, qPrintable(path + ": " + QString::number(lightOnBanner)));
  const QString text = w.HelpWindow->toPlainText();
  for (const char* words : told) QVERIFY2(text.contains(QString::fromUtf8(words)), qPrintable(path + ": " + words));
}

}  // namespace

// Qt Test runs each private slot as a test of its own. A slot builds a Fixture first and its
// windows after it, so the windows see the fixture's environment and are destroyed before it. A
// failed check returns from the slot at once. Where ticks are counted, the window's timer is
// stopped and the slot calls TimerTimer or Tick itself.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void creationBuildsTheWindowAndStagesTheConverter() {
    Fixture f;
    TMainFrm w(f.boxes);
    QCOMPARE(w.windowTitle(), QString("Zelvo - Flash Video To Desktop Software"));
    QCOMPARE(w.width(), 602);
    // The window has not been shown yet, so the menu bar's size hint stands for its height. Once
    // the window shows, the real height is used, as in the skin loop below.
    QCOMPARE(w.height() - w.menuBar()->sizeHint().height(), 484);
    QCOMPARE(w.minimumSize(), w.size());  // its first size is its smallest
    QCOMPARE(w.lblVersion->text(), QString("Version ") + kZelvoVersion);
    QCOMPARE(w.imgHeader->size(), QSize(602, 100));
    QCOMPARE(w.PageControl->count(), 3);
    QCOMPARE(w.PageControl->tabText(0), QString(" Flash Video Downloader "));
    QCOMPARE(w.PageControl->tabText(1), QString(" Flash Video Converter "));
    QCOMPARE(w.PageControl->tabText(2), QString(" Flash Video Player "));
    QCOMPARE(w.PageControl->currentIndex(), 0);
    QCOMPARE(w.Timer->interval(), 100);
    QVERIFY(w.Timer->isActive());

    // The workspace is made and the converter staged in the window's constructor, since nothing
    // else has been called up to here.
    QCOMPARE(w.WorkspaceDir(), f.Workspace());
    const QFileInfo converter(w.WorkspaceDir() + "cnvrt.exe");
    QVERIFY(converter.isSymLink());
    // Both sides are resolved to the real file, because the ffmpeg found on PATH may itself be a
    // link.
    QCOMPARE(converter.canonicalFilePath(), QFileInfo(QStandardPaths::findExecutable("ffmpeg")).canonicalFilePath());
    QVERIFY(!QFileInfo::exists(w.WorkspaceDir() + "pthreadGC2.dll"));
    QVERIFY(f.boxes.shown.empty());

    // The dialogs are made when first used: not by the start, nor by an activation.
    QVERIFY(!w.OptionsFrm.MadeOrNull() && !w.AboutFrm.MadeOrNull());
    w.FormActivate();
    w.TimerTimer();
    QVERIFY(!w.OptionsFrm.MadeOrNull());
    // Testing the two holders is already a first use and makes the dialogs. MadeOrNull only looks,
    // so the checks above must come before this line.
    QVERIFY(w.OptionsFrm && w.AboutFrm);
    QStringList skins;
    for (int i = 0; i < w.OptionsFrm->cbSkin->count(); ++i) skins << w.OptionsFrm->cbSkin->itemText(i);
    QCOMPARE(skins, QStringList({"Light Windows", "Windows Neutral", "Windows Vista", "Wood Skin", "Office Style"}));
    w.FormActivate();  // the list is replaced, not appended to
    QCOMPARE(w.OptionsFrm->cbSkin->count(), 5);
    // The client area keeps its first size under every skin, whatever the skin does to the menu bar.
    w.show();
    // The smallest window height has to follow the menu bar's height under each skin. The window
    // is put to its minimum each time, and what remains below the bar must again be 484. The
    // layout may settle after the resize, hence the waiting comparison.
    for (int skin = 0; skin < kSkinCount; ++skin) {
      ApplySkin(skin);
      w.resize(w.minimumSize());
      QTRY_COMPARE(w.height() - w.menuBar()->height(), 484);
      QCOMPARE(w.centralWidget()->size(), QSize(602, 484));
      QCOMPARE(w.width(), 602);
    }
  }

  // The window grows (never below its first size) with the pages and the header; its size is kept for the next
  // start.
  void theWindowGrowsAndKeepsItsSize() {
    Fixture f;
    // Kept outside the block, because the first window must be destroyed before the second is
    // built and compared with it.
    QRect grown;
    {
      TMainFrm w(f.boxes);
      w.show();
      const QSize first = w.size();
      QVERIFY(w.windowFlags() & Qt::WindowMaximizeButtonHint);
      // Asks for 100 pixels less each way than the minimum, so the size must come back to the
      // first one.
      w.resize(first - QSize(100, 100));
      QTRY_COMPARE(w.size(), first);
      w.resize(1000, 760);
      QTRY_COMPARE(w.size(), QSize(1000, 760));
      QCOMPARE(w.centralWidget()->width(), 1000);
      QCOMPARE(w.PageControl->currentWidget()->width() > 900, true);
      QTRY_COMPARE(w.imgHeader->size(), QSize(1000, 100));
      QCOMPARE(w.imgHeader->pixmap().width(), 1000);
      // The right side of a QRect is its left plus its width less one. The header's controls keep
      // their distance from the window's right edge: at a width of 1000 the version label must end
      // at 987 and this button at 993.
      QCOMPARE(w.btnMakerHomePage->geometry().right(), 1000 - 30 + 23);
      QCOMPARE(w.lblVersion->geometry().right(), 1000 - 12 - 1);
      grown = w.geometry();
    }
    TMainFrm again(f.boxes);
    QCOMPARE(again.size(), grown.size());
    // The restored size must not become the new minimum, or the window could not be made small
    // again.
    QCOMPARE(again.minimumSize(), QSize(602, again.minimumSize().height()));
  }

  // Without ffmpeg the window starts as usual: no box; only converting and stream downloads say it is missing,
  // when used.
  void startingWithoutFfmpegShowsNoBox() {
    Fixture f;
    // PATH is kept so that it can be put back for the tests that follow, which need ffmpeg and
    // other programs from it.
    const QByteArray path = qgetenv("PATH");
    // The fixture's temporary folder holds no programs, so ffmpeg cannot be found. This has to be
    // set before the window is built, because its constructor does the staging.
    qputenv("PATH", QByteArray::fromStdString(f.tmp.Path()));
    {
      TMainFrm w(f.boxes);
      w.show();
      w.FormActivate();
      w.TimerTimer();
      QVERIFY(!QFileInfo(w.WorkspaceDir() + "cnvrt.exe").isSymLink());
    }
    qputenv("PATH", path);
    QVERIFY(f.boxes.shown.empty());
  }

  // The help page in the built-in window: its heading is drawn light on its dark banner, and it tells of what
  // the program does now.
  // Both languages' pages alike.
  void theHelpPageReadsWellInTheBuiltInWindow() {
    // The help path follows the language of the process, which main fixes with LC_ALL, so it gives
    // the English page. The German one has to be asked for with a locale of its own.
    const QString english = HelpFilePath();
    const QString german = LocateHelpFile(QCoreApplication::applicationDirPath(), QLocale(QLocale::German));
    QCOMPARE(QFileInfo(english).fileName(), QString("ZelvoHelp.html"));
    QCOMPARE(QFileInfo(german).fileName(), QString("ZelvoHelp.de.html"));
    const std::pair<QString, std::vector<const char*>> pages[] = {
        {english,
         {"Ctrl+V", "drop them on the window", "Try again", "queued", "Clear finished", "Open containing folder",
          "Keep the download list between runs", "Continue partly downloaded videos", "Retry failed transfers",
          "Speed limit", "Downloads at once", "Connections per download", "FLV, MP4 and WEBM", "--connections",
          "Full screen", "12 s left"}},
        {german,
         {"Strg+V", "auf das Fenster ziehen", "Erneut versuchen", "wartet", "Fertige entfernen", "Ordner öffnen",
          "Downloadliste beim Beenden behalten", "Teilweise heruntergeladene Videos fortsetzen",
          "Wiederholungen bei Fehlern", "Tempolimit", "Gleichzeitige Downloads", "Verbindungen pro Download",
          "FLV, MP4 und WEBM", "--connections", "Vollbild", "noch 12 s"}},
    };
    for (const auto& [path, told] : pages) {
      ShowsHelpPageWell(path, told);
      // The checks inside the helper return from the helper and not from this slot, so without
      // this line the next page would be tried after a failure.
      if (QTest::currentTestFailed()) return;
    }
  }

  // Links dropped anywhere on the window go to the list, as a browser sends them; other drops are refused.
  void linksDroppedOnTheWindowGoToTheList() {
    Fixture f;
    TMainFrm w(f.boxes);
    ListAnswers list;
    w.UseDownloads(&list);
    w.show();
    // Starts on the Player page, so that a refused drop is seen to leave the page at 2 and an
    // accepted one to move it to 0.
    w.ShowPage(TPage::Player);
    // Plays a drag in its two steps and tells whether the link was taken. When the window refuses
    // the enter event no drop is sent, as in a real drag. The point lies over the header, though
    // the events go to the window itself.
    const auto drop = [&w](const char* format, const QByteArray& bytes) {
      QMimeData mime;
      mime.setData(QString::fromLatin1(format), bytes);
      const QPoint at = w.imgHeader->mapTo(&w, w.imgHeader->rect().center());
      QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&w, &enter);
      if (!enter.isAccepted()) return false;
      QDropEvent event(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&w, &event);
      return event.isAccepted();
    };
    // A local file is refused although it comes in the same format as a web link, and so is plain
    // text that holds no link.
    QVERIFY(!drop("text/uri-list", "file:///home/u/a.flv\r\n"));
    QVERIFY(!drop("text/plain", "hello"));
    QVERIFY(list.links.isEmpty());
    QCOMPARE(w.PageControl->currentIndex(), 2);
    // The lines of a URI list are parted by a carriage return and a line feed, so these bytes are
    // two addresses and must arrive as two entries in the same order.
    QVERIFY(drop("text/uri-list", "http://example.com/a.flv\r\nhttps://example.com/b\r\n"));
    QCOMPARE(list.links, QStringList({"http://example.com/a.flv", "https://example.com/b"}));
    QCOMPARE(w.PageControl->currentIndex(), 0);
  }

  // The menu bar's overflow button has an icon of the skin's own drawing, in the menu bar's text colour; every
  // other standard icon is still Fusion's.
  void menuBarOverflowButtonIsDrawnInItsTextColour() {
    Fixture f;
    TMainFrm w(f.boxes);
    // An activation applies the stored skin, so it comes before the loop sets skins of its own.
    w.Activated();
    for (int skin : {0, 3}) {
      ApplySkin(skin);
      w.menuBar()->ensurePolished();
      const QColor text = w.menuBar()->palette().color(QPalette::ButtonText);
      for (auto which : {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        const QImage image = w.style()->standardIcon(which, nullptr, w.menuBar()).pixmap(16, 16).toImage();
        QVERIFY(!image.isNull());
        // Counts pixels in exactly the text colour. QColor::rgb leaves the transparency out, so
        // alpha is tested apart, and a faint edge pixel of the right colour does not count.
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
          for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200 && c.rgb() == text.rgb()) ++inked;
          }
        QVERIFY2(inked >= 6, qPrintable(QString("skin %1: %2 pixels in the text colour").arg(skin).arg(inked)));
      }
    }
    // Asks for an icon the skin does not draw itself, to show that such requests are still passed
    // on.
    QVERIFY(!w.style()->standardIcon(QStyle::SP_MessageBoxWarning).isNull());
  }

  // Captions and shortcuts are compared exactly, blanks and ampersands included, so changing a
  // menu text means changing it here too.
  void menusCarryTheirCaptionsAndShortcuts() {
    Fixture f;
    TMainFrm w(f.boxes);
    const QList<QAction*> menus = w.menuBar()->actions();
    QCOMPARE(menus.size(), 4);
    QCOMPARE(ActionTexts(menus[0]->menu()),
             QStringList({"&Add Video...", "Load list...", "&Delete", "-", "Down&load Video", "&Convert Video",
                          "&Play Video", "-", "E&xit"}));
    QCOMPARE(ActionTexts(menus[1]->menu()),
             QStringList({"Flash Video Downloader", "Flash Video Converter", "Flash Video Player"}));
    QCOMPARE(ActionTexts(menus[2]->menu()), QStringList({"General...", "-", "Downloader...", "Converter..."}));
    QCOMPARE(ActionTexts(menus[3]->menu()), QStringList({"Zelvo Help", "-", "Goto Zelvo Online Help",
                                                         "Goto TarvaneSolutions.com", "-", "About Zelvo"}));
    QCOMPARE(ActionTexts(w.TrayPopup),
             QStringList({" Show/Hide", "-", "Downloader", "Converter", "Player", "-", "Exit"}));
    // An empty key sequence in the table means that the item must have no shortcut. Downloading
    // and leaving the program are held to that, so a stray key cannot start either.
    const struct {
      QAction* action;
      QKeySequence keys;
    } shortcuts[] = {{w.mnuAddVideo, QKeySequence(Qt::Key_Insert)},
                     {w.mnuLoadList, QKeySequence(Qt::CTRL | Qt::Key_O)},
                     {w.mnuDelete, QKeySequence(Qt::Key_Delete)},
                     {w.mnuFlashVideoDownloader, QKeySequence(Qt::Key_F9)},
                     {w.mnuFlashVideoConverter, QKeySequence(Qt::Key_F10)},
                     {w.mnuFlashVideoPlayer, QKeySequence(Qt::Key_F11)},
                     {w.mnuGeneral, QKeySequence(Qt::Key_F2)},
                     {w.mnuZelvoHelp, QKeySequence(Qt::CTRL | Qt::Key_F1)},
                     {w.mnuAbout, QKeySequence(Qt::Key_F1)},
                     {w.mnuDownload, QKeySequence()},
                     {w.mnuExit, QKeySequence()}};
    for (const auto& s : shortcuts) QCOMPARE(s.action->shortcut(), s.keys);
  }

  // The workspace's old name in the shared temporary folder is nothing to the window: whatever another user
  // put there, the converter is staged in the user's own folder and no box comes up.
  void whatIsPlantedAtTheOldTemporaryNameChangesNothing() {
    for (const char* what : {"link", "FIFO", "file", "open folder"}) {
      // Made anew in each pass, so every kind of obstacle meets an empty temporary folder.
      Fixture f;
      const QString victim = QString::fromStdString(f.tmp.File("victim"));
      WriteFileBytes(victim.toStdString(), "someone's file");
      // The old name ends in the user's numeric id: for user 1000 it is zelvotmp-1000.
      const QByteArray old =
          QFile::encodeName(QString::fromStdString(f.tmp.File("zelvotmp-")) + QString::number(getuid()));
      const QString kind = what;
      if (kind == "link") QVERIFY(QFile::link(victim, QFile::decodeName(old)));
      if (kind == "FIFO") QCOMPARE(mkfifo(old.constData(), 0666), 0);
      if (kind == "file") WriteFileBytes(old.toStdString(), "x");
      // The umask takes bits away from the mode given to mkdir, so chmod sets them again. The
      // whole expression is 0 only when both calls succeed.
      if (kind == "open folder") QCOMPARE(mkdir(old.constData(), 0777) || chmod(old.constData(), 0777), 0);
      {
        TMainFrm w(f.boxes);
        QCOMPARE(w.WorkspaceDir(), f.Workspace());
        QVERIFY2(QFileInfo(w.WorkspaceDir() + "cnvrt.exe").isSymLink(), what);
        QVERIFY2(f.boxes.shown.empty(), what);
      }
      // The window is gone by now, so this covers its clean-up as well as its start: neither has
      // written through the link into the file it points to.
      QCOMPARE(ReadFileBytes(victim.toStdString()), std::string("someone's file"));
      // The planted link must still be a link, and the other kinds must not have been replaced by
      // one.
      QVERIFY2(QFileInfo(QFile::decodeName(old)).isSymLink() == (kind == "link"), what);
    }
  }

  void refusedWorkspaceIsReportedAndNothingIsStaged() {
    {
      Fixture f;
      const QString elsewhere = QString::fromStdString(f.tmp.Path()) + "/elsewhere";
      QDir().mkpath(elsewhere);
      // The last character is the closing slash. It is taken off because the link must stand under
      // the folder's own name.
      QVERIFY(QFile::link(elsewhere, f.WorkspaceToPlantAt().chopped(1)));
      TMainFrm w(f.boxes);
      // An empty path is how the window tells that it has no workspace.
      QVERIFY(w.WorkspaceDir().isEmpty());
      QCOMPARE(f.boxes.shown.size(), size_t(1));
      QCOMPARE(f.boxes.shown[0].kind, Kind::Error);
      QVERIFY(f.boxes.shown[0].text.contains("symbolic link"));
      // Had the link been followed, the converter would have been staged in this folder.
      QVERIFY(QDir(elsewhere).isEmpty());
    }
    {
      // A folder of ours that others could write into, holding what they planted: refused as it is.
      Fixture f;
      const QByteArray dir = QFile::encodeName(f.WorkspaceToPlantAt().chopped(1));
      // The folder is made first and opened to everybody afterwards, because the umask would have
      // cut the wider mode down.
      QCOMPARE(mkdir(dir.constData(), 0700), 0);
      QCOMPARE(chmod(dir.constData(), 0777), 0);
      const QString victim = QString::fromStdString(f.tmp.File("victim"));
      // The link bears the converter's own name and points to a file that does not exist. Writing
      // through it would create that file, which the last check of this block would show.
      QVERIFY(QFile::link(victim, f.Workspace() + "cnvrt.exe"));
      {
        TMainFrm w(f.boxes);
        QVERIFY(w.WorkspaceDir().isEmpty());
        QCOMPARE(f.boxes.shown.size(), size_t(1));
        QCOMPARE(f.boxes.shown[0].kind, Kind::Error);
        QVERIFY(f.boxes.shown[0].text.contains("0777, not 0700"));
      }
      struct stat st {};
      // Looked at after the window's end: the refused folder must not have been repaired or
      // emptied, either at the start or by the clean-up. The mask drops the file type from the
      // mode and leaves the permission bits.
      QCOMPARE(lstat(dir.constData(), &st), 0);
      QCOMPARE(st.st_mode & 07777, mode_t(0777));
      QVERIFY(QFileInfo(f.Workspace() + "cnvrt.exe").isSymLink());
      QVERIFY(!QFileInfo::exists(victim));
    }
  }

  void workspaceLivesInTheLoginsRuntimeFolderWhenThereIsOne() {
    Fixture f;
    TempDir runtime;
    QCOMPARE(chmod(runtime.Path().c_str(), 0700), 0);
    // Set after the fixture has blanked the variable, so this value holds until the slot ends. It
    // is declared after the folder and so is taken back before the folder goes.
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.Path());
    {
      TMainFrm w(f.boxes);
      QCOMPARE(w.WorkspaceDir(), QString::fromStdString(runtime.Path()) + "/zelvo/");
      QVERIFY(QFileInfo(w.WorkspaceDir() + "cnvrt.exe").isSymLink());
      // The workspace lives in one place: with a runtime folder at hand, nothing is made under the
      // cache.
      QVERIFY(!QFileInfo::exists(f.Workspace()));
      QVERIFY(f.boxes.shown.empty());
    }
    // The window takes its workspace away at its end and must leave nothing in the login's folder.
    QVERIFY(!QFileInfo::exists(QString::fromStdString(runtime.Path()) + "/zelvo"));
  }

  void activationLoadsTheStoredSettingsThenRefreshesTheList() {
    Fixture f;
    TMainFrm w(f.boxes);
    // Written after the window was built, so the values can reach it only through an activation
    // that reads the store again.
    WriteSetting("StatusAs", "2");
    WriteSetting("GetFrom", "1");
    WriteSetting("URLInClipboard", "0");
    WriteSetting("DownloadsFolder", "/srv/videos/");
    WriteSetting("MainSkinIndex", "3");
    // The listener notes the status and the skin at the moment it is told. One entry with both new
    // values therefore proves that everything was loaded before the notice and that the notice
    // came once.
    QStringList seen;
    w.Notices().SettingsApplied.Listen(
        &w, [&] { seen << QString("refresh status=%1 skin=%2").arg(w.Options().StatusIndex).arg(CurrentSkin()); });
    w.Activated();
    QCOMPARE(seen, QStringList({"refresh status=2 skin=3"}));
    QCOMPARE(w.OptionsFrm->cbStatus->currentIndex(), 2);
    QCOMPARE(w.OptionsFrm->cbGetFrom->currentIndex(), 1);
    QVERIFY(!w.OptionsFrm->cbAutoAddUrl->isChecked());
    QCOMPARE(w.OptionsFrm->edtSavePath->text(), QString("/srv/videos/"));
    // Nothing was stored for this folder, so the field falls back to the default.
    QCOMPARE(w.OptionsFrm->edtConverterPath->text(), DefaultConverterFolder());
    QCOMPARE(w.OptionsFrm->cbSkin->currentIndex(), 3);
    QCOMPARE(w.Options().SavePath, QString("/srv/videos/"));  // making the dialog after the load keeps it
  }

  void badStoredNumberIsReportedOnceAndStopsTheActivation() {
    Fixture f;
    TMainFrm w(f.boxes);
    w.Activated();
    const int skinBefore = CurrentSkin();
    WriteSetting("StatusAs", "1");
    WriteSetting("SizeAs", "huge");
    // Picks a skin that is not the current one: 4, or 2 when 4 is already in use. Otherwise a skin
    // applied by mistake could not be told from one left alone.
    WriteSetting("MainSkinIndex", skinBefore == 4 ? "2" : "4");
    int refreshes = 0;
    w.Notices().SettingsApplied.Listen(&w, [&] { ++refreshes; });
    w.Activated();
    w.Activated();  // the error box's own closing activates the window again
    // Two activations met the same bad value, and the second stays silent. Without that, closing
    // the box would activate the window and bring up the next box without end.
    QCOMPARE(f.boxes.shown.size(), size_t(1));
    QCOMPARE(f.boxes.shown[0].kind, Kind::Error);
    QCOMPARE(f.boxes.shown[0].buttons, Buttons::Ok);
    QVERIFY(f.boxes.shown[0].text.startsWith("Sorry! Error occured! Please contact the developers.\n\rError: "));
    QVERIFY(f.boxes.shown[0].text.contains("huge"));
    // The notice is not sent after a failed load, so the listeners do not refresh from settings
    // that are half old and half new.
    QCOMPARE(refreshes, 0);
    QCOMPARE(w.Options().StatusIndex, 1);  // loaded before the bad value
    QCOMPARE(CurrentSkin(), skinBefore);   // the skin comes after it
    // With the value mended, the next activation runs through and sends its notice, so the earlier
    // failure does not block the window for good.
    WriteSetting("SizeAs", "1");
    w.Activated();
    QCOMPARE(refreshes, 1);
  }

  void exceptionReachingTheEventLoopIsShownAndTheProgramGoesOn() {
    Fixture f;
    TMainFrm w(f.boxes);
    struct Thrower : QObject {
      // Throws from an event handler, which is where a fault in any widget would come from.
      bool event(QEvent*) override { throw std::runtime_error("disk on fire"); }
    } thrower;
    QEvent event(QEvent::User);
    // The event passes through the application object, which catches the exception, so the call
    // returns false instead of throwing. The message then appears in the boxes the window was
    // given.
    QVERIFY(!QCoreApplication::sendEvent(&thrower, &event));
    QCOMPARE(f.boxes.shown.size(), size_t(1));
    QCOMPARE(f.boxes.shown[0].text, UnexpectedErrorText("disk on fire"));
    QCOMPARE(f.boxes.shown[0].kind, Kind::Error);
  }

  void timerRunsItsThreeStepsInOrder() {
    Fixture f;
    TMainFrm w(f.boxes);
    // Stopped so that the log holds just the ticks called for below.
    w.Timer->stop();
    QStringList log;
    w.Notices().Tick.Listen(&w, [&] { log << "gauge"; });
    w.Notices().SettingsApplied.Listen(&w, [&] { log << "refresh"; });
    w.Notices().TickEnd.Listen(&w, [&] { log << "watch"; });
    // These two marks together are the state that OK leaves behind, set by hand so that no dialog
    // has to be shown.
    w.OptionsFrm->Marks.Tag = TOptionsMarks::kChanged;
    w.OptionsFrm->Marks.Accepted = true;
    w.TimerTimer();
    QCOMPARE(log, QStringList({"gauge", "refresh", "watch"}));
    // The first tick clears the mark, which is why the second logs no refresh. A mark left
    // standing would refresh on every tick.
    QCOMPARE(w.OptionsFrm->Marks.Tag, 0);
    log.clear();
    w.TimerTimer();
    QCOMPARE(log, QStringList({"gauge", "watch"}));
  }

  void okSavesEverythingAndTheNextTickRefreshesOnce() {
    Fixture f;
    TMainFrm w(f.boxes);
    w.Timer->stop();
    w.Activated();
    int refreshes = 0;
    w.Notices().SettingsApplied.Listen(&w, [&] { ++refreshes; });
    TOptionsFrm& o = *w.OptionsFrm;
    // Stands in for the folder picker, which would wait for a person. It answers without a closing
    // slash, so the check on the field shows that the dialog adds one.
    o.ChooseFolder = [](const QString&) { return QString("/media/films"); };
    // The browse button is on this page, which must be in front for the click to reach it.
    o.PageControl->setCurrentIndex(1);
    o.show();
    QVERIFY(!o.Marks.Accepted);
    o.cbStatus->setCurrentIndex(1);
    o.cbSize->setCurrentIndex(1);
    QTest::mouseClick(o.spdBtnBrowse, Qt::LeftButton);
    QCOMPARE(o.edtSavePath->text(), QString("/media/films/"));
    o.cbSkin->setCurrentIndex(3);  // "Wood Skin"
    QCOMPARE(o.Marks.SkinTag, TOptionsMarks::kChanged);
    // Choosing a skin just sets a mark, and the window's tick applies it and clears the mark
    // again. That gives a preview while the dialog is open, before anything is stored.
    w.TimerTimer();  // preview while the dialog shows
    QCOMPARE(CurrentSkin(), 3);
    QCOMPARE(o.Marks.SkinTag, 0);
    o.cbAutoStartup->setChecked(true);
    QTest::mouseClick(o.btnOk, Qt::LeftButton);
    QVERIFY(!o.isVisible());
    QVERIFY(o.Marks.Accepted);
    QCOMPARE(o.Marks.Tag, TOptionsMarks::kChanged);
    // The values are in the store as soon as OK is clicked, with no tick in between. The refresh
    // is what waits for the next tick.
    QCOMPARE(ReadSetting("StatusAs"), QString("1"));
    QCOMPARE(ReadSetting("SizeAs"), QString("1"));
    QCOMPARE(ReadSetting("GetFrom"), QString("0"));
    QCOMPARE(ReadSetting("URLInClipboard"), QString("1"));
    QCOMPARE(ReadSetting("DownloadsFolder"), QString("/media/films/"));
    QCOMPARE(ReadSetting("ConverterFolder"), DefaultConverterFolder());
    QCOMPARE(ReadSetting("MainSkinIndex"), QString("3"));
    QVERIFY(GetAutoStart());
    w.TimerTimer();
    QCOMPARE(refreshes, 1);
    QCOMPARE(o.Marks.Tag, 0);
    // A second tick must not refresh again, since the first has used up the mark.
    w.TimerTimer();
    QCOMPARE(refreshes, 1);
    // Showing again clears Accepted; the autostart box follows the entry as it is now.
    QFile::remove(AutostartEntryPath());
    o.show();
    QVERIFY(!o.Marks.Accepted);
    QVERIFY(!o.cbAutoStartup->isChecked());
    o.hide();
  }

  // The list, resume, retry and speed controls show the stored values, start at their defaults (partial
  // files continued), and are stored by OK like the others; Cancel stores nothing and the next load brings
  // them back.
  void transferAndListControlsFollowTheStoreAndOk() {
    Fixture f;
    TMainFrm w(f.boxes);
    w.Timer->stop();
    w.Activated();
    TOptionsFrm& o = *w.OptionsFrm;
    QVERIFY(!o.cbKeepList->isChecked());
    QVERIFY(o.cbContinue->isChecked());
    // These first checks run against an empty store, so they fix the default of each control.
    QCOMPARE(o.seRetries->value(), 3);
    QCOMPARE(o.seRateLimit->value(), 0);
    // Zero is shown as words rather than as a number, since here it means that there is no limit.
    QCOMPARE(o.seRateLimit->text(), QString("No limit"));
    QVERIFY(o.tsGeneral->isAncestorOf(o.cbKeepList));
    QCOMPARE(o.cbKeepList->text(), QString("Keep the download list between runs"));
    QVERIFY(o.cbNotify->isChecked());
    QVERIFY(o.tsGeneral->isAncestorOf(o.cbNotify));
    QCOMPARE(o.cbNotify->text(), QString("Tell me when a download or a conversion ends"));
    for (QWidget* control : {static_cast<QWidget*>(o.cbContinue), static_cast<QWidget*>(o.seRetries),
                             static_cast<QWidget*>(o.seRateLimit)})
      QVERIFY(o.tsDownloader->isAncestorOf(control));
    QCOMPARE(o.cbContinue->text(), QString("Continue partly downloaded videos"));
    QVERIFY(!o.cbSaveSubtitles->isChecked());
    QVERIFY(o.tsDownloader->isAncestorOf(o.cbSaveSubtitles));
    QCOMPARE(o.cbSaveSubtitles->text(), QString("Save subtitles beside the video"));
    QVERIFY(o.cbNameFromTitle->isChecked());
    QVERIFY(o.tsDownloader->isAncestorOf(o.cbNameFromTitle));
    QCOMPARE(o.cbNameFromTitle->text(), QString("Name videos after their title"));

    o.PageControl->setCurrentIndex(1);
    o.show();
    o.cbContinue->setChecked(true);
    o.seRetries->setValue(0);
    QTest::keyClicks(o.seRateLimit, "1500");
    o.PageControl->setCurrentIndex(0);
    o.cbKeepList->setChecked(true);
    QTest::mouseClick(o.btnCancel, Qt::LeftButton);
    // The key was never stored, and a missing key reads as an empty string. This tells a Cancel
    // that stored nothing from one that wrote the default back.
    QCOMPARE(ReadSetting("RetryCount"), QString());
    // An activation loads the store into the dialog's controls again, so what was typed before
    // Cancel gives way to the defaults.
    w.Activated();
    QCOMPARE(o.seRetries->value(), 3);
    QVERIFY(!o.cbKeepList->isChecked());

    o.show();
    QVERIFY(o.cbContinue->isChecked());  // partial files are continued unless told otherwise
    QCOMPARE(o.seConnections->value(), 4);
    QVERIFY(o.tsDownloader->isAncestorOf(o.seConnections));
    o.cbContinue->setChecked(false);
    o.seConnections->setValue(8);
    o.seRetries->setValue(0);
    // The field shows "No limit" at this point. Selecting its text makes the typed digits replace
    // those words.
    o.seRateLimit->selectAll();
    QTest::keyClicks(o.seRateLimit, "1500");
    o.cbKeepList->setChecked(true);
    o.cbSaveSubtitles->setChecked(true);
    o.cbNameFromTitle->setChecked(false);
    o.cbNotify->setChecked(false);
    QTest::mouseClick(o.btnOk, Qt::LeftButton);
    QCOMPARE(ReadSetting("NameFromTitle"), QString("0"));
    // The options the window hands out must match the store straight after OK. The timer is
    // stopped, so no tick can have brought them over.
    QVERIFY(!w.Options().NameFromTitle);
    QCOMPARE(ReadSetting("KeepDownloadList"), QString("1"));
    QCOMPARE(ReadSetting("SaveSubtitles"), QString("1"));
    QVERIFY(w.Options().SaveSubtitles);
    QCOMPARE(ReadSetting("Notifications"), QString("0"));
    QVERIFY(!w.Options().Notify);
    QCOMPARE(ReadSetting("ContinueDownloads"), QString("0"));
    QCOMPARE(ReadSetting("Connections"), QString("8"));
    QCOMPARE(ReadSetting("RetryCount"), QString("0"));
    QCOMPARE(ReadSetting("RateLimitKB"), QString("1500"));
    QVERIFY(w.Options().KeepList && !w.Options().ContinuePartial);
    QCOMPARE(w.Options().Connections, 8);
    QCOMPARE(w.Options().Retries, 0);
    QCOMPARE(w.Options().RateLimitKB, 1500);

    // Everything still fits the fixed dialog: no control is cut off at the bottom of its page.
    for (QWidget* page : {o.tsGeneral, o.tsDownloader}) {
      o.PageControl->setCurrentWidget(page);
      o.show();
      // Pending layout work has to be done before positions are read, or the controls would be
      // measured where they stood earlier.
      QCoreApplication::processEvents();
      for (QWidget* child : page->findChildren<QWidget*>()) {
        if (!child->isVisible()) continue;
        // A control may sit inside another one, so its corner is turned into the page's own
        // coordinates before it is compared with the page.
        const QRect inPage(child->mapTo(page, QPoint(0, 0)), child->size());
        QVERIFY2(page->rect().contains(inPage), qPrintable(child->metaObject()->className()));
      }
      o.hide();
    }
  }

  void cancelSavesNothingAndTheNextTickRevertsTheLook() {
    Fixture f;
    // These values differ from the defaults, so that going back to the store can be told from
    // falling back to the defaults. The converter folder is left out on purpose and must return to
    // its default.
    WriteSetting("MainSkinIndex", "1");
    WriteSetting("DownloadsFolder", "/stored/");
    WriteSetting("URLInClipboard", "1");
    TMainFrm w(f.boxes);
    w.Timer->stop();
    w.Activated();
    QCOMPARE(CurrentSkin(), 1);
    TOptionsFrm& o = *w.OptionsFrm;
    o.ChooseFolder = [](const QString&) { return QString("/elsewhere"); };
    o.show();
    o.cbSkin->setCurrentIndex(4);
    w.TimerTimer();
    // The preview has changed the running look although nothing is stored, and this is what Cancel
    // has to undo.
    QCOMPARE(CurrentSkin(), 4);
    o.cbAutoAddUrl->setChecked(false);
    o.spdBtnBrowseClick();
    QCOMPARE(o.edtSavePath->text(), QString("/elsewhere/"));
    // The root already ends in a slash, so the field must show "/" and not "//".
    o.ChooseFolder = [](const QString&) { return QString("/"); };
    QTest::mouseClick(o.btnConvertFolderBrowse, Qt::LeftButton);
    QCOMPARE(o.edtConverterPath->text(), QString("/"));
    QTest::mouseClick(o.btnCancel, Qt::LeftButton);
    QVERIFY(!o.isVisible());
    // Cancel asks for the look to be reverted and leaves the other mark at 0, so the next tick
    // reloads the store without telling the listeners that settings were applied.
    QCOMPARE(o.Marks.SkinTag, TOptionsMarks::kRevert);
    QCOMPARE(o.Marks.Tag, 0);
    QCOMPARE(ReadSetting("MainSkinIndex"), QString("1"));
    QCOMPARE(ReadSetting("DownloadsFolder"), QString("/stored/"));
    QCOMPARE(ReadSetting("StatusAs"), QString());
    // The revert reads the store again and fills the skin, the check box and both folders from it,
    // not the skin alone.
    w.TimerTimer();
    QCOMPARE(CurrentSkin(), 1);
    QCOMPARE(o.cbSkin->currentIndex(), 1);
    QVERIFY(o.cbAutoAddUrl->isChecked());
    QCOMPARE(o.edtSavePath->text(), QString("/stored/"));
    QCOMPARE(w.Options().SavePath, QString("/stored/"));
    QCOMPARE(o.edtConverterPath->text(), DefaultConverterFolder());
    QCOMPARE(o.Marks.SkinTag, 0);
    QVERIFY(!o.Marks.Accepted);
  }

  void badStoredSkinAtRevertIsReportedOnce() {
    Fixture f;
    TMainFrm w(f.boxes);
    w.Timer->stop();
    w.Activated();
    TOptionsFrm& o = *w.OptionsFrm;
    o.show();
    // Spoilt after the activation and with the dialog open, so the bad value is first met by the
    // revert that Cancel asks for.
    WriteSetting("MainSkinIndex", "wood");
    QTest::mouseClick(o.btnCancel, Qt::LeftButton);
    // One tick would do for the revert. The further two show that the mark is cleared even though
    // the revert failed. If it stayed, each tick would report the same value again.
    for (int tick = 0; tick < 3; ++tick) w.Tick();
    QCOMPARE(o.Marks.SkinTag, 0);
    QCOMPARE(f.boxes.shown.size(), size_t(1));
    QVERIFY(f.boxes.shown[0].text.contains("wood"));
  }

  void keysInTheFolderFieldBrowseOrLeave() {
    Fixture f;
    TMainFrm w(f.boxes);
    w.Timer->stop();
    w.Activated();
    TOptionsFrm& o = *w.OptionsFrm;
    // Counts how often the picker was opened, so that a key which must not browse can be told from
    // one that does.
    int asked = 0;
    o.ChooseFolder = [&](const QString&) {
      ++asked;
      return QString();  // the person cancels the picker
    };
    o.PageControl->setCurrentIndex(1);
    o.show();
    QTest::keyRelease(o.edtSavePath, Qt::Key_Return);  // the Enter that closed the picker comes back here
    QCOMPARE(asked, 0);
    // A full click is a press and a release in the same field. The release alone did nothing
    // above, so browsing needs both.
    QTest::keyClick(o.edtSavePath, Qt::Key_Return);
    QCOMPARE(asked, 1);
    QVERIFY(o.isVisible());  // Enter browses, it does not confirm the dialog
    // An empty answer from the picker means cancelled, and the field keeps its text.
    QCOMPARE(o.edtSavePath->text(), DefaultDownloadsFolder());
    o.cbSize->setCurrentIndex(1);
    QTest::keyRelease(o.cbSize, Qt::Key_Escape);  // its press closed the list's popup, not the dialog
    QVERIFY(o.isVisible());
    QTest::keyPress(o.edtSavePath, Qt::Key_Escape);
    QVERIFY(o.isVisible());  // keys act when released
    QTest::keyRelease(o.edtSavePath, Qt::Key_Escape);
    QVERIFY(!o.isVisible());
    // Leaving by Escape counts as Cancel: it asks for the revert and stores nothing, not even the
    // size changed above.
    QCOMPARE(o.Marks.SkinTag, TOptionsMarks::kRevert);
    QCOMPARE(ReadSetting("SizeAs"), QString());
    // The other fields, the lists and the check boxes leave the same way.
    for (QWidget* field : {static_cast<QWidget*>(o.edtConverterPath), static_cast<QWidget*>(o.cbStatus),
                           static_cast<QWidget*>(o.cbGetFrom), static_cast<QWidget*>(o.cbAutoAddUrl),
                           static_cast<QWidget*>(o.cbAutoStartup)}) {
      // The Escape before has hidden the dialog, so it is shown again for each field.
      o.show();
      QTest::keyClick(field, Qt::Key_Escape);
      QVERIFY2(!o.isVisible(), field->metaObject()->className());
    }
  }

  void optionsCommandsOpenTheirPage() {
    Fixture f;
    TMainFrm w(f.boxes);
    w.Timer->stop();
    const struct {
      QAction* action;
      int page;
    } cases[] = {{w.mnuConverterOptions, 2}, {w.mnuGeneral, 0}, {w.mnuDownloaderOptions, 1}};
    for (const auto& c : cases) {
      // Stays at -1 if the dialog never opened, which matches no page.
      int shownPage = -1;
      // Triggering the command does not return until the dialog is closed. The timer fires inside
      // that wait, notes the page and clicks Cancel, without which the test would hang.
      QTimer::singleShot(0, w.OptionsFrm, [&] {
        shownPage = w.OptionsFrm->PageControl->currentIndex();
        QTest::mouseClick(w.OptionsFrm->btnCancel, Qt::LeftButton);
      });
      c.action->trigger();
      QCOMPARE(shownPage, c.page);
    }
  }

  void viewItemsSwitchPagesAndOnlyTheyMoveTheCheckMarks() {
    Fixture f;
    TMainFrm w(f.boxes);
    // Puts the three check marks into one string in the order of the pages, so "010" means that
    // the converter item alone is marked.
    const auto marks = [&] {
      return QString("%1%2%3")
          .arg(int(w.mnuFlashVideoDownloader->isChecked()))
          .arg(int(w.mnuFlashVideoConverter->isChecked()))
          .arg(int(w.mnuFlashVideoPlayer->isChecked()));
    };
    QCOMPARE(marks(), QString("100"));
    const struct {
      QAction* action;
      int page;
      const char* marks;
    } views[] = {{w.mnuFlashVideoPlayer, 2, "001"},
                 {w.mnuFlashVideoConverter, 1, "010"},
                 {w.mnuFlashVideoDownloader, 0, "100"},
                 {w.mnuFlashVideoDownloader, 0, "100"}};
    // The last case triggers the item that is already marked. It must keep its mark, where a plain
    // checkable item would lose it.
    for (const auto& v : views) {
      v.action->trigger();
      QCOMPARE(w.PageControl->currentIndex(), v.page);
      QCOMPARE(marks(), QString(v.marks));
    }
    w.PageControl->setCurrentIndex(1);  // a tab clicked
    QCOMPARE(marks(), QString("100"));
    // The tray's item changes the page like the View item does, but leaves the marks on the
    // downloader.
    w.Player1->trigger();  // the tray's page item
    QCOMPARE(w.PageControl->currentIndex(), 2);
    QCOMPARE(marks(), QString("100"));
  }

  // What a page gets of the window: its tab, the File menu's commands, the list's current item, the pages.
  void pagesMeetTheWindowThroughItsInterface() {
    Fixture f;
    TMainFrm w(f.boxes);
    IMainWindow& window = w;
    const struct {
      TPage page;
      QWidget* tab;
    } tabs[] = {{TPage::Downloader, w.tsDownloader}, {TPage::Converter, w.tsConverter}, {TPage::Player, w.tsPlayer}};
    for (const auto& t : tabs) {
      // Made without an owner. SetPage puts it under the tab, which then deletes it with the
      // window.
      auto* content = new QLabel("page");
      w.SetPage(t.page, content);
      QCOMPARE(content->parentWidget(), t.tab);
      window.ShowPage(t.page);
      QCOMPARE(w.PageControl->currentWidget(), t.tab);
    }
    QCOMPARE(w.mnuFlashVideoDownloader->isChecked(), true);  // only the View items move the check marks

    const struct {
      QAction* item;
      TCommand command;
    } commands[] = {{w.mnuAddVideo, TCommand::AddVideo}, {w.mnuLoadList, TCommand::LoadList},
                    {w.mnuDelete, TCommand::Delete},     {w.mnuDownload, TCommand::Download},
                    {w.mnuConvert, TCommand::Convert},   {w.mnuPlay, TCommand::Play}};
    QStringList heard;
    // Each listener holds a reference to its entry of the table above. That is good until the slot
    // ends, which matters because the items are triggered again further down.
    for (const auto& c : commands)
      window.Notices().Command(c.command).Listen(&w, [&heard, &c] { heard << c.item->text(); });
    for (const auto& c : commands) c.item->trigger();
    // Run reaches the same listener as the menu item, so "&Play Video" is heard a second time.
    window.Run(TCommand::Play);  // a page's button that does what the menu item does
    QCOMPARE(heard, QStringList({"&Add Video...", "Load list...", "&Delete", "Down&load Video", "&Convert Video",
                                 "&Play Video", "&Play Video"}));

    // A listener whose page is gone hears nothing; the others still do.
    auto* gone = new QObject;
    // Lives outside the listener, so the count can still be read after the listener's owner is
    // deleted.
    int goneHeard = 0;
    window.Notices().Command(TCommand::Convert).Listen(gone, [&] { ++goneHeard; });
    delete gone;
    w.mnuConvert->trigger();
    QCOMPARE(goneHeard, 0);
    // Seven entries from before and one more from Convert: the remaining listener is still called
    // although another one on the same command is gone.
    QCOMPARE(heard.size(), 8);

    // A failing command is reported in the error box.
    window.Notices().Command(TCommand::Delete).Listen(&w, [] { throw std::runtime_error("list on fire"); });
    w.mnuDelete->trigger();
    QCOMPARE(f.boxes.shown.size(), size_t(1));
    QCOMPARE(f.boxes.shown[0].text, UnexpectedErrorText("list on fire"));

    // With no list attached the window answers null, and it does so too when a list has no
    // selected row. Pages have to expect null in both cases.
    QVERIFY(!window.CurrentItem());  // no download list
    ListAnswers list;
    w.UseDownloads(&list);
    QVERIFY(!window.CurrentItem());
    list.selected = std::make_shared<TDownloadItem>();
    // The pointers are compared, so the window must hand on the list's own item and not a copy.
    QVERIFY(window.CurrentItem() == list.selected);
  }

  void closeHidesToTheTrayOrMinimisesWithoutOne() {
    for (bool tray : {true, false}) {
      Fixture f;
      TMainFrm w(f.boxes);
      // Set by hand, as the offscreen platform cannot be relied on to have a tray. Both ways of
      // closing can then be tried on any machine.
      w.TrayAvailable = tray;
      w.show();
      QVERIFY(QTest::qWaitForWindowExposed(&w));
      // A false answer means that the window refused to close. It hides or minimises itself
      // instead, and the program goes on.
      QVERIFY(!w.close());
      // Qt still calls a minimised window visible. With a tray the window is hidden and not
      // minimised, without one it is visible and minimised.
      QCOMPARE(w.isVisible(), !tray);
      QCOMPARE(w.isMinimized(), !tray);
      QVERIFY(f.boxes.shown.empty());
      w.mnuShowHide->trigger();  // back from the tray (or from the task bar)
      QVERIFY(w.isVisible());
      QVERIFY(!w.isMinimized());
      // The same item puts the window away again, by the same rule as the close button.
      w.mnuShowHide->trigger();
      QCOMPARE(w.isVisible(), !tray);
      w.Downloader1->trigger();  // a page item shows a hidden window
      QVERIFY(w.isVisible() && !w.isMinimized());
      w.showMinimized();
      // Minimising with a tray turns into hiding. That may happen after the state change has been
      // handled, hence the waiting comparison.
      QTRY_COMPARE(w.isVisible(), !tray);
      QCOMPARE(w.isMinimized(), !tray);
    }
  }

  void exitAsksOnlyWhileADownloadRuns() {
    const struct {
      bool downloading;
      Answer answer;
      bool ends;
      bool asked;
    } cases[] = {
        {false, Answer::Yes, true, false}, {true, Answer::Cancel, false, true}, {true, Answer::Yes, true, true}};
    for (const auto& c : cases) {
      Fixture f;
      TMainFrm w(f.boxes);
      w.TrayAvailable = true;
      ListAnswers list;
      list.downloading = c.downloading;
      w.UseDownloads(&list);
      // The answer is queued in every case. When nothing is downloading it goes unused, and the
      // count of boxes shows that no question was asked.
      f.boxes.answers.push_back(c.answer);
      w.show();
      w.mnuExit->trigger();
      // The window is gone exactly when the exit went through: without a question in the first
      // case, and after a Yes in the last.
      QCOMPARE(w.isVisible(), !c.ends);
      QCOMPARE(f.boxes.shown.size(), size_t(c.asked ? 1 : 0));
      if (c.asked) {
        QCOMPARE(f.boxes.shown[0].kind, Kind::Warning);
        QCOMPARE(f.boxes.shown[0].buttons, Buttons::YesCancel);
        QCOMPARE(f.boxes.shown[0].text, QString("Here's any file in progress! Are you sure to exit?"));
      }
      // The request must be down again whichever way the exit ended. If it stayed up after a
      // refusal, the next click on the close button would count as an exit.
      QVERIFY(!w.ExitRequested);
      if (!c.ends) {
        // A refused exit is forgotten: the title-bar close only hides again.
        QVERIFY(!w.close());
        // Hidden and with no second question, although a download is still running: closing to the
        // tray interrupts nothing, so it need not ask.
        QVERIFY(!w.isVisible());
        QCOMPARE(f.boxes.shown.size(), size_t(1));
      }
    }
  }

  void trayExitTakesTheSamePath() {
    Fixture f;
    TMainFrm w(f.boxes);
    ListAnswers list;
    list.downloading = true;
    w.UseDownloads(&list);
    f.boxes.answers.push_back(Answer::Cancel);
    w.show();
    // The same answer must have the same effect as from the File menu: one question, and after
    // Cancel the window stays.
    w.ZelvoExit1->trigger();
    QCOMPARE(f.boxes.shown.size(), size_t(1));
    QVERIFY(w.isVisible());
  }

  void destroyCleansTheWorkspaceAfterThePages() {
    Fixture f;
    // Held by a pointer, so that the window can be destroyed in the middle of the slot and the
    // folder looked at afterwards.
    auto w = std::make_unique<TMainFrm>(f.boxes);
    const QString dir = w->WorkspaceDir();
    QDir().mkpath(dir + "1");
    // Files as a session may leave them, both in the workspace and in a numbered folder within it.
    // If one of them were not removed, the folder could not go either.
    for (const char* name : {"player.swf", "content.flv", "1/player.swf", "1/content.flv", "~tmp.bat"})
      WriteFileBytes((dir + name).toStdString(), "x");
    bool stagedAtPageCleanup = false;
    // Looks at the staged link while the window is being destroyed. The link must still be there
    // when the pages are told, as a page may have to finish its own work in the workspace first.
    w->Notices().AboutToQuit.Listen(w.get(), [&] { stagedAtPageCleanup = QFileInfo(dir + "cnvrt.exe").isSymLink(); });
    w.reset();
    QVERIFY(stagedAtPageCleanup);
    // The folder itself is removed, not just the files in it.
    QVERIFY(!QFileInfo::exists(dir));
  }

  void destroyLeavesTheFolderWithAConversionMarker() {
    Fixture f;
    auto w = std::make_unique<TMainFrm>(f.boxes);
    const QString dir = w->WorkspaceDir();
    // One file of this name is enough to keep the folder and the marker, while the staged
    // converter link is taken away all the same.
    WriteFileBytes((dir + "~tmp.cnv").toStdString(), "x");
    w.reset();
    QVERIFY(QFileInfo::exists(dir + "~tmp.cnv"));
    QVERIFY(!QFileInfo::exists(dir + "cnvrt.exe"));
  }

  void helpAndLinksOpenTheirAddresses() {
    Fixture f;
    TMainFrm w(f.boxes);
    QStringList opened;
    // Replaces the opening of addresses by a list, so no browser is started and the order of the
    // calls can be checked.
    w.OpenUrl = [&](const QString& address) { opened << address; };
    w.mnuZelvoHelp->trigger();
    w.mnuZelvoOnline->trigger();
    w.mnuGotoTarvaneSolutionscom->trigger();
    QCOMPARE(opened.size(), 3);
    // The help is a local page beside the program, given as a file address. The other two are web
    // pages and must differ from each other.
    QCOMPARE(opened[0], QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + "/ZelvoHelp.html").toString());
    QVERIFY(opened[1].startsWith("https://") && opened[2].startsWith("https://") && opened[1] != opened[2]);
    // The help button and the help label in the dialogs must lead to the very address the menu
    // gives. They are set off through the dialogs here, to show that these pass the request on to
    // the window.
    QTest::mouseClick(w.OptionsFrm->btnHelp, Qt::LeftButton);
    QTest::mouseClick(w.AboutFrm->lblZelvoHelp, Qt::LeftButton);
    QCOMPARE(opened.size(), 5);
    QCOMPARE(opened[3], opened[0]);
    QCOMPARE(opened[4], opened[0]);
    QTest::mouseClick(w.AboutFrm->lblTarvaneSolutions, Qt::LeftButton);
    QCOMPARE(opened.last(), opened[2]);
    QTest::mouseClick(w.btnMakerHomePage, Qt::LeftButton);
    QCOMPARE(opened.size(), 7);
    QCOMPARE(opened.last(), opened[2]);
  }

  void aboutBoxClosesOnEscape() {
    Fixture f;
    TMainFrm w(f.boxes);
    QCOMPARE(w.AboutFrm->windowTitle(), QString("About Zelvo"));
    // The size is compared exactly, because the picture checked below has a fixed place in it.
    QCOMPARE(w.AboutFrm->size(), QSize(360, 362));
    w.AboutFrm->show();
    // The picture, drawn at the first showing, fills its place.
    QCOMPARE(w.AboutFrm->imgAbout->pixmap().size(), QSize(350, 302));
    QTest::keyPress(w.AboutFrm, Qt::Key_Escape);
    QVERIFY(w.AboutFrm->isVisible());  // the release closes it
    QTest::keyRelease(w.AboutFrm, Qt::Key_Escape);
    QVERIFY(!w.AboutFrm->isVisible());
  }

  void helpOpensInOurOwnWindowWhenNoBrowserCanBeStarted() {
    Fixture f;
    TMainFrm w(f.boxes);
    const QByteArray path = qgetenv("PATH");
    // A folder of its own for programs, so the test decides whether there is an xdg-open and what
    // it does.
    const QString bin = QString::fromStdString(f.tmp.Path()) + "/bin";
    QDir().mkpath(bin);
    auto opener = [&](const QByteArray& script) {
      // The file is made anew each time, because the one before was left without permission to
      // write. The script must be executable or it could not be started.
      QFile::remove(bin + "/xdg-open");
      WriteFileBytes((bin + "/xdg-open").toStdString(), script.toStdString());
      QFile::setPermissions(bin + "/xdg-open", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    };
    struct Case {
      const char* what;
      QByteArray script;  // empty: no xdg-open on PATH at all
      bool ownWindow;
    };
    const QString said = QString::fromStdString(f.tmp.Path()) + "/opened";
    const Case cases[] = {
        {"no xdg-open", {}, true},
        {"xdg-open fails", "#!/bin/sh\nexit 3\n", true},
        {"xdg-open opens it", "#!/bin/sh\nprintf '%s' \"$1\" > '" + said.toUtf8() + "'\n", false},
    };
    // The order of the cases matters: the first two make the help window, and the last one uses it
    // without asking whether it exists.
    for (const Case& c : cases) {
      QFile::remove(bin + "/xdg-open");
      if (!c.script.isEmpty()) opener(c.script);
      // Without a script, PATH holds nothing but the empty folder, so an xdg-open of the system is
      // not found. With one, the test's folder comes first and its script wins over the system's.
      qputenv("PATH", bin.toUtf8() + (c.script.isEmpty() ? "" : ":/bin:/usr/bin"));
      // Hidden so that a window seen below was opened by this case and not left by the one before.
      if (w.HelpWindow) w.HelpWindow->hide();
      w.mnuZelvoHelp->trigger();
      if (c.ownWindow) {
        // The opener runs as a program of its own, and its failure may be known some time after
        // the command has returned. The wait allows up to ten seconds for that.
        QTRY_VERIFY2_WITH_TIMEOUT(w.HelpWindow && w.HelpWindow->isVisible(), c.what, 10000);
        QCOMPARE(w.HelpWindow->source().fileName(), QString("ZelvoHelp.html"));
        QVERIFY2(w.HelpWindow->toPlainText().contains("Zelvo"), c.what);
      } else {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(said), 10000);
        // The file exists as soon as the shell opens it, which can be before the address is
        // written. The pause also gives a help window opened by mistake time to appear.
        QTest::qWait(200);
        QCOMPARE(QString::fromStdString(ReadFileBytes(said.toStdString())),
                 QUrl::fromLocalFile(HelpFilePath()).toString());
        QVERIFY2(!w.HelpWindow->isVisible(), c.what);
      }
    }
    qputenv("PATH", path);
  }

  // Help comes in the system's language: German where LC_ALL, else LC_MESSAGES, else LANG names German, and
  // English otherwise. A program takes its language once, at its start, so each case is a start of its own.
  void helpComesInTheSystemsLanguage() {
    Fixture f;
    TempDir noBrowser;  // on PATH alone: no xdg-open, so the help opens in the program's own window
    struct Case {
      QStringList env;
      QString page;
      QString title;
    };
    const Case cases[] = {
        {{"LANG=de_DE.UTF-8"}, "ZelvoHelp.de.html", "Zelvo-Hilfe"},
        {{"LANG=C"}, "ZelvoHelp.html", "Zelvo Help"},
        {{"LANG=fr_FR.UTF-8"}, "ZelvoHelp.html", "Zelvo Help"},
        {{"LANG=C", "LC_MESSAGES=de_CH.UTF-8"}, "ZelvoHelp.de.html", "Zelvo-Hilfe"},
        {{"LANG=en_GB.UTF-8", "LC_ALL=de_AT.UTF-8"}, "ZelvoHelp.de.html", "Zelvo-Hilfe"},
        {{"LANG=de_DE.UTF-8", "LC_ALL=C"}, "ZelvoHelp.html", "Zelvo Help"},
    };
    // Read with the rule above: for "LANG=en_GB.UTF-8 LC_ALL=de_AT.UTF-8" the second setting wins
    // and the page is German, while "LANG=de_DE.UTF-8 LC_ALL=C" gives the English one.
    for (const Case& c : cases) {
      const QString what = c.env.join(' ');
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      // The variables are taken out first, among them the LC_ALL that main sets for this program,
      // which would otherwise decide every case.
      for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) env.remove(name);
      // Splits at the first equals sign: "LANG=de_CH.UTF-8" gives the name LANG and the value
      // de_CH.UTF-8.
      for (const QString& setting : c.env) env.insert(setting.section('=', 0, 0), setting.section('=', 1));
      env.insert("PATH", QString::fromStdString(noBrowser.Path()));
      QProcess probe;
      probe.setProcessEnvironment(env);
      // The probe is expected in the same folder as this program. It inherits the offscreen
      // platform from the environment, so it needs no screen.
      probe.start(QCoreApplication::applicationDirPath() + "/shell_help_probe", {});
      QVERIFY2(probe.waitForFinished(120000), qPrintable(what));
      QVERIFY2(probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0,
               qPrintable(what + ": " + QString::fromUtf8(probe.readAllStandardError())));
      const QStringList shown = QString::fromUtf8(probe.readAllStandardOutput()).split('\n');
      // Asking for a line by value gives an empty string when the output is too short, so a probe
      // that printed nothing fails the check rather than reading past the list.
      QVERIFY2(shown.value(0) == c.page, qPrintable(what + ": " + shown.value(0)));
      QVERIFY2(shown.value(1) == c.title, qPrintable(what + ": " + shown.value(1)));
    }
  }

  void theTrayNoticeIsGivenOnceEver() {
    Fixture f;
    // The first call gives the notice and also marks it as given, so asking is not free of effect.
    // It works without a window, and the fixture's cleared store is what makes this the first
    // time.
    QVERIFY(TMainFrm::TakeTrayNotice());
    QVERIFY(!TMainFrm::TakeTrayNotice());
    TMainFrm w(f.boxes);
    QVERIFY(!TMainFrm::TakeTrayNotice());  // stored: a new window, or a new run, does not give it again
  }

  void messagesShowOneLineBreakPerLine() {
    const std::pair<QString, QString> cases[] = {
        {"This video is in download list yet: \n\rName: a\n\rURL: b",
         "This video is in download list yet:\nName: a\nURL: b"},
        {"now! Notice: resume downloading. \n\r Are you sure?", "now! Notice: resume downloading.\nAre you sure?"},
        {"a\r\nb\rc\nd", "a\nb\nc\nd"},
        {"one line", "one line"},
    };
    // A line feed followed by a carriage return counts as one break, as does the usual order, and
    // either character alone is one too. Blanks around a break go: " \n\r Are" becomes a break
    // directly before "Are".
    for (const auto& [text, shown] : cases) QCOMPARE(OneBreakPerLine(text), shown);
    // And the box itself shows it so.
    QtMessageBoxes boxes(nullptr);
    QString seen;
    // Show waits until the box is closed, so the box has to be read and accepted from a timer that
    // fires during that wait.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // Returns from the timer's function alone. In that case seen stays empty and the comparison
      // at the end fails as well.
      QVERIFY(box);
      seen = box->text();
      box->accept();
    });
    boxes.Show(IMessageBoxes::Kind::Information, "first \n\r second", IMessageBoxes::Buttons::Ok);
    QCOMPARE(seen, QString("first\nsecond"));
  }

  void optionsTextsSayWhatTheyDoOnThisSystem() {
    Fixture f;
    TMainFrm w(f.boxes);
    QCOMPARE(w.OptionsFrm->cbAutoStartup->text(), QString("Start Zelvo when I log in"));
    // Compared to the letter, including the two blanks in the middle and the one at the end.
    QCOMPARE(w.OptionsFrm->lblAutoAddUrl->text(), QString("Check for video link in the clipboard and  add it "));
  }

  void everyOptionsFieldShowsWhole() {
    // Fields added beside the first ones must not squeeze any control below the height it needs.
    Fixture f;
    TMainFrm w(f.boxes);
    TOptionsFrm& dialog = *w.OptionsFrm;
    QCOMPARE(dialog.width(), 375);
    // The width is fixed, while the height may grow to make room for further fields.
    QVERIFY(dialog.height() >= 431);
    dialog.show();
    for (int page = 0; page < dialog.PageControl->count(); ++page) {
      dialog.PageControl->setCurrentIndex(page);
      QCoreApplication::processEvents();
      for (QWidget* field : dialog.PageControl->currentWidget()->findChildren<QWidget*>()) {
        // Only fields that a person types in or chooses from are measured. Labels, frames and
        // containers are passed over.
        if (!qobject_cast<QSpinBox*>(field) && !qobject_cast<QComboBox*>(field) && !qobject_cast<QLineEdit*>(field))
          continue;
        if (!field->isVisible() || qobject_cast<QSpinBox*>(field->parentWidget())) continue;  // a spin box's own editor
        // The smallest height each control asks for depends on its style and font, so it is asked
        // of the control itself. The message names the field and the page, as in "seRetries on
        // page 1: 18 < 24".
        QVERIFY2(field->height() >= field->minimumSizeHint().height(),
                 qPrintable(QString("%1 on page %2: %3 < %4")
                                .arg(field->objectName(), QString::number(page), QString::number(field->height()),
                                     QString::number(field->minimumSizeHint().height()))));
      }
    }
    dialog.hide();
  }
};

int main(int argc, char** argv) {
  // Declared before the application, so the folder is still there while the application shuts
  // down.
  TempDir home;
  setenv("HOME", home.Path().c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home.Path() + "/.config").c_str(), 1);
  // Set for the run as a whole. Each fixture blanks it for the length of its test, so that the
  // workspace goes into the cache.
  setenv("XDG_RUNTIME_DIR", home.Path().c_str(), 1);
  // The platform and the language are taken from the environment when the application is created,
  // so these variables must be set before that.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The window's texts and its help page are checked in English, whatever language the caller's login has.
  setenv("LC_ALL", "C.UTF-8", 1);
  TZelvoApplication app(argc, argv);
  // Many tests hide or destroy the last visible window. Qt would by default take this as the sign
  // to quit, which could end an event loop that a later test waits in.
  app.setQuitOnLastWindowClosed(false);
  MainWindowTest test;
  // The result is the number of failed tests, so the program ends with 0 when all have passed.
  return QTest::qExec(&test, argc, argv);
}

#include "main_window_test.moc"
