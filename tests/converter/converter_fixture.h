#pragma once
// Real files for converter tests: a workspace with "cnvrt.exe" pointing at the installed ffmpeg, a small
// FLV made by ffmpeg, ffprobe to read results back, and the person at the file dialogs.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

#include "common/scripted_picker.h"
#include "common/test_server.h"

inline QString Q(const std::string& s) { return QString::fromStdString(s); }

// Runs a program to its end; its exit code, or -1 when it could not run.
inline int RunProgram(const QString& program, const QStringList& args, QByteArray* out = nullptr) {
  QProcess p;
  p.setProgram(program);
  p.setArguments(args);
  p.setStandardInputFile(QProcess::nullDevice());
  p.start();
  if (!p.waitForFinished(120000)) return -1;
  if (out) *out = p.readAllStandardOutput();
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A workspace folder as the window prepares it: private, with "cnvrt.exe" running ffmpeg.
struct TestWorkspace {
  TempDir dir;
  QString Path() const { return Q(dir.Path()) + "/"; }
  TestWorkspace() {
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (ffmpeg.isEmpty() || !QFile::link(ffmpeg, Path() + "cnvrt.exe"))
      throw std::runtime_error("ffmpeg is needed for the converter tests");
  }
};

// Makes a 2 s FLV (FLV1 video, MP3 audio, 160x120) at path.
inline void MakeSmallFlv(const QString& path) {
  const int rc =
      RunProgram("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=2:size=160x120:rate=15", "-f",
                            "lavfi", "-i", "sine=duration=2", "-c:v", "flv1", "-c:a", "libmp3lame", path});
  if (rc != 0) throw std::runtime_error("could not make the test FLV");
}

// The duration ffprobe reads from a file; nothing when it cannot read one.
inline std::optional<double> ProbeDuration(const QString& path) {
  QByteArray out;
  if (RunProgram("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path}, &out) != 0)
    return std::nullopt;
  bool ok = false;
  const double d = out.trimmed().toDouble(&ok);
  if (!ok) return std::nullopt;
  return d;
}

// The codec of the first audio stream, as ffprobe names it.
inline QString ProbeAudioCodec(const QString& path) {
  QByteArray out;
  if (RunProgram(
          "ffprobe",
          {"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=codec_name", "-of", "csv=p=0", path},
          &out) != 0)
    return {};
  return QString::fromLatin1(out.trimmed());
}

// Calls tick every 20 ms until done() holds; false when it did not within a minute.
template <class Tick, class Done>
bool PollUntil(Tick tick, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    tick();
  }
  return true;
}
