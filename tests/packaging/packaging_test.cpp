// The installed tree and the Debian package, checked on the real files with the tools a desktop and a
// package manager use on them.
#include <gtest/gtest.h>
#include <gumbo.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>
#include <QXmlStreamReader>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "common/recording_boxes.h"
#include "common/test_server.h"
#include "shell/artwork.h"
#include "shell/autostart.h"
#include "shell/install_paths.h"
#include "shell/main_window.h"
#include "zelvo_version.h"

namespace {

// Tests an installed tree, and a Debian package built during the run, by starting real tools on
// them and by calling the program's own functions. One helper runs the tools and returns exit code
// and text, which the tests compare with expected values. The file list serves both the tree and
// the package, and the options read from zelvo-get --help are the measure for the man page and the
// shell completions. Some tests change environment variables or the icon theme of this process, so
// main sets up a private environment before the application object exists.
const QString kRoot = ZELVO_INSTALL_ROOT;
const QString kPrefix = kRoot + "/usr";
const QString kId = kApplicationId;

struct Output {
  // Stays -1 unless the tool ended normally, so a check for 0 also fails for a tool that is not
  // installed, hangs or crashes.
  int code = -1;
  QString out;
  QString err;
};

// Runs a tool to its end and collects both streams. No shell is involved: the arguments reach the
// tool as they are, without quoting or expansion.
Output RunTool(const QString& program, const QStringList& args,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args);
  // A tool that reads standard input sees its end at once instead of waiting for text that does
  // not come.
  p.closeWriteChannel();
  Output o;
  // The limit is five minutes, given in milliseconds. The wait also fails when the program could
  // not be started; the reason then goes into err, where the tests that print it can show it.
  if (!p.waitForFinished(300000)) {
    o.err = "did not finish: " + p.errorString();
    return o;
  }
  // The exit code means nothing after a crash, so a crash is reported as -1.
  o.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  o.out = QString::fromUtf8(p.readAllStandardOutput());
  o.err = QString::fromUtf8(p.readAllStandardError());
  return o;
}

