// The window in the user's language: the program's own start-up (InstallTranslations) runs in a child process
// under the LANG given, builds the real window and prints what it shows; the test compares that with the
// English texts and with the German catalogue. The catalogue itself is checked for unfinished entries, lost
// placeholders and accelerators.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFile>
#include <QLibraryInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <clocale>
#include <cstdio>
#include <map>
#include <string>

#include "app/program_window.h"
#include "app/translations.h"
#include "common/recording_boxes.h"
#include "common/run_command.h"
#include "common/test_server.h"
#include "converter/converter_page.h"
#include "downloads/download_list.h"
#include "downloads/downloader_page.h"
#include "downloads/engine_words.h"
#include "downloads/speed_meter.h"
#include "engine/error_codes.h"
#include "engine/job_outcome.h"
#include "player/player_page.h"
#include "player/player_widget.h"
#include "shell/main_window.h"
#include "shell/options_dialog.h"
#include "shell/qt_message_boxes.h"
#include "shell/zelvo_application.h"
#include "sites/catalogue.h"

#ifndef ZELVO_TS_FILE
#error "ZELVO_TS_FILE must name the German catalogue's source"
#endif

namespace {

// The test program starts itself again with this flag; main checks it before anything else and
// then prints the texts instead of running tests.
constexpr char kProbeFlag[] = "--print-window-texts";

// A menu as one line: its title, then its items; separators left out.
QString MenuLine(const QMenu& menu) {
  // A menu without a title still gives an empty first field, which is why the popup's line begins
  // with "|". Readers can therefore drop the first field as the title every time.
  QStringList items{menu.title()};
  for (const QAction* action : menu.actions())
    if (!action->isSeparator()) items << action->text();
  return items.join(QLatin1Char('|'));
}

// The child: the window as the program builds it, after the program's own translation set-up. Prints one
// "key=text" line per text (line breaks written as \n and \r).
int PrintWindowTexts(int argc, char** argv) {
  TZelvoApplication app(argc, argv);
  // This has to follow the application object, because constructing it on Unix applies the user's
  // locale to the C library, number format included.
  std::setlocale(LC_NUMERIC, "C");  // as the program sets it for the player library
  // The translators must be in place before the window is built, since widgets take their texts as
  // they are created.
  const TTranslations installed = InstallTranslations(app);
  std::map<std::string, QString> texts;
  texts["catalogues"] = QStringLiteral("qt=%1 zelvo=%2").arg(installed.Qt).arg(installed.Zelvo);

  // A stored skin out of range: the first activation's error box says so.
  QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("TarvaneSolutions"),
                  QStringLiteral("Zelvo"));
  // sync() writes the value out, so that the window's own settings object can read it. HOME and
  // XDG_CONFIG_HOME point to a temporary folder, so the user's real settings are not touched.
  store.setValue(QStringLiteral("MainSkinIndex"), QStringLiteral("9"));
  store.sync();
  RecordingMessageBoxes boxes;
  TMainFrm window(boxes);
  const TPages pages = BuildPages(window, QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/list.json");
  window.Activated();
  texts["box.settings"] = boxes.shown.empty() ? QStringLiteral("(no box)") : boxes.shown.front().text;
  // With the bad value gone the window is activated once more, so the texts collected below do not
  // come from a start that stopped at the error.
  store.remove(QStringLiteral("MainSkinIndex"));
  store.sync();
  window.Activated();
  texts["window.title"] = window.windowTitle();
  // Only entries that open a menu are counted, so the numbers follow the menu bar from left to
  // right: menu.0 is File and menu.2 is Options.
  int m = 0;
  for (QAction* action : window.menuBar()->actions())
    if (action->menu()) texts["menu." + std::to_string(m++)] = MenuLine(*action->menu());
  texts["tray"] = MenuLine(*window.TrayPopup);
  for (int t = 0; t < window.PageControl->count(); ++t)
    texts["tab." + std::to_string(t)] = window.PageControl->tabText(t);

  TDownloaderPage& downloads = *pages.Downloader;
  texts["popup"] = MenuLine(*downloads.popDownloader);
  texts["button.download"] = downloads.btnDownload->text();
  for (int c = 0; c < downloads.lvDownloader->columnCount(); ++c)
    texts["column." + std::to_string(c)] = downloads.lvDownloader->headerItem()->text(c);
  downloads.List().DownloadAction();  // nothing selected: a box says what to do
  // The box about the settings is still in the record, so the latest box is the one wanted here,
  // while the first one was wanted above.
  texts["box.nothing-selected"] = boxes.shown.empty() ? QStringLiteral("(no box)") : boxes.shown.back().text;
  texts["button.convert"] = pages.Converter->btnConvert->text();
  texts["radio.audio"] = pages.Converter->rgVideoTypeButtons->button(kTargetAudioCopy)->text();
  texts["button.load-video"] = pages.Player->btnLoadVideo->text();

  TOptionsFrm& options = *window.OptionsFrm;
  texts["options.title"] = options.windowTitle();
  texts["options.cancel"] = options.btnCancel->text();
  texts["options.tab.1"] = options.PageControl->tabText(1);

  // The engine's words as the list and the notices show them, a system reason after them as it is.
  texts["engine.cell"] = EngineWords(TextsOf(kErrCannotOpen).cell);
  texts["engine.box"] = EngineWords(std::string(TextsOf(kErrCannotWrite).box) + "\n/media/full");
  // The second argument names the part that is the engine's own line. That part is translated, and
  // the system's reason after the colon stays in English even in the German window.
  texts["engine.line"] = EngineWords(std::string(TextsOf(kErrCannotOpen).line) + ": Couldn't connect to server",
                                     TextsOf(kErrCannotOpen).line);
  // This line is made of two engine texts, the reason of the failure and the ffmpeg hint after it.
  // Passing the reason separately lets both be translated, as the German entry in kTexts expects.
  JobOutcome needsFfmpeg;
  needsFfmpeg.kind = JobEnd::NeedsFfmpeg;
  needsFfmpeg.code = kErrTransferFailed;
  texts["engine.hint"] = EngineWords(TextsOf(needsFfmpeg).line, TextsOf(kErrTransferFailed).line);
  texts["site.unknown"] = SiteWords(GetSiteName("http://127.0.0.1/watch"));
  // 65 seconds become "1 min 5 s", and 3 << 20 of 10 << 20 bytes become "3.0 of 10.0 MB". German
  // expects "3,0 von 10,0 MB", so the decimal comma has to come from the language, not from
  // LC_NUMERIC, which is "C" here.
  texts["speed.left"] = QString::fromStdString(TimeLeftText(65) + " | " + ReceivedText(3 << 20, 10 << 20));

  // Qt's own words: a standard button, and the program's real message box with its added button.
  QDialogButtonBox standard(QDialogButtonBox::Cancel);
  texts["qt.cancel"] = standard.button(QDialogButtonBox::Cancel)->text();
  QString boxButtons;
  // Show blocks in the box's own event loop, so the reading is queued beforehand and runs inside
  // that loop. Without the click on No at its end the loop would not return.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    QStringList names;
    for (QAbstractButton* b : box->buttons()) names << b->text();
    // The order of buttons depends on the platform's layout, so they are sorted to compare the
    // same everywhere. "&" sorts before letters, which puts "Keep both" last.
    names.sort();
    boxButtons = names.join(QLatin1Char('|'));
    box->button(QMessageBox::No)->click();
  });
  QtMessageBoxes(&window).Show(IMessageBoxes::Kind::Warning, QStringLiteral("?"),
                               IMessageBoxes::Buttons::YesNoKeepBoth);
  texts["qt.message-box"] = boxButtons;

  for (const auto& [key, text] : texts) {
    // The parent splits the output at line breaks, so a text must not contain a real one. This is
    // why the expected strings in kTexts spell them as a backslash and a letter.
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QStringLiteral("\\n")).replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    std::printf("%s=%s\n", key.c_str(), shown.toUtf8().constData());
  }
  return 0;
}

