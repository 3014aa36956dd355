// The Converter page's widgets under the offscreen platform: controls, dialogs answered by a scripted person,
// a real conversion watched by the main window's timer, Stop, and the page inside the main window.
#include "converter/converter_page.h"

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>

#include "app/program_window.h"
#include "common/recording_boxes.h"
#include "converter/command_line.h"
#include "converter_fixture.h"
#include "downloads/download_list.h"
#include "downloads/downloader_page.h"
#include "engine/download_item.h"
#include "shell/main_window.h"
#include "shell/settings_store.h"

// Drives the Converter page by clicks, typing and drop events, then checks its widgets, the
// recorded message boxes and the files on disk. One FLV made before the first test is the input of
// the real conversions. Tests of the page alone build a workspace, recording boxes and the page
// afresh, and call the watch themselves when a run has to advance. The last two tests build the
// whole main window instead, where the window's own timer does the watching. Widgets need the
// application object and environment that main sets up first.
class ConverterPageTest : public QObject {
  Q_OBJECT

 private:
  TempDir inputs_;
  QString flv_;

  // Comparing the whole list checks the number, order and wording of the boxes at once, so an
  // extra box fails a test too.
  static QStringList Texts(const RecordingMessageBoxes& boxes) {
    QStringList texts;
    for (const auto& b : boxes.shown) texts << b.text;
    return texts;
  }

  // The button group's ids are the target numbers. An id without a button gives null, which
  // callers dereference unchecked, so pass only existing targets.
  static QRadioButton* Radio(TConverterPage& page, int target) {
    return qobject_cast<QRadioButton*>(page.rgVideoTypeButtons->button(target));
  }