// Every file an install brings, relative to the prefix.
QStringList InstalledFiles() {
  // The paths are relative so that one list serves two checks: the installed tree puts the prefix
  // before them, the package listing puts ./usr/ there.
  QStringList files = {"bin/zelvo",
                       "bin/zelvo-get",
                       "share/zelvo/ZelvoHelp.html",
                       "share/zelvo/ZelvoHelp.de.html",
                       "share/applications/" + kId + ".desktop",
                       "share/metainfo/" + kId + ".metainfo.xml",
                       "share/icons/hicolor/scalable/apps/" + kId + ".svg",
                       "share/man/man1/zelvo.1.gz",
                       "share/man/man1/zelvo-get.1.gz",
                       "share/bash-completion/completions/zelvo-get",
                       "share/zsh/vendor-completions/_zelvo-get",
                       "share/fish/vendor_completions.d/zelvo-get.fish",
                       "share/doc/zelvo/copyright",
                       "share/doc/zelvo/changelog.gz"};
  // The size fills both places of %1: 48 gives share/icons/hicolor/48x48/apps/, followed by the
  // application id and .png.
  for (int size : {16, 32, 48, 64, 128, 256})
    files << QString("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kId);
  return files;
}

// The long options zelvo-get's own help lists.
QSet<QString> LongOptionsOfHelp() {
  const Output help = RunTool(kPrefix + "/bin/zelvo-get", {"--help"});
  QSet<QString> options;
  // An option counts where it begins an indented line, alone or after its short form: a line
  // starting with "  -o, --output-dir" gives --output-dir. Long options named later in a line are
  // left out, so a description may mention another option without adding it.
  static const QRegularExpression line(R"(^\s+(?:-\w,\s+)?(--[a-z][a-z-]*))", QRegularExpression::MultilineOption);
  // If the tool fails, the text has no matches and the set is empty. Callers that loop over the
  // set must rule that out, or they would check nothing.
  for (auto it = line.globalMatch(help.out); it.hasNext();) options.insert(it.next().captured(1));
  return options;
}

// Mean difference per channel, 0-255, of two pictures of the same size.
double MeanDifference(const QImage& a, const QImage& b) {
  // One common format makes the bytes of both pictures comparable channel by channel.
  // Premultiplied colour also makes fully transparent pixels equal, whatever colour they carried
  // before.
  const QImage x = a.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  const QImage y = b.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  // Different sizes give the greatest possible difference, so a picture that failed to load does
  // not pass for one that did.
  if (x.size() != y.size()) return 255;
  double sum = 0;
  for (int row = 0; row < x.height(); ++row) {
    const uchar* p = x.constScanLine(row);
    const uchar* q = y.constScanLine(row);
    // Four bytes make a pixel. The loop stops at the picture's width and leaves out padding bytes
    // at the end of a scan line.
    for (int i = 0; i < x.width() * 4; ++i) sum += std::abs(int(p[i]) - int(q[i]));
  }
  // Alpha counts as a channel like the colours. If one channel of four is off by 8 in all pixels,
  // the result is 2.0.
  return sum / (x.width() * x.height() * 4.0);
}

TEST(InstalledTree, HoldsEveryFileAndTheIconsHaveTheirSizes) {
  for (const QString& file : InstalledFiles())
    EXPECT_TRUE(QFileInfo(kPrefix + "/" + file).isFile()) << file.toStdString();
  for (const char* program : {"bin/zelvo", "bin/zelvo-get"})
    EXPECT_TRUE(QFileInfo(kPrefix + "/" + QString(program)).isExecutable()) << program;
  // The size is read from the decoded picture, so a bitmap put into the wrong size folder fails
  // even though its file exists.
  for (int size : {16, 32, 48, 64, 128, 256}) {
    const QImage icon(QString("%1/share/icons/hicolor/%2x%2/apps/%3.png").arg(kPrefix).arg(size).arg(kId));
    EXPECT_EQ(icon.size(), QSize(size, size));
    EXPECT_TRUE(icon.hasAlphaChannel()) << size;
  }
}

TEST(InstalledTree, ZelvoGetRunsFromThere) {
  const Output version = RunTool(kPrefix + "/bin/zelvo-get", {"--version"});
  EXPECT_EQ(version.code, 0);
  // The whole output is compared, line end included, so an extra line or warning on standard
  // output fails too.
  EXPECT_EQ(version.out, QString("zelvo-get %1\n").arg(kZelvoVersion));
  const Output help = RunTool(kPrefix + "/bin/zelvo-get", {"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_TRUE(help.out.startsWith("Usage: zelvo-get ")) << help.out.toStdString();
  // One option known by name shows that the parser of the help text finds something; the tests of
  // man page and completion build on it.
  EXPECT_TRUE(LongOptionsOfHelp().contains("--output-dir"));
  // It reads in an 80-column terminal.
  for (const QString& line : help.out.split('\n')) EXPECT_LE(line.size(), 80) << line.toStdString();
}

TEST(InstalledTree, DesktopToolsFindNothingToComplainAbout) {
  const Output desktop = RunTool("desktop-file-validate", {kPrefix + "/share/applications/" + kId + ".desktop"});
  EXPECT_EQ(desktop.code, 0);
  // The tool can print hints and warnings and still exit with 0, so its output has to be empty as
  // well.
  EXPECT_EQ(desktop.out + desktop.err, "") << "hints count too";
  // With --no-net the tool does not try to reach the web addresses in the metadata, so the result
  // does not depend on a connection.
  const Output appstream =
      RunTool("appstreamcli", {"validate", "--no-net", kPrefix + "/share/metainfo/" + kId + ".metainfo.xml"});
  EXPECT_EQ(appstream.code, 0) << appstream.out.toStdString();
  // Lines that begin with E: or W: are errors and warnings. Lines with another mark, such as I:
  // for information, do not fail the test.
  static const QRegularExpression complaint(R"(^[EW]: )", QRegularExpression::MultilineOption);
  EXPECT_FALSE(complaint.match(appstream.out + appstream.err).hasMatch()) << appstream.out.toStdString();
}

TEST(InstalledTree, EntryAndMetadataNameTheInstalledIconAndEntry) {
  QFile entry(kPrefix + "/share/applications/" + kId + ".desktop");
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(entry.readAll());
  static const QRegularExpression iconLine(R"(^Icon=(.*)$)", QRegularExpression::MultilineOption);
  // The path of the icon is built from what the entry says, not from the application id. Without
  // an Icon line the name is empty and no such file is found.
  const QString icon = iconLine.match(text).captured(1);
  EXPECT_TRUE(QFileInfo(kPrefix + "/share/icons/hicolor/scalable/apps/" + icon + ".svg").isFile())
      << icon.toStdString();
  // The anchors demand the whole line: the program by its bare name, found through PATH, and %U,
  // which lets a desktop pass several addresses at once.
  EXPECT_TRUE(text.contains(QRegularExpression("^Exec=zelvo %U$", QRegularExpression::MultilineOption)));

  QFile meta(kPrefix + "/share/metainfo/" + kId + ".metainfo.xml");
  ASSERT_TRUE(meta.open(QIODevice::ReadOnly));
  const QString xml = QString::fromUtf8(meta.readAll());
  EXPECT_TRUE(xml.contains("<id>" + kId + "</id>"));
  // The launchable ties the metadata to the desktop entry by its file name, so renaming the entry
  // alone breaks this check.
  EXPECT_TRUE(xml.contains("<launchable type=\"desktop-id\">" + kId + ".desktop</launchable>"));
  // The searched text is also the beginning of the enclosing <screenshots> tag, which is why the
  // count is one higher than the number of pictures. Closing tags begin with </ and do not match.
  EXPECT_EQ(xml.count("<screenshot"), 2 + 1);  // the list and two screenshots
}

// The desktop entry's translatable keys and the AppStream texts come in German as well, each German
// description paragraph and list item right after the English one it translates.
TEST(InstalledTree, EntryAndMetadataComeInGerman) {
  QFile entry(kPrefix + "/share/applications/" + kId + ".desktop");
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  QMap<QString, QString> keys;
  for (const QString& line : QString::fromUtf8(entry.readAll()).split('\n')) {
    const qsizetype equals = line.indexOf('=');
    // The line is cut at its first equals sign, so a value may hold more of them.
    // "Comment[de]=a=b" becomes the key "Comment[de]" with the value "a=b". Group headers and
    // empty lines have no equals sign and are skipped.
    if (equals > 0) keys.insert(line.left(equals), line.mid(equals + 1));
  }
  // The keys of the desktop entry format that take a translation; the name is the same word in German.
  for (const QString key : {"Name", "GenericName", "Comment", "Keywords"}) {
    EXPECT_TRUE(keys.contains(key)) << key.toStdString();
    EXPECT_FALSE(keys.value(key + "[de]").trimmed().isEmpty()) << key.toStdString();
    if (key != "Name") {
      EXPECT_NE(keys.value(key + "[de]"), keys.value(key)) << key.toStdString();
    }
  }
  // Keywords is a list with semicolons between its items, and the last item is closed with one
  // too.
  EXPECT_TRUE(keys.value("Keywords[de]").endsWith(';'));

  QFile meta(kPrefix + "/share/metainfo/" + kId + ".metainfo.xml");
  ASSERT_TRUE(meta.open(QIODevice::ReadOnly));
  // One translatable text of the metadata: its tag, its xml:lang value, which is empty for
  // English, and its words with white space folded.
  struct Text {
    QString element;
    QString lang;
    QString text;
  };
  QList<Text> description, others;
  QXmlStreamReader xml(&meta);
  // Tells whether the reader is inside a description, since p and li count just there. A release's
  // description sets it in the same way as the application's.
  bool inDescription = false;
  while (!xml.atEnd()) {
    xml.readNext();
    const QString name = xml.name().toString();
    // This must come before the next line, which skips whatever is not a start tag; otherwise the
    // flag would stay set after the first description.
    if (xml.isEndElement() && name == "description") inDescription = false;
    if (!xml.isStartElement()) continue;
    if (name == "description") inDescription = true;
    const QString lang = xml.attributes().value("xml:lang").toString();
    // Reading the text moves the reader to the end tag of this p or li, so the end of the
    // description is still to come and is seen above. Markup inside the text would raise a reader
    // error, which the check after the loop reports.
    if (inDescription && (name == "p" || name == "li"))
      description.append({name, lang, xml.readElementText().simplified()});
    else if (name == "summary" || name == "caption")
      others.append({name, lang, xml.readElementText().simplified()});
  }
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  ASSERT_GE(description.size(), 2);
  for (const QList<Text>* texts : {&description, &others}) {
    // The texts are read in pairs, English at an even index and German right after it. An odd
    // count means a text without its partner, and the last pair would reach past the end of the
    // list.
    ASSERT_EQ(texts->size() % 2, 0);
    for (qsizetype i = 0; i < texts->size(); i += 2) {
      // The language is checked on both halves because two missing translations leave the count
      // even. The pairs would then be out of step, and the language shows it.
      const Text& english = texts->at(i);
      const Text& german = texts->at(i + 1);
      EXPECT_EQ(english.lang, "") << english.text.toStdString();
      EXPECT_EQ(german.element, english.element) << english.text.toStdString();
      EXPECT_EQ(german.lang, "de") << english.text.toStdString();
      EXPECT_FALSE(german.text.isEmpty()) << english.text.toStdString();
      EXPECT_NE(german.text, english.text);
    }
  }
}

// One element of a help page as its structure sees it: the tag with its anchor, link and table span; the
// text of a <pre>, which shows a program's own output.
struct PageElement {
  // The visible text of other elements is left out, because it differs between the languages. The
  // comparison covers all five members, so a changed anchor or link counts as much as a changed
  // tag.
  std::string tag, id, href, rowspan, pre;
  bool operator==(const PageElement&) const = default;
};

std::string Attribute(const GumboElement& element, const char* name) {
  // Gumbo returns null for an attribute the element does not have. It becomes an empty string, so
  // a missing id and an empty id compare as equal.
  const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
  return attribute ? attribute->value : "";
}

void CollectText(const GumboNode* node, std::string& text) {
  // Gumbo keeps runs of pure white space as nodes of their own. They belong to the text here,
  // since the line breaks and indents of a <pre> are part of what it shows. The text member of the
  // union may be read for these node types, the element member for elements.
  if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE) text += node->v.text.text;
  if (node->type != GUMBO_NODE_ELEMENT) return;
  for (unsigned i = 0; i < node->v.element.children.length; ++i)
    CollectText(static_cast<const GumboNode*>(node->v.element.children.data[i]), text);
}

void CollectElements(const GumboNode* node, std::vector<PageElement>& out) {
  // Text and comments have no entry of their own, so the translated page may split its text
  // differently without shifting the positions.
  if (node->type != GUMBO_NODE_ELEMENT) return;
  const GumboElement& element = node->v.element;
  PageElement e{gumbo_normalized_tagname(element.tag), Attribute(element, "id"), Attribute(element, "href"),
                Attribute(element, "rowspan"), ""};
  if (element.tag == GUMBO_TAG_PRE) CollectText(node, e.pre);
  // A parent goes in before its children, which gives the order of the opening tags in the page.
  // Two pages with the same structure therefore agree index by index.
  out.push_back(e);
  for (unsigned i = 0; i < element.children.length; ++i)
    CollectElements(static_cast<const GumboNode*>(element.children.data[i]), out);
}

std::vector<PageElement> HelpPageElements(const QString& path) {
  QFile file(path);
  // A file that cannot be opened is reported here and then parsed as an empty page. That yields
  // little more than the html, head and body elements Gumbo adds itself, which the test's minimum
  // of 100 rejects.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  const QByteArray html = file.readAll();
  // The tree refers back to the bytes of the page, so html must live until the tree is destroyed.
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.constData(), html.size());
  std::vector<PageElement> elements;
  // The collected strings are copies. They stay valid after the next line frees the tree.
  CollectElements(output->root, elements);
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return elements;
}

// The German help page is the English one's twin: the same sections, paragraphs, tables, keys and program
// texts in the same places, so that neither says more than the other.
TEST(InstalledTree, GermanHelpPageHasTheEnglishOnesStructure) {
  const std::vector<PageElement> english = HelpPageElements(kPrefix + "/share/zelvo/ZelvoHelp.html");
  const std::vector<PageElement> german = HelpPageElements(kPrefix + "/share/zelvo/ZelvoHelp.de.html");
  ASSERT_GT(english.size(), 100u);
  // Equal sizes are required, not just expected, because the loop below uses one index for both
  // lists.
  ASSERT_EQ(german.size(), english.size());
  for (size_t i = 0; i < english.size(); ++i)
    EXPECT_EQ(german[i], english[i]) << "element " << i << ": <" << english[i].tag << " id=" << english[i].id
                                     << "> in English, <" << german[i].tag << " id=" << german[i].id << "> in German";
  QFile page(kPrefix + "/share/zelvo/ZelvoHelp.de.html");
  ASSERT_TRUE(page.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(page.readAll());
  // The language attribute and the title's words are not part of the compared structure, so they
  // are looked up in the page's source.
  EXPECT_TRUE(text.contains("<html lang=\"de\">"));
  EXPECT_TRUE(text.contains("<title>Zelvo-Hilfe</title>"));
}

// The German catalogue's source, (context, English text) to German text.
std::map<std::pair<QString, QString>, QString> GermanCatalogue() {
  // The context is part of the key because the same English text can stand in several windows with
  // different translations.
  std::map<std::pair<QString, QString>, QString> catalogue;
  QFile file(QStringLiteral(ZELVO_TS_FILE));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << ZELVO_TS_FILE;
  QXmlStreamReader xml(&file);
  // Both hold the latest value read. A context's name precedes its messages, and a message's
  // source precedes its translation, so they are right when the translation arrives.
  QString context, source;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == QLatin1String("name")) context = xml.readElementText();
    // A <byte/> in a text stands for a control character, in no text the help pages quote.
    if (xml.name() == QLatin1String("source")) source = xml.readElementText(QXmlStreamReader::SkipChildElements);
    // If a context holds the same source twice, emplace keeps the first translation.
    if (xml.name() == QLatin1String("translation"))
      catalogue.emplace(std::pair{context, source}, xml.readElementText(QXmlStreamReader::SkipChildElements));
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return catalogue;
}

// An installed help page with its white space folded, so that a quoted text may break across lines.
QString FoldedPage(const QString& name) {
  QFile file(kPrefix + "/share/zelvo/" + name);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
  // The page is not parsed, so tags and entities stay as they are written. A quote must therefore
  // say &gt; and not the character it stands for.
  return QString::fromUtf8(file.readAll()).simplified();
}

// Each help page quotes the window's texts as the window shows them in its language: the English page the
// catalogue's sources, the German page their translations (accelerator markers and a caption's padding left
// out, as a reader sees them).
TEST(InstalledTree, HelpPagesQuoteTheWindowsTextsInTheirLanguage) {
  // One text of the window: context and source find it in the catalogue, and the arguments fill
  // the placeholders that the text itself contains.
  struct Piece {
    const char* context;
    const char* source;
    QStringList args = {};
    QStringList germanArgs = {};  // empty: the same as args (a number with a decimal point differs)
  };
  // One passage of a help page, with a placeholder for each text of the window. The pieces fill
  // the placeholders in their order.
  struct Quote {
    const char* english;
    const char* german;  // null: the same markup around the texts
    std::vector<Piece> pieces;
  };
  // The first placeholder is the menu, the second its command. "&File" and "E&xit" give "<b>File
  // &gt; Exit</b>" on the English page.
  const char* const kMenuPath = "<b>%1 &gt; %2</b>";
  const char* const kCell = "<td>%1</td>";
  // clang-format off
  const std::vector<Quote> quotes = {
      {kMenuPath, nullptr, {{"TMainFrm", "&File"}, {"TMainFrm", "&Add Video..."}}},
      {kMenuPath, nullptr, {{"TMainFrm", "&File"}, {"TMainFrm", "Load list..."}}},
      {kMenuPath, nullptr, {{"TMainFrm", "&File"}, {"TMainFrm", "&Delete"}}},
      {kMenuPath, nullptr, {{"TMainFrm", "&File"}, {"TMainFrm", "&Convert Video"}}},
      {kMenuPath, nullptr, {{"TMainFrm", "&File"}, {"TMainFrm", "&Play Video"}}},
      {kMenuPath, nullptr, {{"TMainFrm", "&File"}, {"TMainFrm", "E&xit"}}},
      {kMenuPath, nullptr, {{"TMainFrm", "&Options"}, {"TMainFrm", "General..."}}},
      {"<b>%1</b> menu", "Menü <b>%1</b>", {{"TMainFrm", "&View"}}},
      {"As in the %1 menu.", "Wie im Menü %1.", {{"TMainFrm", "&File"}}},
      {"<h2 id=\"downloader\">%1</h2>", nullptr, {{"TMainFrm", "Flash Video Downloader"}}},
      {"<h2 id=\"converter\">%1</h2>", nullptr, {{"TMainFrm", "Flash Video Converter"}}},
      {"<h2 id=\"player\">%1</h2>", nullptr, {{"TMainFrm", "Flash Video Player"}}},
      {"&ldquo;%1&rdquo;", "&bdquo;%1&ldquo;", {{"TSingleInstance", "The Zelvo is running yet!"}}},
      {"<b>%1</b> (or double-click", "<b>%1</b> (oder doppelklicken", {{"TDownloaderPanel", "Down&load"}}},
      {"<i>1.4 MB/s &middot; %1 &middot; %2</i>", "<i>1,4 MB/s &middot; %1 &middot; %2</i>",
       {{"SpeedMeter", "%1 left", {"12 s"}},
        {"SpeedMeter", "%1 of %2", {"3.2", "10.0 MB"}, {"3,2", "10,0 MB"}}}},
      {"<i>%1</i> in the Options", "<i>%1</i> in den Einstellungen", {{"TOptionsFrm", "Downloads at once"}}},
      {"show <i>%1</i>", "zeigen <i>%1</i>", {{"TDownloadList", "queued"}}},
      {"<i>%1</i> or <i>%2</i>", "<i>%1</i> oder <i>%2</i>",
       {{"EngineError", "download failed"}, {"EngineError", "no video found"}}},
      {kCell, nullptr, {{"TDownloaderPanel", "Start/Stop"}}},
      {kCell, nullptr, {{"TDownloaderPanel", "Try again"}}},
      {kCell, nullptr, {{"TDownloaderPanel", "Open"}}},
      {kCell, nullptr, {{"TDownloaderPanel", "Open containing folder"}}},
      {kCell, nullptr, {{"TDownloaderPanel", "Copy address"}}},
      {"<td>%1 / %2 / %3</td>", nullptr,
       {{"TDownloaderPanel", "Add..."}, {"TDownloaderPanel", "Delete"}, {"TDownloaderPanel", "Select All"}}},
      {kCell, nullptr, {{"TDownloaderPanel", "Clear finished"}}},
      {kCell, nullptr, {{"TDownloaderPanel", "Properties"}}},
      {"The <i>%1</i> column", "Spalte <i>%1</i>", {{"TDownloaderPanel", "Get From"}}},
      {"<i>%1</i> (Options, %2)", "<i>%1</i> (Einstellungen, %2)",
       {{"TOptionsFrm", "Keep the download list between runs"}, {"TOptionsFrm", " General "}}},
      {"<b>%1</b>", nullptr, {{"TConverterPage", "Load FLV ..."}}},
      {"<i>%1</i>", nullptr,
       {{"TConverterPage", "Use the same quality as in the original flash file /Notice: this will increase file size/"}}},
      {"<b>%1</b>", nullptr, {{"TConverterCore", "Convert"}}},
      {"<b>%1</b>", nullptr, {{"TPlayerWidget", "Copy To ..."}}},
      {"<b>%1</b> or <b>%2</b>", "<b>%1</b> oder <b>%2</b>",
       {{"TMainFrm", "Downloader..."}, {"TMainFrm", "Converter..."}}},
      {"<b>%1</b>; <b>%2</b>", "<b>%1</b> klicken; <b>%2</b>", {{"TOptionsFrm", "OK"}, {"TOptionsFrm", "Cancel"}}},
      {"<td rowspan=\"4\">%1</td><td>%2</td>", nullptr, {{"TOptionsFrm", " General "}, {"TOptionsFrm", "Choose Available Skin"}}},
      {"%1, %2, %3, %4 or %5", "%1, %2, %3, %4 oder %5",
       {{"Skins", "Light Windows"}, {"Skins", "Windows Neutral"}, {"Skins", "Windows Vista"}, {"Skins", "Wood Skin"},
        {"Skins", "Office Style"}}},
      {kCell, nullptr, {{"TOptionsFrm", "Start Zelvo when I log in"}}},
      {kCell, nullptr, {{"TOptionsFrm", "Keep the download list between runs"}}},
      {kCell, nullptr, {{"TOptionsFrm", "Tell me when a download or a conversion ends"}}},
      {"<td rowspan=\"12\">%1</td><td>%2</td>", nullptr, {{"TOptionsFrm", " Downloader "}, {"TOptionsFrm", "Main Downloads Folder"}}},
      {kCell, nullptr, {{"TOptionsFrm", "Show Status As"}}},
      {kCell, nullptr, {{"TOptionsFrm", "Show Full Size As"}}},
      {kCell, nullptr, {{"TOptionsFrm", "Show Get From"}}},
      {kCell, nullptr, {{"TOptionsFrm", " Clipboard "}}},
      {kCell, nullptr, {{"TOptionsFrm", "Continue partly downloaded videos"}}},
      {kCell, nullptr, {{"TOptionsFrm", "Retry failed transfers"}}},
      {kCell, nullptr, {{"TOptionsFrm", "Speed limit (0 = no limit)"}}},
      {kCell, nullptr, {{"TOptionsFrm", "Downloads at once"}}},
      {kCell, nullptr, {{"TOptionsFrm", "Connections per download"}}},
      {kCell, nullptr, {{"TOptionsFrm", "Save subtitles beside the video"}}},
      {kCell, nullptr, {{"TOptionsFrm", "Name videos after their title"}}},
      {"<td>%1</td><td>%2</td>", nullptr, {{"TOptionsFrm", " Converter "}, {"TOptionsFrm", "Main Folder Of Converted Video"}}},
      {"offers %1, the three pages and %2", "bietet %1, die drei Seiten und %2", {{"TMainFrm", " Show/Hide"}, {"TMainFrm", "Exit"}}},
      {"<b>%1</b> in the tray menu", "<b>%1</b> im Menü des Symbols", {{"TMainFrm", "Exit"}}},
      {kCell, nullptr, {{"TMainFrm", "&Add Video..."}}},
      {kCell, nullptr, {{"TMainFrm", "Load list..."}}},
      {kCell, nullptr, {{"TMainFrm", "About Zelvo"}}},
  };
  // clang-format on
  const auto catalogue = GermanCatalogue();
  // A catalogue that was not read or has lost most of its texts stops the test here, instead of
  // giving one failure for each quote.
  ASSERT_GT(catalogue.size(), 200u);
  const QString english = FoldedPage("ZelvoHelp.html");
  const QString german = FoldedPage("ZelvoHelp.de.html");
  // Turns a catalogue text into what a reader sees. " General " becomes "General" and "&Add
  // Video..." becomes "Add Video...". The arguments go in first, so an ampersand in one of them
  // would be dropped as well.
  const auto shown = [](QString text, const QStringList& args) {
    for (const QString& arg : args) text = text.arg(arg);
    return text.remove(QLatin1Char('&')).trimmed();
  };
  for (const Quote& quote : quotes) {
    // Without a German form the same markup is used for both pages, as with plain table cells; a
    // form of its own is needed where words or quotation marks around the texts differ.
    QString inEnglish = quote.english, inGerman = quote.german ? quote.german : quote.english;
    bool known = true;
    for (const Piece& piece : quote.pieces) {
      // The lookup takes the source exactly as the program has it, with accelerator marks and
      // padding. A text reworded in the window thus fails here, even if the help page still shows
      // the old words.
      const auto entry = catalogue.find({piece.context, piece.source});
      if (entry == catalogue.end()) {
        ADD_FAILURE() << piece.context << ": \"" << piece.source << "\" is not a text of the window";
        known = false;
        break;
      }
      // Each call fills the lowest placeholder left, so a piece must have its own placeholders
      // filled before it goes in. "%1 of %2" with 3.2 and 10.0 MB becomes "3.2 of 10.0 MB" first,
      // and then takes the place of %2 in the markup.
      inEnglish = inEnglish.arg(shown(piece.source, piece.args));
      inGerman = inGerman.arg(shown(entry->second, piece.germanArgs.isEmpty() ? piece.args : piece.germanArgs));
    }
    // The quote still has open placeholders at this point. Looking for it would add two failures
    // that say nothing new.
    if (!known) continue;
    EXPECT_TRUE(english.contains(inEnglish)) << "ZelvoHelp.html lacks " << inEnglish.toStdString();
    EXPECT_TRUE(german.contains(inGerman)) << "ZelvoHelp.de.html lacks " << inGerman.toStdString();
  }
}

TEST(InstalledTree, ManPagesRenderAndDescribeEveryOption) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // A fixed width and locale make the rendered page the same in any terminal, so line breaks and
  // characters do not depend on who runs the test.
  env.insert("MANWIDTH", "100");
  env.insert("LC_ALL", "C.UTF-8");
  QString getPage;
  for (const QString page : {"zelvo.1.gz", "zelvo-get.1.gz"}) {
    // With -l the page is read from the given path and not looked up among the system's manuals.
    // The --warnings option sends formatting complaints to standard error, which is why that
    // stream has to be empty.
    const Output man = RunTool("man", {"--warnings", "-l", kPrefix + "/share/man/man1/" + page}, env);
    EXPECT_EQ(man.code, 0) << page.toStdString();
    EXPECT_EQ(man.err, "") << page.toStdString();
    EXPECT_TRUE(man.out.contains("NAME")) << page.toStdString();
    if (page == "zelvo-get.1.gz") getPage = man.out;
  }
  const QSet<QString> options = LongOptionsOfHelp();
  // With an empty set the loop below would pass without checking anything.
  ASSERT_FALSE(options.isEmpty());
  // The option must begin a line of the rendered page, with or without its short form before it. A
  // mention in running text does not count as a description.
  for (const QString& option : options)
    EXPECT_TRUE(getPage.contains(QRegularExpression("^\\s+(-\\w, )?" + QRegularExpression::escape(option) + "\\b",
                                                    QRegularExpression::MultilineOption)))
        << option.toStdString() << " of zelvo-get --help is not described in data/man/zelvo-get.1";
}