// The texts the child printed under the given LANG.
std::map<std::string, std::string> WindowTextsUnder(const std::string& lang) {
  TempDir home;
  // LANGUAGE, LC_ALL and LC_MESSAGES take precedence over LANG, so they are unset; otherwise the
  // caller's language could win over the one under test. HOME and the XDG folders lead into a
  // temporary folder that goes away with this call.
  const std::string command =
      "env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=" + Quote(lang) +
      " QT_QPA_PLATFORM=offscreen HOME=" + Quote(home.Path()) + " XDG_CONFIG_HOME=" + Quote(home.File("config")) +
      " XDG_CACHE_HOME=" + Quote(home.File("cache")) +
      " XDG_RUNTIME_DIR= " + Quote(QCoreApplication::applicationFilePath().toStdString()) + " " + kProbeFlag;
  const CommandResult run = RunCommand(command);
  // An ASSERT cannot be used in a function that returns a value. When the child fails, the map
  // lacks keys, and the callers' own ASSERT on each key stops them.
  EXPECT_EQ(run.status, 0) << run.err;
  std::map<std::string, std::string> texts;
  std::size_t at = 0;
  while (at < run.out.size()) {
    const std::size_t end = run.out.find('\n', at);
    const std::string line = run.out.substr(at, end - at);
    // Only the first "=" separates key and text, so the text may hold more of them:
    // "catalogues=qt=1 zelvo=1" gives the key "catalogues" and the text "qt=1 zelvo=1".
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) texts[line.substr(0, eq)] = line.substr(eq + 1);
    // A last line without a line break is still read: `end` is npos then, substr takes the rest,
    // and the position jumps to the end of the output to finish the loop.
    at = end == std::string::npos ? run.out.size() : end + 1;
  }
  return texts;
}

