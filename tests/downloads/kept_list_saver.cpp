// Saves a kept list over and over, alternating between two versions of different lengths, until it is
// killed. It says "saved" after each save; the crash-safety test kills it in the middle of one.
//   kept_list_saver PATH
#include <QCoreApplication>
#include <cstdio>

#include "downloads/kept_list.h"
#include "kept_rows.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) return 2;
  const QString path = QString::fromLocal8Bit(argv[1]);
  const std::vector<TKeptRow> versions[] = {SaverVersion(0), SaverVersion(1)};
  for (unsigned long n = 0;; ++n) {
    QString error;
    if (!SaveKeptList(path, versions[n % 2], &error)) {
      std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
      return 1;
    }
    std::puts("saved");
    std::fflush(stdout);
  }
}