TEST(InstalledTree, EveryFileThatNamesTheVersionNamesTheProjectsOwn) {
  const QString version = kZelvoVersion;
  // The later checks search for this text, so its form is settled first: three numbers with dots,
  // such as 1.2.3, without a suffix.
  ASSERT_TRUE(QRegularExpression(R"(^\d+\.\d+\.\d+$)").match(version).hasMatch()) << version.toStdString();
  for (const QString page : {"zelvo.1.gz", "zelvo-get.1.gz"}) {
    // The page is unpacked, not rendered, because the check needs the first line of its source,
    // which holds the version and the manual's name.
    const Output man = RunTool("gzip", {"-dc", kPrefix + "/share/man/man1/" + page});
    EXPECT_TRUE(man.out.section('\n', 0, 0).endsWith(QString(" \"Zelvo %1\" \"User Commands\"").arg(version)))
        << page.toStdString() << ": " << man.out.section('\n', 0, 0).toStdString();
  }
  QFile meta(kPrefix + "/share/metainfo/" + kId + ".metainfo.xml");
  ASSERT_TRUE(meta.open(QIODevice::ReadOnly));
  // The closing quotation mark after the number keeps 1.2.3 from matching 1.2.30. One release
  // entry with this version is enough; older entries may stand beside it.
  EXPECT_TRUE(QString::fromUtf8(meta.readAll()).contains(QString("<release version=\"%1\" ").arg(version)));
  // The two pages write the word in the manner of their language, small in English and capital in
  // German, so each has its own pattern.
  for (const auto& [page, line] : {std::pair{"ZelvoHelp.html", "&mdash; version %1</p>"},
                                   std::pair{"ZelvoHelp.de.html", "&mdash; Version %1</p>"}}) {
    QFile help(kPrefix + "/share/zelvo/" + page);
    ASSERT_TRUE(help.open(QIODevice::ReadOnly)) << page;
    EXPECT_TRUE(QString::fromUtf8(help.readAll()).contains(QString(line).arg(version))) << page;
  }
}