// One text of the window under the key the child prints it with, in both languages. A new row
// needs a matching entry in PrintWindowTexts, or the ASSERT on the key fails in each language
// test.
struct Expected {
  const char* key;
  const char* english;
  const char* german;
};

// clang-format off
const Expected kTexts[] = {
  {"window.title",         "Zelvo - Flash Video To Desktop Software", "Zelvo - Flash-Videos auf den Desktop"},
  {"menu.0",               "&File|&Add Video...|Load list...|&Delete|Down&load Video|&Convert Video|&Play Video|E&xit",
                           "&Datei|Video &hinzufügen...|Liste laden...|&Löschen|Video he&runterladen|Video &konvertieren|Video &abspielen|&Beenden"},
  {"menu.2",               "&Options|General...|Downloader...|Converter...",
                           "&Einstellungen|Allgemein...|Downloader...|Konverter..."},
  {"tray",                 "| Show/Hide|Downloader|Converter|Player|Exit", "| Anzeigen/Ausblenden|Downloader|Konverter|Player|Beenden"},
  {"tab.1",                " Flash Video Converter ", " Flash-Video-Konverter "},
  {"popup",                "|Start/Stop|Try again|Open|Open containing folder|Copy address|Add...|Delete|Select All|Clear finished|Properties",
                           "|Starten/Anhalten|Erneut versuchen|Öffnen|Ordner öffnen|Adresse kopieren|Hinzufügen...|Löschen|Alle auswählen|Fertige entfernen|Eigenschaften"},
  {"button.download",      "Down&load", "He&runterladen"},
  {"column.0",             "Video Name", "Videoname"},
  {"column.2",             "Get From", "Quelle"},
  {"column.3",             "Status(%)", "Status(%)"},
  {"column.4",             "Size(KB)", "Größe(KB)"},
  {"box.nothing-selected", "Please select a video to download!", "Bitte wählen Sie ein Video zum Herunterladen aus!"},
  {"box.settings",         "Sorry! Error occured! Please contact the developers.\\n\\rError: Skin index 9 is out of range (setting \"MainSkinIndex\")",
                           "Entschuldigung! Ein Fehler ist aufgetreten! Bitte wenden Sie sich an die Entwickler.\\n\\rFehler: Design-Nummer 9 liegt außerhalb des gültigen Bereichs (Einstellung „MainSkinIndex“)"},
  {"button.convert",       "Convert", "Konvertieren"},
  {"radio.audio",          "Audio track as it is", "Tonspur unverändert"},
  {"button.load-video",    "Load Video ...", "Video laden ..."},
  {"options.title",        "ZElvo - Options", "ZElvo - Einstellungen"},
  {"options.cancel",       "Cancel", "Abbrechen"},
  {"options.tab.1",        " Downloader ", " Downloader "},
  {"engine.cell",          "no Internet connection", "keine Internetverbindung"},
  {"engine.box",           "Cannot write the video file!\\n/media/full", "Die Videodatei kann nicht geschrieben werden!\\n/media/full"},
  {"engine.line",          "could not open the address (no connection, or a malformed address): Couldn't connect to server",
                           "die Adresse konnte nicht geöffnet werden (keine Verbindung oder fehlerhafte Adresse): Couldn't connect to server"},
  {"engine.hint",          "the transfer failed (the server answered with an error, or the connection broke); this stream needs ffmpeg: install it (apt install ffmpeg)",
                           "die Übertragung ist fehlgeschlagen (der Server hat mit einem Fehler geantwortet oder die Verbindung ist abgebrochen); dieser Stream braucht ffmpeg: Installieren Sie es (apt install ffmpeg)"},
  {"speed.left",           "1 min 5 s left | 3.0 of 10.0 MB", "noch 1 min 5 s | 3,0 von 10,0 MB"},
  {"site.unknown",         "Unknown", "Unbekannt"},
  {"qt.cancel",            "Cancel", "Abbrechen"},
  {"qt.message-box",       "&No|&Yes|Keep both", "&Ja|&Nein|Beide behalten"},
};
// clang-format on

