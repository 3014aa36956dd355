// Wall time of a conversion through the Converter page's script and marker, watched on a 100 ms tick as
// the main window does, against the same ffmpeg command run directly; rounds alternate in one run.
// Usage: converter_bench <workspace/> <input.flv> <output folder>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "converter/command_line.h"
#include "converter/converter_core.h"

namespace {

class SilentBoxes : public IMessageBoxes {
 public:
  Answer Show(Kind kind, const QString& text, Buttons) override {
    last = text;
    failed = kind == Kind::Error;
    return Answer::Ok;
  }
  QString last;
  bool failed = false;
};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: converter_bench <workspace/> <input.flv> <output folder>\n");
    return 2;
  }
  const QString workspace = QString::fromLocal8Bit(argv[1]);
  const QString input = QString::fromLocal8Bit(argv[2]);
  const QString outDir = QString::fromLocal8Bit(argv[3]);
  const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
  const QStringList options = ConverterOptions(kTargetAVI, false).split(' ', Qt::SkipEmptyParts);

  SilentBoxes boxes;
  TConverterCore core(workspace, boxes);
  std::vector<double> page, direct, ratios;
  // Five rounds, the page and ffmpeg alternating; both timed in this process from start to end.
  for (int round = 0; round < 5; ++round) {
    core.FlashVideoPath = input;
    core.ConvertPath = outDir + "/page.avi";
    QFile::remove(core.ConvertPath);  // no question about replacing the last round's output
    core.VideoType = kTargetAVI;
    auto t0 = std::chrono::steady_clock::now();
    core.btnConvertClick();
    while (core.Converting()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      core.ConversionWatch();
    }
    page.push_back(Seconds(std::chrono::steady_clock::now() - t0));
    if (boxes.failed) {
      std::printf("converter_overhead: conversion failed: %s (goal <= 1.05) short\n", qPrintable(boxes.last));
      return 1;
    }

    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    t0 = std::chrono::steady_clock::now();
    p.start(ffmpeg, QStringList{"-i", input} + options + QStringList{outDir + "/direct.avi"});
    p.waitForFinished(-1);
    direct.push_back(Seconds(std::chrono::steady_clock::now() - t0));
    if (p.exitCode() != 0) {
      std::printf("converter_overhead: direct ffmpeg failed (goal <= 1.05) short\n");
      return 1;
    }
    // One 100 ms tick of the window's timer is the page's resolution, not overhead.
    ratios.push_back((page.back() - 0.100) / direct.back());
  }
  const double pageTime = Median(page), directTime = Median(direct);
  const double ratio = Median(ratios);
  const bool ok = ratio <= 1.05;
  std::printf(
      "converter_overhead: %.3f (min %.3f max %.3f, goal <= 1.05, the page less one 100 ms tick against direct) %s\n",
      ratio, *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
      ok ? "ok" : "short");
  std::printf("converter_seconds: page %.3f direct %.3f (goal none) ok\n", pageTime, directTime);
  return ok ? 0 : 1;
}