// Completion of `words` (the last one being completed) by the installed script, one candidate a line.
QStringList Complete(const QStringList& words) {
  QString array;
  // The single quotes keep the shell from expanding a word. A word must therefore not contain a
  // single quote itself.
  for (const QString& w : words) array += " '" + w + "'";
  // The script does what bash does when Tab is pressed. It loads the completion, reads the name of
  // the registered function from "complete -p", sets the word array and the index of the last
  // word, and calls the function with the command, the current word and the word before it. For
  // zelvo-get, -q, --ou the index is 2, the current word --ou and the previous one -q. Exit code 9
  // means that the script did not load, 8 that nothing is registered for the command.
  const QString script = QString(
                             "source '%1/share/bash-completion/completions/zelvo-get' || exit 9\n"
                             "spec=$(complete -p zelvo-get) || exit 8\n"
                             "fn=$(sed -n 's/.* -F \\([^ ]*\\) .*/\\1/p' <<<\"$spec\")\n"
                             "COMP_WORDS=(%2); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                             "\"$fn\" zelvo-get \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD - 1]}\"\n"
                             "printf '%s\\n' \"${COMPREPLY[@]}\"\n")
                             .arg(kPrefix, array);
  const Output o = RunTool("bash", {"--norc", "-c", script});
  EXPECT_EQ(o.code, 0) << o.err.toStdString();
  // Without candidates printf still writes one empty line. Dropping empty parts turns that into an
  // empty list.
  return o.out.split('\n', Qt::SkipEmptyParts);
}