  // Convert is expected to be enabled in both states because the same button serves as Stop during
  // a run. A failed check returns from this helper only: the test is marked failed, but its
  // remaining lines still run.
  static void VerifyInputsEnabled(TConverterPage& page, bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{page.edtFlashVideoPath, page.edtConvertPath, page.btnLoadFLV,
                                                      page.btnSaveTo, page.rgVideoType, page.cbSameQuality})
      QCOMPARE(w->isEnabled(), enabled);
    QVERIFY(page.btnConvert->isEnabled());
  }

 private slots:
  // Qt Test calls this once before the other slots. The clip is shared, so tests may read it but
  // must not change it.
  void initTestCase() {
    flv_ = Q(inputs_.File("clip.flv"));
    MakeSmallFlv(flv_);
  }

  void ControlsAndCaptions() {
    TestWorkspace ws;
    RecordingMessageBoxes boxes;
    TConverterPage page(ws.Path(), boxes);
    QCOMPARE(page.lblFlashVideo->text(), QString("Flash video file path /locate FLV video file/"));
    QCOMPARE(page.lblConvertPath->text(), QString("Convert video path"));
    QCOMPARE(page.btnLoadFLV->text(), QString("Load FLV ..."));
    QCOMPARE(page.btnSaveTo->text(), QString("Save To ..."));
    QCOMPARE(page.gbConvertSettings->title(), QString(" Conversion Settings "));
    QCOMPARE(page.rgVideoType->title(), QString(" Convert To "));
    QCOMPARE(page.cbSameQuality->text(),
             QString("Use the same quality as in the original flash file /Notice: this will increase file size/"));
    QCOMPARE(page.btnConvert->text(), QString("Convert"));
    QVERIFY(page.edtFlashVideoPath->isReadOnly());
    QVERIFY(!page.edtConvertPath->isReadOnly());
    const QStringList items{"AVI video", "MPEG video", "WMV video",  "MOV video",        "MP4 video",
                            "3GP video", "PSP video",  "WEBM video", "MP3 (audio only)", "Audio track as it is"};
    // The count comes first, so a missing or additional button is caught before the loop looks
    // buttons up by id.
    QCOMPARE(page.rgVideoTypeButtons->buttons().size(), items.size());
    // The id is the index into items: id 8, for example, must be "MP3 (audio only)".
    for (int t = 0; t < items.size(); ++t) QCOMPARE(Radio(page, t)->text(), items[t]);
    QVERIFY(Radio(page, 0)->isChecked());
    QVERIFY(!page.cbSameQuality->isChecked());
    QVERIFY(!page.ConvertProgressBar->isTextVisible());
    VerifyInputsEnabled(page, true);
  }

  void PathsFollowLoadTargetAndSaveTo() {
    TestWorkspace ws;
    RecordingMessageBoxes boxes;
    ScriptedFilePicker picker;
    TConverterPage page(ws.Path(), boxes);
    page.SetFilePicker(&picker);
    // The folder ends in a slash, and the proposal is folder, input base name and target
    // extension: holiday.flv becomes holiday.avi here. Nothing is converted in this test, so the
    // paths need not exist.
    page.ConverterFolder = [] { return QString("/home/u/Converted Video/"); };

    picker.picks = {{"/videos/holiday.flv"}};
    page.btnLoadFLV->click();
    QCOMPARE(picker.opened.size(), size_t(1));
    QCOMPARE(picker.opened[0].Filters, FlvOpenFilter());
    QCOMPARE(page.edtFlashVideoPath->text(), QString("/videos/holiday.flv"));
    QCOMPARE(page.edtConvertPath->text(), QString("/home/u/Converted Video/holiday.avi"));

    // Changing the target swaps the extension and leaves folder and name as they were.
    Radio(page, kTargetMOV)->click();
    QCOMPARE(page.edtConvertPath->text(), QString("/home/u/Converted Video/holiday.mov"));

    // What a person types is the output path from then on.
    page.edtConvertPath->clear();
    // Simulated keys make the line edit emit textEdited, as a person's typing does; setText would
    // emit only textChanged.
    QTest::keyClicks(page.edtConvertPath, "/typed/name.avi");
    Radio(page, kTargetWMV)->click();
    QCOMPARE(page.edtConvertPath->text(), QString("/typed/name.wmv"));

    // The picked name has no extension. The chosen filter decides both the target and the ending,
    // so /chosen/film becomes /chosen/film.mp4 and the MP4 button gets checked.
    picker.picks = {{"/chosen/film", "MP4 files (*.mp4)"}};
    page.btnSaveTo->click();
    QCOMPARE(picker.saved.front().Filters, ConvertSaveFilters().join(";;"));
    QVERIFY(Radio(page, kTargetMP4)->isChecked());
    QCOMPARE(page.edtConvertPath->text(), QString("/chosen/film.mp4"));

    page.btnSaveTo->click();  // cancelled
    QCOMPARE(page.edtConvertPath->text(), QString("/chosen/film.mp4"));
    QVERIFY(boxes.shown.empty());
  }

  // A video file dropped from a file manager is the input, as a picked one; anything else is refused, and so is
  // a drop while a conversion runs.
  void ADroppedVideoFileIsTheInput() {
    TestWorkspace ws;
    RecordingMessageBoxes boxes;
    TConverterPage page(ws.Path(), boxes);
    page.ConverterFolder = [] { return QString("/home/u/Converted Video/"); };
    // Plays a drag in Qt's order: the enter event first, and the drop only if the enter was
    // accepted. The result is true only when both were accepted.
    const auto drop = [&page](const QByteArray& uriList) {
      QMimeData mime;
      mime.setData("text/uri-list", uriList);
      QDragEnterEvent enter(QPoint(3, 3), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&page, &enter);
      if (!enter.isAccepted()) return false;
      QDropEvent event(QPointF(3, 3), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&page, &event);
      return event.isAccepted();
    };
    // Refused although the name ends in .flv, because it is not a local file; the next one is
    // local but not a video.
    QVERIFY(!drop("http://example.com/clip.flv\r\n"));
    QVERIFY(!drop("file:///videos/notes.txt\r\n"));
    QCOMPARE(page.edtFlashVideoPath->text(), QString());
    // Of two dropped files the first is taken, its %20 decoded to a space. An .mp4 is as welcome
    // as an .flv.
    QVERIFY(drop("file:///videos/My%20Holiday.mp4\r\nfile:///videos/other.flv\r\n"));
    QCOMPARE(page.edtFlashVideoPath->text(), QString("/videos/My Holiday.mp4"));
    QCOMPARE(page.edtConvertPath->text(), QString("/home/u/Converted Video/My Holiday.avi"));
    // Puts the page in its running state without starting a conversion; a file of an accepted kind
    // must now be refused.
    page.DisableConverterControls();
    QVERIFY(!drop("file:///videos/other.flv\r\n"));
    QCOMPARE(page.edtFlashVideoPath->text(), QString("/videos/My Holiday.mp4"));
    QVERIFY(boxes.shown.empty());
  }

  void ConvertRunsToCompletionOnTheWatch() {
    TestWorkspace ws;
    TempDir out;
    RecordingMessageBoxes boxes;
    ScriptedFilePicker picker;
    TConverterPage page(ws.Path(), boxes);
    page.SetFilePicker(&picker);
    // The callback holds a reference to out, which is declared before page and so outlives it.
    page.ConverterFolder = [&] { return Q(out.Path()) + "/"; };
    picker.picks = {{flv_}};
    page.btnLoadFLV->click();
    Radio(page, kTargetMPEG)->click();
    page.cbSameQuality->click();

    page.btnConvert->click();
    QCOMPARE(page.btnConvert->text(), QString("Stop"));
    VerifyInputsEnabled(page, false);
    QVERIFY(page.ConvertProgressBar->isTextVisible());
    // Built with the same functions the program offers, so this checks which values the page hands
    // over: input, output, target, same quality and progress file. The output is clip.mpg because
    // MPEG was chosen after loading.
    const QString expectedScript = ConversionScript(
        ConverterCommandLine(flv_, Q(out.File("clip.mpg")), kTargetMPEG, true, page.Core().ProgressPath()));
    QCOMPARE(Q(ReadFileBytes((ws.Path() + "~tmp.bat").toStdString())), expectedScript);

    // No event loop runs here, so the test makes the watch calls itself. Any box ends the wait, an
    // error included; the next line tells which it was.
    QVERIFY(PollUntil([&] { page.ConversionWatch(); }, [&] { return !boxes.shown.empty(); }));
    QCOMPARE(Texts(boxes), QStringList{"Converting was completed!\n" + Q(out.File("clip.mpg"))});
    QCOMPARE(page.btnConvert->text(), QString("Convert"));
    VerifyInputsEnabled(page, true);
    QCOMPARE(page.ConvertProgressBar->value(), page.ConvertProgressBar->maximum());
    // The message alone would not prove a usable file, so ffprobe has to read a duration from it.
    QVERIFY(ProbeDuration(Q(out.File("clip.mpg"))).has_value());
  }

  void ConvertWithoutInputShowsTheError() {
    TestWorkspace ws;
    RecordingMessageBoxes boxes;
    TConverterPage page(ws.Path(), boxes);
    page.btnConvert->click();
    QCOMPARE(Texts(boxes), QStringList{"Cannot find the FLV file!"});
    QCOMPARE(boxes.shown[0].kind, IMessageBoxes::Kind::Error);
    QCOMPARE(page.btnConvert->text(), QString("Convert"));
  }

  void StopEndsTheRunAndKeepsTheMarker() {
    TestWorkspace ws;
    TempDir out;
    RecordingMessageBoxes boxes;
    TConverterPage page(ws.Path(), boxes);
    const QString fifo = Q(out.File("endless.flv"));  // ffmpeg waits on it for ever
    // Opening a FIFO for reading blocks until a writer appears, and none does, so the run cannot
    // finish before Stop is clicked.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Paths are set on the core directly, bypassing the dialogs and line edits.
    page.Core().FlashVideoPath = fifo;
    page.Core().ConvertPath = Q(out.File("endless.avi"));
    page.btnConvert->click();
    QCOMPARE(page.btnConvert->text(), QString("Stop"));
    const pid_t group = page.Core().ScriptGroup();
    QVERIFY(group > 0);
    page.btnConvert->click();
    QCOMPARE(page.btnConvert->text(), QString("Convert"));
    VerifyInputsEnabled(page, true);
    // Checked right after the click without polling, so Stop must have removed the script by the
    // time it returns, while the marker stays.
    QVERIFY(QFile::exists(ws.Path() + "~tmp.cnv"));
    QVERIFY(!QFile::exists(ws.Path() + "~tmp.bat"));
    QCOMPARE(Texts(boxes), QStringList{"Converting was stopped."});
    page.ConversionWatch();  // no run: the watch shows nothing more
    QCOMPARE(boxes.shown.size(), 1u);
  }

  void FitsTheWindowsPage() {
    RecordingMessageBoxes boxes;
    TMainFrm frm(boxes);
    TempDir kept;
    TConverterPage* page = BuildPages(frm, Q(kept.File("DownloadList.json"))).Converter;
    frm.show();
    // Sizes are meaningful only once the window is shown and the Converter tab is current, as
    // layouts of hidden pages are not yet settled.
    QVERIFY(QTest::qWaitForWindowExposed(&frm));
    frm.PageControl->setCurrentIndex(1);
    QCOMPARE(page->parentWidget(), frm.tsConverter);
    QVERIFY(page->minimumSizeHint().width() <= frm.tsConverter->contentsRect().width());
    QVERIFY(page->minimumSizeHint().height() <= frm.tsConverter->contentsRect().height());
    // Direct children only: geometry() is relative to the parent, so a deeper widget's rectangle
    // could not be compared with the page's.
    for (QWidget* w : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      QVERIFY(page->rect().contains(w->geometry()));
  }

  void InTheMainWindow() {
    RecordingMessageBoxes boxes;
    TMainFrm frm(boxes);
    TempDir out;
    const TPages pages = BuildPages(frm, Q(out.File("DownloadList.json")));
    TConverterPage* page = pages.Converter;
    // The test does not create this folder and ffmpeg makes none, so the conversion at the end
    // succeeds only if the program creates it.
    frm.Options().ConverterPath = Q(out.Path()) + "/from settings/";
    QVERIFY(QFile::exists(frm.WorkspaceDir() + "cnvrt.exe"));

    // File > Convert Video with no row selected, then the list's Convert with a finished download selected.
    frm.mnuConvert->trigger();
    QCOMPARE(Texts(boxes), QStringList{"Please select a file!"});
    QCOMPARE(frm.PageControl->currentIndex(), 0);

    pages.Downloader->List().AddItem("clip", "http://www.youtube.com/watch?v=1");
    const std::shared_ptr<TDownloadItem> selected = pages.Downloader->List().DownloadItems()[0];
    // Setting the fields by hand makes the row look like a finished download without any network
    // use.
    selected->FileName = flv_.toStdString();
    selected->Completed = 1;
    pages.Downloader->lvDownloader->topLevelItem(0)->setSelected(true);
    pages.Downloader->btnConvert->click();
    QCOMPARE(frm.PageControl->currentWidget(), frm.tsConverter);
    QCOMPARE(page->edtFlashVideoPath->text(), flv_);
    // Coming from the list, the output goes under the documents folder, not to the ConverterPath
    // set above.
    QCOMPARE(page->edtConvertPath->text(), GetMyDocumentsDir() + "/Zelvo Converted Video/clip.avi");

    // Load FLV with a blank output proposes the converter folder setting.
    ScriptedFilePicker picker;
    page->SetFilePicker(&picker);
    page->edtConvertPath->clear();
    // Clearing the edit in code does not count as typing, so the core's path is blanked
    // separately.
    page->Core().ConvertPath.clear();
    picker.picks = {{flv_}};
    page->btnLoadFLV->click();
    QCOMPARE(page->edtConvertPath->text(), Q(out.Path()) + "/from settings/clip.avi");

    // The window's 100 ms timer watches the run to its end.
    boxes.shown.clear();
    page->btnConvert->click();
    QCOMPARE(page->btnConvert->text(), QString("Stop"));
    // This macro keeps the event loop turning while it waits, which lets the window's timer fire;
    // a plain sleep loop would not.
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.shown.empty(), 60000);
    QCOMPARE(Texts(boxes), QStringList{"Converting was completed!\n" + Q(out.Path()) + "/from settings/clip.avi"});
    QCOMPARE(page->btnConvert->text(), QString("Convert"));
    QVERIFY(ProbeDuration(Q(out.Path()) + "/from settings/clip.avi").has_value());
  }
};

// Written out instead of using Qt's macro because the environment must be set before QApplication
// is constructed, which is when the platform plugin is chosen.
int main(int argc, char** argv) {
  // Settings, documents and the workspace of these tests live in a temporary home.
  TempDir home;
  setenv("HOME", home.Path().c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home.Path() + "/.config").c_str(), 1);
  setenv("TMPDIR", home.Path().c_str(), 1);
  // A platform already set is kept, so the tests can also be run on a real display.
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ConverterPageTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "converter_page_test.moc"