bool QtGermanCatalogueInstalled() {
  // The entries starting with "qt." come from Qt's own catalogue, which is installed separately
  // from the program. Without it the German comparison could not succeed, so that test is skipped.
  return QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm"));
}

TEST(WindowLanguage, EnglishUnderTheCLocale) {
  const auto texts = WindowTextsUnder("C");
  // at() throws for a key that is absent, so the count is asked first and a child that printed
  // nothing shows up as an ordinary mismatch.
  EXPECT_EQ(texts.count("catalogues") ? texts.at("catalogues") : "", "qt=0 zelvo=0");
  for (const Expected& e : kTexts) {
    SCOPED_TRACE(e.key);
    ASSERT_TRUE(texts.count(e.key));
    EXPECT_EQ(texts.at(e.key), e.english);
  }
}

TEST(WindowLanguage, GermanUnderAGermanLocale) {
  if (!QtGermanCatalogueInstalled()) GTEST_SKIP() << "Qt's German catalogue (qt6-translations-l10n) is missing";
  // The Austrian locale must end up with the same German texts, so the choice may not depend on
  // the country.
  for (const char* lang : {"de_DE.UTF-8", "de_AT.UTF-8"}) {
    SCOPED_TRACE(lang);
    const auto texts = WindowTextsUnder(lang);
    EXPECT_EQ(texts.count("catalogues") ? texts.at("catalogues") : "", "qt=1 zelvo=1");
    for (const Expected& e : kTexts) {
      SCOPED_TRACE(e.key);
      ASSERT_TRUE(texts.count(e.key));
      EXPECT_EQ(texts.at(e.key), e.german);
    }
  }
}

// A language without a catalogue of ours keeps the English texts.
TEST(WindowLanguage, ALanguageWithoutCatalogueStaysEnglish) {
  const auto texts = WindowTextsUnder("ja_JP.UTF-8");
  // The first five characters, "qt=0 " or "qt=1 ", are cut off, because whether Qt brings a
  // Japanese catalogue depends on the machine. Only the program's own part, "zelvo=0", is fixed.
  EXPECT_EQ(texts.count("catalogues") ? texts.at("catalogues").substr(5) : "", "zelvo=0");
  for (const Expected& e : kTexts) {
    if (std::string(e.key).rfind("qt.", 0) == 0) continue;  // Qt's own buttons follow Qt's Japanese catalogue
    SCOPED_TRACE(e.key);
    ASSERT_TRUE(texts.count(e.key));
    EXPECT_EQ(texts.at(e.key), e.english);
  }
}