TEST(InstalledTree, CompletionOffersTheOptionsOfTheHelp) {
  const QStringList all = Complete({"zelvo-get", "--"});
  const QSet<QString> offered(all.begin(), all.end());
  // Comparing the sets finds both an option the completion lacks and one the help does not know.
  EXPECT_EQ(offered, LongOptionsOfHelp()) << "data/completion/zelvo-get offers other options than zelvo-get --help";
  // zsh and fish name each option in their own syntax.
  for (const auto& [file, form] :
       {std::pair{QString("share/zsh/vendor-completions/_zelvo-get"), QString("%1")},
        std::pair{QString("share/fish/vendor_completions.d/zelvo-get.fish"), QString("-l %1")}}) {
    QFile completion(kPrefix + "/" + file);
    ASSERT_TRUE(completion.open(QIODevice::ReadOnly)) << file.toStdString();
    const QString text = QString::fromUtf8(completion.readAll());
    for (const QString& option : LongOptionsOfHelp()) {
      // The form for fish takes the name without its two dashes: --output-dir is looked for as "-l
      // output-dir". The zsh file is searched for the option as it is.
      const QString word = form == "%1" ? option : form.arg(option.mid(2));
      EXPECT_TRUE(text.contains(QRegularExpression(QRegularExpression::escape(word) + "\\b")))
          << option.toStdString() << " missing in " << file.toStdString();
    }
  }
  // An option before the word must not disturb the completion, and --ou has to lead to exactly one
  // candidate.
  EXPECT_EQ(Complete({"zelvo-get", "-q", "--ou"}), QStringList{"--output-dir"});
}

