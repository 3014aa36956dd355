// The memory a long download list takes, against a plain QTreeWidget showing the same texts. Both run offscreen
// in this one program, so both have the same libraries; each prints its resident memory in KiB once its rows
// are shown.
//   list_memory_bench list FILE [TEXTS]   imports FILE of addresses into the Downloader page's list; with
//                                         TEXTS, then writes the rows' texts there, one cell a line
//   list_memory_bench tree TEXTS          a QTreeWidget of five columns with those texts, nothing else
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QTextStream>
#include <QTreeWidget>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "downloads/download_list.h"
#include "downloads/downloader_panel.h"

namespace {

class SilentBoxes : public IMessageBoxes {
 public:
  Answer Show(Kind, const QString& text, Buttons) override {
    std::fprintf(stderr, "box: %s\n", text.toUtf8().constData());
    return Answer::Ok;
  }
};

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Shows the view and lets it lay out and paint, as a person would see it.
void Show(QWidget& widget) {
  widget.resize(602, 400);
  widget.show();
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 3) return 2;
  const QString path = QString::fromLocal8Bit(argv[2]);

  if (std::strcmp(argv[1], "list") == 0) {
    SilentBoxes boxes;
    TOptionsState options;
    options.SavePath = QStringLiteral("/tmp/");
    TDownloaderPanel page(boxes, options);
    Show(page);
    if (!page.List().LoadList(path)) return 1;
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    std::printf("%ld\n", ResidentKiB());
    if (argc > 3) {
      QFile out(QString::fromLocal8Bit(argv[3]));
      if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
      QTextStream texts(&out);
      const QTreeWidget& tree = *page.lvDownloader;
      for (int row = 0; row < tree.topLevelItemCount(); ++row)
        for (int column = 0; column < tree.columnCount(); ++column)
          texts << tree.topLevelItem(row)->text(column) << '\n';
    }
    return 0;
  }
  if (std::strcmp(argv[1], "tree") == 0) {
    QTreeWidget tree;
    tree.setColumnCount(5);
    tree.setHeaderLabels({QStringLiteral("Video Name"), QStringLiteral("Type"), QStringLiteral("Get From"),
                          QStringLiteral("Status (%)"), QStringLiteral("Size (KB)")});
    tree.setRootIsDecorated(false);
    tree.setUniformRowHeights(true);
    Show(tree);
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return 1;
    QTextStream texts(&in);
    // A text equal to the one above it shares its string, as a program's constant texts ("FLV", "0") would.
    QStringList row, above(5);
    for (QString line; texts.readLineInto(&line);) {
      const int column = static_cast<int>(row.size());
      if (line != above[column]) above[column] = QString(line.constData(), line.size());  // of its own size
      row << above[column];
      if (row.size() == 5) {
        tree.addTopLevelItem(new QTreeWidgetItem(row));
        row.clear();
      }
    }
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    std::printf("%ld\n", ResidentKiB());
    return 0;
  }
  return 2;
}