// In each German menu a person reaches every item by its own letter.
TEST(WindowLanguage, GermanAcceleratorsAreUniqueInEachMenu) {
  const auto texts = WindowTextsUnder("de_DE.UTF-8");
  int menus = 0;
  for (const auto& [key, line] : texts) {
    if (key.rfind("menu.", 0) != 0 && key != "popup") continue;
    ++menus;
    QSet<QChar> letters;
    // The first field is the menu's title, whose letter belongs to the menu bar and does not
    // compete with the items.
    const QStringList items = QString::fromStdString(line).split(QLatin1Char('|')).mid(1);
    for (const QString& item : items) {
      const qsizetype amp = item.indexOf(QLatin1Char('&'));
      if (amp < 0 || amp + 1 >= item.size()) continue;
      // Letters are compared without regard to case, as the keyboard does not tell them apart. The
      // File menu gives h, l, r, k, a and b; "Liste laden..." has no "&" and is passed over.
      const QChar letter = item.at(amp + 1).toLower();
      EXPECT_FALSE(letters.contains(letter)) << key << ": " << item.toStdString();
      letters.insert(letter);
    }
  }
  // With no menus in the output the loop would check nothing and pass, so the number of lines
  // examined is checked as well.
  EXPECT_EQ(menus, 5);  // File, View, Options, Help and the list's popup
}

// What one <source> or <translation> holds, a <byte value="xd"/> as the character it stands for.
QString ElementText(QXmlStreamReader& xml) {
  // The reader must stand on the element's start tag and is left on its end tag.
  // QXmlStreamReader's readElementText() would by default report an error at a nested <byte>, so
  // the pieces are gathered by hand.
  QString text;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isCharacters()) text += xml.text();
    if (xml.isStartElement() && xml.name() == QLatin1String("byte"))
      text += QChar(xml.attributes().value(QLatin1String("value")).mid(1).toUInt(nullptr, 16));
    if (xml.isEndElement() && xml.name() != QLatin1String("byte")) break;
  }
  return text;
}

// Sorted, because a translation may change the order: "%2 von %1" and "%1 of %2" both give %1, %2.
// Repeats are kept, so a placeholder used twice in the source must also appear twice in the
// translation.
QStringList Placeholders(const QString& text) {
  QStringList found;
  for (const QRegularExpressionMatch& m : QRegularExpression(QStringLiteral("%\\d")).globalMatch(text))
    found << m.captured();
  found.sort();
  return found;
}

// Every entry of the German catalogue is finished and keeps its source's placeholders and its accelerator.
TEST(GermanCatalogue, CompleteWithPlaceholdersAndAccelerators) {
  QFile file(QStringLiteral(ZELVO_TS_FILE));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << ZELVO_TS_FILE;
  QXmlStreamReader xml(&file);
  int messages = 0;
  QString context, source;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (xml.name() == QLatin1String("name")) context = xml.readElementText();
    // Kept until the <translation> of the same message comes, which follows its <source> in the
    // catalogue.
    if (xml.name() == QLatin1String("source")) source = ElementText(xml);
    if (xml.name() != QLatin1String("translation")) continue;
    ++messages;
    // The attribute has to be read before ElementText moves the reader on from the start tag. A
    // finished entry has no "type", which gives an empty string.
    const QString state = xml.attributes().value(QLatin1String("type")).toString();
    const QString translation = ElementText(xml);
    SCOPED_TRACE((context + QStringLiteral(": ") + source).toStdString());
    EXPECT_EQ(state, QString()) << "unfinished, vanished or obsolete";
    EXPECT_FALSE(translation.isEmpty());
    EXPECT_EQ(Placeholders(translation), Placeholders(source)) << translation.toStdString();
    // Counting is enough to notice an accelerator that was lost or added, while the letter it
    // marks is free to differ between the languages.
    EXPECT_EQ(translation.count(QLatin1Char('&')), source.count(QLatin1Char('&'))) << translation.toStdString();
    EXPECT_EQ(translation.count(QLatin1Char('\n')), source.count(QLatin1Char('\n'))) << translation.toStdString();
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  // A file with no entries would pass all the checks in the loop, so a minimum number of messages
  // is required.
  EXPECT_GT(messages, 200);
}

}  // namespace

int main(int argc, char** argv) {
  // This comes before the QCoreApplication below, because PrintWindowTexts creates its own
  // application object and a process may have only one at a time.
  if (argc >= 2 && std::string(argv[1]) == kProbeFlag) return PrintWindowTexts(argc, argv);
  QCoreApplication app(argc, argv);  // for the program's own path
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