TEST(InstalledTree, CompletionOffersFoldersForTheOutputFolder) {
  TempDir dir;
  // The folder videos and the file vlist.txt both begin with v, so one unfinished path fits both
  // and the result shows whether files are offered.
  QDir().mkpath(QString::fromStdString(dir.File("videos")));
  WriteFileBytes(dir.File("vlist.txt"), "https://example.invalid/\n");
  // The path ends in the middle of a name. Adding "ideos" or "list.txt" completes it, which is how
  // the expected lists below are built.
  const QString base = QString::fromStdString(dir.Path()) + "/v";
  struct Case {
    QString option;
    QStringList expected;
  };
  // The output folder, in its long and short form, gets the folder alone. The batch file gets the
  // folder as well, since the wanted file may lie inside it.
  for (const Case& c : {Case{"--output-dir", {base + "ideos"}}, Case{"-o", {base + "ideos"}},
                        Case{"--batch-file", {base + "ideos", base + "list.txt"}}}) {
    QStringList got = Complete({"zelvo-get", c.option, base});
    // The order of the candidates does not matter. After sorting, videos stands before vlist.txt,
    // as in the expected list.
    got.sort();
    EXPECT_EQ(got, c.expected) << c.option.toStdString();
  }
}

TEST(InstalledTree, ProgramFindsItsHelpPage) {
  // One situation of the search: the folder the program lies in, the value of XDG_DATA_DIRS, the
  // language, and the page that must be found.
  struct Case {
    const char* what;
    QString programDir;
    QString dataDirs;
    QLocale::Language language;
    QString expected;
  };
  TempDir elsewhere;
  // An empty folder takes the place of locations that must not supply a page.
  const QString nowhere = QString::fromStdString(elsewhere.Path());
  // A folder that holds the English page only, as an install from before the German one did.
  TempDir englishOnly;
  const QString older = QString::fromStdString(englishOnly.Path());
  ASSERT_TRUE(QFile::copy(kPrefix + "/share/zelvo/ZelvoHelp.html", older + "/ZelvoHelp.html"));
  const QString installedPage = kPrefix + "/share/zelvo/ZelvoHelp.html";
  const QString installedGerman = kPrefix + "/share/zelvo/ZelvoHelp.de.html";
  const QString built = ZELVO_BUILD_DIR;
  const auto E = QLocale::English, D = QLocale::German, F = QLocale::French;
  // The rows fix the order of the search. A page beside the program wins over the data folders,
  // even when it is the English one and a German one lies there. A language without a page of its
  // own, French here, gets the English page. When nothing is found, the answer is still a path,
  // that of the English page beside the program.
  const Case cases[] = {
      {"installed tree", kPrefix + "/bin", nowhere, E, installedPage},
      {"installed tree, German", kPrefix + "/bin", nowhere, D, installedGerman},
      {"installed tree, French", kPrefix + "/bin", nowhere, F, installedPage},
      {"build folder", built, kPrefix + "/share", E, built + "/ZelvoHelp.html"},
      {"build folder, German", built, kPrefix + "/share", D, built + "/ZelvoHelp.de.html"},
      {"XDG data folders", nowhere, nowhere + ":" + kPrefix + "/share", E, installedPage},
      {"XDG data folders, German", nowhere, nowhere + ":" + kPrefix + "/share", D, installedGerman},
      {"no German page beside the program: its English one", older, kPrefix + "/share", D, older + "/ZelvoHelp.html"},
      {"nowhere: the page's place beside the program", nowhere, nowhere, E, nowhere + "/ZelvoHelp.html"},
      {"nowhere, German: the English page's place", nowhere, nowhere, D, nowhere + "/ZelvoHelp.html"},
  };
  for (const Case& c : cases) {
    qputenv("XDG_DATA_DIRS", c.dataDirs.toUtf8());
    // The user's own data folder is searched too, so it is pointed at the empty folder; a page
    // installed there could otherwise change the results.
    qputenv("XDG_DATA_HOME", nowhere.toUtf8());
    // Both paths are cleaned, so an answer that goes through ".." equals the direct path to the
    // same file.
    EXPECT_EQ(QDir::cleanPath(LocateHelpFile(c.programDir, QLocale(c.language))), QDir::cleanPath(c.expected))
        << c.what;
  }
  // The tests after this one run in the same process and must not inherit these folders.
  qunsetenv("XDG_DATA_DIRS");
  qunsetenv("XDG_DATA_HOME");
}

