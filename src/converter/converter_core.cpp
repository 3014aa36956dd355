#include "converter/converter_core.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <string>
#include <utility>

#include "converter/audio_export.h"
#include "converter/command_line.h"
#include "engine/download_item.h"
#include "engine/download_thread.h"
#include "engine/job_outcome.h"
#include "shell/settings_store.h"
#include "shell/web_links.h"
#include "shell/workspace_files.h"

namespace {

using Kind = IMessageBoxes::Kind;
using Buttons = IMessageBoxes::Buttons;

// Where the shell finds its script; below the descriptors a shell moves its own files to.
constexpr int kScriptFd = 3;

bool IsBlank(const QString& text) {
  for (QChar c : text)
    if (c != QLatin1Char(' ')) return false;
  return true;
}

QString FileNameOf(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// The converter's own report files, read only while they are the regular files of ours made for this run.
bool OpenReport(const QString& path, QFile& file) {
  const int fd = OpenWorkspaceFile(path);
  if (fd < 0) return false;
  if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return true;
  ::close(fd);
  return false;
}

QString FolderOf(const QString& path) {
  if (IsBlank(path)) return {};
  const QFileInfo info(QDir::cleanPath(QDir::current().absoluteFilePath(path)));
  return info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

}  // namespace

TConverterCore::TConverterCore(QString workspaceDir, IMessageBoxes& boxes)
    : workspace_(std::move(workspaceDir)), boxes_(boxes) {}

QString TConverterCore::OutputExtension() const {
  if (VideoType != kTargetAudioCopy || FlashVideoPath.isEmpty()) return TargetExtension(VideoType);
  const std::string ffprobe = FindProgramOnPath("ffprobe");
  if (ffprobe.empty()) return TargetExtension(VideoType);
  return AudioTrackExtension(ProbeAudioCodec(ffprobe, QFile::encodeName(FlashVideoPath).toStdString()));
}

void TConverterCore::Changed() {
  if (OnChanged) OnChanged();
}

void TConverterCore::btnLoadFLVClick(IFilePicker& picker, const QString& converterFolder) {
  // The dialog opens where the current input is, else in the converter folder.
  QString start = FolderOf(FlashVideoPath);
  if (start.isEmpty() || !QFileInfo(start).isDir()) start = FolderOf(converterFolder);
  const std::optional<IFilePicker::Pick> chosen = picker.Open({.Filters = FlvOpenFilter(), .Start = start});
  if (!chosen) return;
  FlashVideoPath = chosen->File;
  if (IsBlank(ConvertPath))
    ConvertPath = converterFolder + ReplaceTargetExtension(FileNameOf(chosen->File), OutputExtension());
  Changed();
}

void TConverterCore::rgVideoTypeClick(int index) {
  VideoType = index;
  if (!IsBlank(ConvertPath)) ConvertPath = ReplaceTargetExtension(ConvertPath, OutputExtension());
  Changed();
}

void TConverterCore::btnSaveToClick(IFilePicker& picker, const QString& converterFolder) {
  // The dialog proposes the output already chosen, else opens in the converter folder; its filter is
  // the selected target's.
  QString start = IsBlank(ConvertPath) ? QString() : QDir::current().absoluteFilePath(ConvertPath);
  if (start.isEmpty() || !QFileInfo(FolderOf(start)).isDir()) start = FolderOf(converterFolder);
  const std::optional<IFilePicker::Pick> chosen =
      picker.Save({.Filters = ConvertSaveFilters().join(QStringLiteral(";;")),
                   .SelectedFilter = SaveFilterOfTarget(VideoType),
                   .Start = start});
  if (!chosen) return;
  const int target = TargetOfSaveFilter(chosen->Filter);
  if (target >= 0) VideoType = target;
  ConvertPath = ReplaceTargetExtension(chosen->File, OutputExtension());
  Changed();
}

bool TConverterCore::btnGotoConvertClick(const TDownloadItem* item) {
  if (item == nullptr) {
    boxes_.Show(Kind::Information, tr("Please select a file!"), Buttons::Ok);
    return false;
  }
  if (item->Downloading) {
    boxes_.Show(Kind::Information, tr("Cannot convert now - downloading the file!"), Buttons::Ok);
    return false;
  }
  if (!item->Completed) {
    boxes_.Show(Kind::Information, tr("Cannot convert - first need to download the file!"), Buttons::Ok);
    return false;
  }
  FlashVideoPath = QFile::decodeName(QByteArray::fromStdString(item->FileName));
  // A download goes to the default converted-video folder, not to the converter folder setting.
  if (IsBlank(ConvertPath))
    ConvertPath = DefaultConverterFolder() + ReplaceTargetExtension(FileNameOf(FlashVideoPath), OutputExtension());
  Changed();
  return true;
}

void TConverterCore::btnConvertClick() {
  if (converting_) {
    StopConversion();
    return;
  }
  const QFileInfo input(FlashVideoPath);
  if (FlashVideoPath.isEmpty() || !input.exists() || input.isDir()) {
    boxes_.Show(Kind::Error, tr("Cannot find the FLV file!"), Buttons::Ok);
    return;
  }
  if (IsBlank(ConvertPath)) return;
  // The audio track as it is goes into the container its codec fits, whatever the name said.
  if (VideoType == kTargetAudioCopy) {
    ConvertPath = ReplaceTargetExtension(ConvertPath, OutputExtension());
    Changed();
  }
  if (!ConverterInstalled()) {
    boxes_.Show(Kind::Error, QCoreApplication::translate("EngineError", kFfmpegMissingText), Buttons::Ok);
    return;
  }
  // An earlier result is not replaced without a word.
  const QFileInfo output(QDir::current().absoluteFilePath(ConvertPath));
  if (output.exists()) {
    const QString question = tr("The file %1 already exists. Replace it?").arg(output.fileName());
    if (boxes_.Show(Kind::Warning, question, Buttons::YesNo) != IMessageBoxes::Answer::Yes) return;
  }
  StartConversion();
}

bool TConverterCore::ConverterInstalled() const {
  if (workspace_.isEmpty()) return false;
  // The converter runs only as the link we staged: a link of ours to the ffmpeg on PATH.
  const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
  struct stat st {};
  if (ffmpeg.isEmpty() || lstat(QFile::encodeName(ConverterPath()).constData(), &st) != 0 || !S_ISLNK(st.st_mode) ||
      st.st_uid != geteuid())
    return false;
  const QFileInfo converter(ConverterPath());
  return converter.symLinkTarget() == QFileInfo(ffmpeg).absoluteFilePath() && converter.isExecutable();
}

void TConverterCore::StartConversion() {
  DisableConverterControls();
  GaugeShowsPercent = true;

  output_ = QDir::current().absoluteFilePath(ConvertPath);
  QDir().mkpath(QFileInfo(output_).absolutePath());
  outputBefore_ = StampOf(output_);
  report_ = {};
  reportsRead_ = 0;

  const bool written =
      WriteWorkspaceFile(MarkerPath(), QByteArray()) && WriteWorkspaceFile(ProgressPath(), QByteArray()) &&
      WriteWorkspaceFile(LogPath(), QByteArray()) &&
      WriteWorkspaceFile(ScriptPath(), QFile::encodeName(ConversionScript(ConverterCommandLine(
                                           FlashVideoPath, ConvertPath, VideoType, SameQuality, ProgressPath()))));

  converting_ = true;
  // The gauge counts media time done against the input's duration, once the converter has told it.
  GaugePosition = 0;
  GaugeMax = 0;
  Changed();

  if (!written || !StartScript()) FinishConversion(false);
}

bool TConverterCore::StartScript() {
  // The shell reads the script we checked, through a descriptor, never a file put in its place.
  const int scriptFd = OpenWorkspaceFile(ScriptPath());
  if (scriptFd < 0) return false;
  ChildProcess::Options options;
  options.program = "/bin/sh";
  options.arguments = {options.program, "/dev/fd/" + std::to_string(kScriptFd)};
  options.workingDir = QFile::encodeName(workspace_).toStdString();
  options.errorFile = QFile::encodeName(LogPath()).toStdString();
  options.passed = {{scriptFd, kScriptFd}};
  // Its own group, so that Stop reaches the converter under the shell too.
  options.ownGroup = true;
  options.allSignalsDefault = true;
  const bool started = process_.Start(options) == ChildProcess::StartResult::Running;
  ::close(scriptFd);
  return started;
}

void TConverterCore::DisableConverterControls() {
  ControlsEnabled = false;
  ConvertCaption = tr("Stop");
  Changed();
}

void TConverterCore::EnableConverterControls() {
  ControlsEnabled = true;
  ConvertCaption = tr("Convert");
  Changed();
}

void TConverterCore::ConversionWatch() {
  if (!converting_) return;
  // Our shell ends right after removing the marker. A marker gone while it still runs was removed by
  // someone else (a script left running by an earlier copy of the program): the run goes on, and the
  // watch never waits for it.
  if (process_.Running()) {
    ReadReports();
    Changed();
    return;
  }
  // The shell has ended: with the marker still there, it was ended before its second step.
  ReadReports();
  FinishConversion(!QFileInfo::exists(MarkerPath()));
}

void TConverterCore::ReadReports() {
  if (report_.durationMs < 0) {
    QFile log;
    if (OpenReport(LogPath(), log)) report_.durationMs = DurationFromLog(log.read(64 * 1024));
  }
  QFile reports;
  if (OpenReport(ProgressPath(), reports) && reports.seek(reportsRead_)) {
    const QByteArray fresh = reports.readAll();
    const qsizetype complete = fresh.lastIndexOf('\n') + 1;  // a line still being written waits
    ReadProgressReports(fresh.left(complete), report_);
    reportsRead_ += complete;
  }
  if (report_.durationMs <= 0) return;
  GaugeMax = report_.durationMs;
  // Full only when the run is over: the last frames and the closing of the file still take time.
  GaugePosition = std::max(GaugePosition, std::clamp<std::int64_t>(report_.doneMs, 0, GaugeMax - 1));
}

void TConverterCore::FinishConversion(bool scriptEnded) {
  converting_ = false;
  EnableConverterControls();
  // A file left from an earlier run that this run did not write is no success.
  const OutputStamp after = StampOf(output_);
  const bool written = after.exists != outputBefore_.exists || after.inode != outputBefore_.inode ||
                       after.size != outputBefore_.size || after.modified.tv_sec != outputBefore_.modified.tv_sec ||
                       after.modified.tv_nsec != outputBefore_.modified.tv_nsec;
  QByteArray log;
  if (QFile file; OpenReport(LogPath(), file)) log = file.readAll();
  RemoveRunFiles();
  if (scriptEnded && written && after.size > 0) {
    if (GaugeMax <= 0) GaugeMax = 1;  // a duration never told: the end is still the end
    GaugePosition = GaugeMax;
    Changed();
    if (OnEnded) OnEnded(true, output_, {});
    boxes_.Show(Kind::Information, tr("Converting was completed!\n%1").arg(output_), Buttons::Ok);
    return;
  }
  // What is left of a failed run is no video: it goes, unless the run never touched it.
  if (written) RemoveOutputOfThisRun();
  Changed();
  QString text = tr("It was an error during converting!");
  const QString cause = LastErrorLine(log);
  if (!cause.isEmpty()) text += QLatin1Char('\n') + cause;
  if (OnEnded) OnEnded(false, output_, cause);
  boxes_.Show(Kind::Error, text, Buttons::Ok);
}

void TConverterCore::StopConversion() {
  process_.Kill();
  process_.Wait();
  QFile::remove(ScriptPath());
  RemoveRunFiles();
  converting_ = false;
  EnableConverterControls();
  RemoveOutputOfThisRun();
  boxes_.Show(Kind::Information, tr("Converting was stopped."), Buttons::Ok);
}

void TConverterCore::StopAtExit() {
  if (!converting_) return;
  process_.Kill();
  process_.Wait();
  converting_ = false;
  // The script removes the marker as its last step: with the marker gone it had ended on its own, as the
  // watch would have found at its next tick.
  const bool scriptEnded = !QFileInfo::exists(MarkerPath());
  QFile::remove(ScriptPath());
  QFile::remove(MarkerPath());
  RemoveRunFiles();
  if (!scriptEnded || StampOf(output_).size <= 0) RemoveOutputOfThisRun();
}

void TConverterCore::RemoveOutputOfThisRun() {
  const OutputStamp now = StampOf(output_);
  if (!now.exists) return;
  const bool touched = !outputBefore_.exists || now.inode != outputBefore_.inode || now.size != outputBefore_.size ||
                       now.modified.tv_sec != outputBefore_.modified.tv_sec ||
                       now.modified.tv_nsec != outputBefore_.modified.tv_nsec;
  if (touched) QFile::remove(output_);
}

void TConverterCore::RemoveRunFiles() {
  QFile::remove(ProgressPath());
  QFile::remove(LogPath());
}

TConverterCore::OutputStamp TConverterCore::StampOf(const QString& path) {
  OutputStamp stamp;
  struct stat st {};
  if (stat(QFile::encodeName(path).constData(), &st) != 0) return stamp;
  stamp.exists = true;
  stamp.size = st.st_size;
  stamp.inode = st.st_ino;
  stamp.modified = st.st_mtim;
  return stamp;
}