TEST(InstalledTree, AutostartStartsTheInstalledProgramByName) {
  TempDir config;
  // The entry is written below this folder, so the autostart settings of the user who runs the
  // tests stay untouched.
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.Path()));
  // Kept to be put back at the end, since other tests find their tools through PATH.
  const QByteArray path = qgetenv("PATH");
  struct Case {
    const char* what;
    QString program;
    QString searchPath;
    QString exec;
  };
  const QString installed = kPrefix + "/bin/zelvo";
  const QString built = QString(ZELVO_BUILD_DIR) + "/zelvo";
  // The bare name is expected just where PATH leads to the installed program first. In the third
  // row the build folder comes before it, so "zelvo" would start another program and the full path
  // is needed. The program in the build folder gets its full path even though PATH finds it.
  const Case cases[] = {
      {"installed, on PATH", installed, kPrefix + "/bin:/usr/bin", "zelvo"},
      {"installed, not on PATH", installed, "/usr/bin", DesktopEntryExec(installed)},
      {"another zelvo first on PATH", installed, QString(ZELVO_BUILD_DIR) + ":" + kPrefix + "/bin",
       DesktopEntryExec(installed)},
      {"build folder on PATH", built, QString(ZELVO_BUILD_DIR), DesktopEntryExec(built)},
  };
  for (const Case& c : cases) {
    qputenv("PATH", c.searchPath.toUtf8());
    // The entry is written anew for each row, so a row also shows that the text of the row before
    // has been replaced.
    SetAutoStart(true, c.program);
    QFile entry(AutostartEntryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    // The line ends on both sides demand the whole line, so "Exec=zelvo" is not found inside a
    // longer command or behind another key's name.
    EXPECT_TRUE(QString::fromUtf8(entry.readAll()).contains("\nExec=" + c.exec + "\n")) << c.what;
    EXPECT_TRUE(GetAutoStart()) << c.what;
  }
  EXPECT_TRUE(DesktopEntryExec(installed).startsWith("\"/"));  // the absolute path, quoted
  qputenv("PATH", path);
  qunsetenv("XDG_CONFIG_HOME");
}

TEST(InstalledTree, WindowIconComesFromTheThemeElseItIsTheBuiltInOne) {
  const QImage builtIn = ApplicationIcon().pixmap(48, 48).toImage();
  // The installed bitmap of exactly this size is the measure for the themed icon.
  const QImage installed(QString("%1/share/icons/hicolor/48x48/apps/%2.png").arg(kPrefix, kId));
  // The theme's index comes from the system's hicolor theme, a dependency of the package.
  QIcon::setThemeName("hicolor");
  // The installed folder comes first, so its icons are preferred to any of the same name in the
  // system's folder.
  QIcon::setThemeSearchPaths({kPrefix + "/share/icons", "/usr/share/icons"});
  const QIcon themed = ProgramIcon();
  // An icon taken from a theme carries the name it was looked up by. The checks below use that
  // name to tell where an icon came from.
  EXPECT_EQ(themed.name(), kId);
  // A difference of 0.0 means that the theme delivered the 48-pixel bitmap itself and not a scaled
  // picture of another size.
  EXPECT_EQ(MeanDifference(themed.pixmap(48, 48).toImage(), installed), 0.0);

  {
    // The window comes up with the built-in icon and takes the theme's once it runs; so do the tray and the
    // application's other windows.
    RecordingMessageBoxes boxes;
    // The message boxes are declared first, so they are destroyed after the window that was given
    // them.
    TMainFrm window(boxes);
    // No events have been handled since the window was made, so this sees the icon from the
    // constructor. It must stay before the wait, which lets the window switch.
    EXPECT_EQ(MeanDifference(window.windowIcon().pixmap(48, 48).toImage(), builtIn), 0.0);
    // The wait runs the event loop, without which the switch could not happen, and gives up after
    // 5000 milliseconds.
    const bool switched = QTest::qWaitFor([&] { return window.windowIcon().name() == kId; }, 5000);
    EXPECT_TRUE(switched);
    // Both are read after the wait, without one of their own, so they must have changed by the
    // time the window's icon has.
    EXPECT_EQ(window.TrayIcon->icon().name(), kId);
    EXPECT_EQ(QApplication::windowIcon().name(), kId);
  }

  TempDir empty;
  // Without any theme folder the lookup finds nothing, as on a system where the icon is not
  // installed, and the built-in drawing has to step in.
  QIcon::setThemeSearchPaths({QString::fromStdString(empty.Path())});
  const QIcon fallback = ProgramIcon();
  EXPECT_FALSE(fallback.isNull());
  EXPECT_EQ(MeanDifference(fallback.pixmap(48, 48).toImage(), builtIn), 0.0);
}

TEST(InstalledTree, ThemeIconsShowTheHeadersArtwork) {
  // The theme's bitmaps are rendered from the SVG, the window's own icon is drawn by the program: the two
  // must stay the same picture.
  // At 64 pixels the SVG's units are the drawing's pixels; smaller sizes place edges a little apart.
  const struct {
    int size;
    // The mean difference per channel must stay below this, on a scale up to 255. It is a mean
    // over the whole picture, so small differences along edges pass while a changed colour of a
    // large area does not.
    double within;
  } cases[] = {{48, 2.5}, {64, 1.0}};
  for (const auto& c : cases) {
    const QImage installed(QString("%1/share/icons/hicolor/%2x%2/apps/%3.png").arg(kPrefix).arg(c.size).arg(kId));
    const QImage drawn = ApplicationIcon().pixmap(c.size, c.size).toImage();
    EXPECT_LT(MeanDifference(installed, drawn), c.within) << c.size;
    // A different picture has to be more than 50 away. This shows that the measure tells pictures
    // apart, and that a result below 2.5 is not reached by just any icon.
    EXPECT_GT(MeanDifference(installed, WebButtonIcon().pixmap(c.size, c.size).toImage()), 50.0) << c.size;
  }
}

TEST(DebianPackage, BuildsWithEveryFileAndComputedDependencies) {
  TempDir out;
  const QString dir = QString::fromStdString(out.Path());
  // The package is made from the finished build folder but written to the temporary one, so no
  // older package can be picked up by the search below.
  const Output cpack =
      RunTool(ZELVO_CPACK, {"-G", "DEB", "--config", QString(ZELVO_BUILD_DIR) + "/CPackConfig.cmake", "-B", dir});
  ASSERT_EQ(cpack.code, 0) << cpack.out.toStdString() << cpack.err.toStdString();
  const QStringList debs = QDir(dir).entryList({QString("zelvo_%1_*.deb").arg(kZelvoVersion)}, QDir::Files);
  // Exactly one file must match before the first one is taken; with none, first() would have
  // nothing to return.
  ASSERT_EQ(debs.size(), 1) << cpack.out.toStdString();
  const QString deb = dir + "/" + debs.first();

  const Output contents = RunTool("dpkg-deb", {"-c", deb});
  ASSERT_EQ(contents.code, 0);
  // The space before the path and the line end after it demand the whole name, so bin/zelvo is not
  // found in the line of bin/zelvo-get. A symbolic link would be listed with its target behind the
  // name and does not match.
  for (const QString& file : InstalledFiles())
    EXPECT_TRUE(contents.out.contains(" ./usr/" + file + "\n")) << file.toStdString();

  const Output depends = RunTool("dpkg-deb", {"-f", deb, "Depends"});
  ASSERT_EQ(depends.code, 0);
  // Computed from the linked libraries, with the versions their symbols need, plus the two run-time parts.
  for (const char* package : {"libc6 (>= ", "libcurl4 (>= ", "libqt6widgets6 (>= ", "ffmpeg", "libmpv2"})
    EXPECT_TRUE(depends.out.contains(package)) << package << " in " << depends.out.toStdString();
  // A single mention shows that the library is not named a second time beside the computed entry.
  EXPECT_EQ(depends.out.count("libcurl4"), 1) << depends.out.toStdString();
  // dpkg-deb ends the field with a line break, which is trimmed before the comparison.
  EXPECT_EQ(RunTool("dpkg-deb", {"-f", deb, "Package"}).out.trimmed(), "zelvo");
  EXPECT_EQ(RunTool("dpkg-deb", {"-f", deb, "Version"}).out.trimmed(), kZelvoVersion);
  EXPECT_EQ(RunTool("dpkg-deb", {"-f", deb, "Recommends"}).out.trimmed(), "xdg-utils");

  // Debian's own checker: no error and no warning (its notes, "I:", may stay).
  const Output lintian = RunTool("lintian", {"--fail-on", "error,warning", "--tag-display-limit", "0", deb});
  // The output is searched in addition to the exit code, so that a failure prints the complaints
  // themselves. The display limit of 0 keeps the checker from cutting repeated ones short.
  static const QRegularExpression complaint(R"(^[EW]: )", QRegularExpression::MultilineOption);
  EXPECT_FALSE(complaint.match(lintian.out + lintian.err).hasMatch())
      << lintian.out.toStdString() << lintian.err.toStdString();
  EXPECT_EQ(lintian.code, 0) << lintian.out.toStdString() << lintian.err.toStdString();

  // The programs carry the hardening: read-only relocations bound at start, and the stack protector.
  for (const char* program : {"zelvo", "zelvo-get"}) {
    // The programs are read from the build folder, not from the unpacked package.
    const QString path = QString(ZELVO_BUILD_DIR) + "/" + program;
    const Output dynamic = RunTool("readelf", {"-d", "-W", path});
    // BIND_NOW makes the loader resolve all functions at start. Without it the part of the table
    // filled in on first use would have to stay writable, so GNU_RELRO alone is not enough and
    // both are checked.
    EXPECT_TRUE(dynamic.out.contains("BIND_NOW")) << program;
    EXPECT_TRUE(RunTool("readelf", {"-l", "-W", path}).out.contains("GNU_RELRO")) << program;
    // Protected functions call this symbol when the guard value on their stack has been
    // overwritten. Finding it shows that at least part of the program was built with the
    // protector.
    EXPECT_TRUE(RunTool("readelf", {"-s", "-W", path}).out.contains("__stack_chk_fail")) << program;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // No display needed, also when the test list is read at build time; the main window's settings and
  // workspace go to a private folder.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The folder is declared before the application and so is destroyed after it.
  TempDir home;
  qputenv("TMPDIR", QByteArray::fromStdString(home.Path()));
  qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(home.Path()));
  // Qt chooses its platform plugin while this object is built, so the variables above must be set
  // before it.
  QApplication app(argc, argv);
  // Qt has removed the options it knows from the arguments by now, and GoogleTest takes its own
  // from the rest.
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
