#include "converter/converter_core.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <utility>

#include "converter/command_line.h"
#include "engine/download_item.h"
#include "engine/download_thread.h"
#include "shell/settings_store.h"
#include "shell/workspace_files.h"

namespace {

using Kind = IMessageBoxes::Kind;
using Buttons = IMessageBoxes::Buttons;

bool IsBlank(const QString& text) {
  for (QChar c : text)
    if (c != QLatin1Char(' ')) return false;
  return true;
}

QString FileNameOf(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

std::int64_t SizeOf(const QString& path) { return GetFileSize(QFile::encodeName(path).toStdString()); }

}  // namespace

TConverterCore::TConverterCore(QString workspaceDir, IMessageBoxes& boxes)
    : workspace_(std::move(workspaceDir)), boxes_(boxes) {}

void TConverterCore::Changed() {
  if (OnChanged) OnChanged();
}

void TConverterCore::btnLoadFLVClick(IFilePicker& picker, const QString& converterFolder) {
  const std::optional<QString> chosen = picker.OpenFile(FlvOpenFilter());
  if (!chosen) return;
  FlashVideoPath = *chosen;
  if (IsBlank(ConvertPath))
    ConvertPath = converterFolder + ReplaceTargetExtension(FileNameOf(*chosen), TargetExtension(VideoType));
  Changed();
}

void TConverterCore::rgVideoTypeClick(int index) {
  VideoType = index;
  if (!IsBlank(ConvertPath)) ConvertPath = ReplaceTargetExtension(ConvertPath, TargetExtension(VideoType));
  Changed();
}

void TConverterCore::btnSaveToClick(IFilePicker& picker) {
  const std::optional<IFilePicker::SavePick> chosen = picker.SaveFile(ConvertSaveFilters());
  if (!chosen) return;
  const int target = TargetOfSaveFilter(chosen->filter);
  if (target >= 0) VideoType = target;
  ConvertPath = ReplaceTargetExtension(chosen->file, TargetExtension(VideoType));
  Changed();
}

bool TConverterCore::btnGotoConvertClick(const TDownloadItem* item) {
  if (item == nullptr) {
    boxes_.Show(Kind::Information, QStringLiteral("Please select a file!"), Buttons::Ok);
    return false;
  }
  if (item->Downloading) {
    boxes_.Show(Kind::Information, QStringLiteral("Cannot convert now - downloading the file!"), Buttons::Ok);
    return false;
  }
  if (!item->Completed) {
    boxes_.Show(Kind::Information, QStringLiteral("Cannot convert - first need to download the file!"), Buttons::Ok);
    return false;
  }
  FlashVideoPath = QFile::decodeName(QByteArray::fromStdString(item->FileName));
  // A download goes to the default converted-video folder, not to the converter folder setting.
  if (IsBlank(ConvertPath))
    ConvertPath =
        DefaultConverterFolder() + ReplaceTargetExtension(FileNameOf(FlashVideoPath), TargetExtension(VideoType));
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
    boxes_.Show(Kind::Error, QStringLiteral("Cannot find the FLV file!"), Buttons::Ok);
    return;
  }
  if (IsBlank(ConvertPath)) return;
  if (!ConverterInstalled()) {
    boxes_.Show(Kind::Error,
                QStringLiteral("Cannot find the converter (ffmpeg)! Please install the \"ffmpeg\" package "
                               "and start Zelvo again."),
                Buttons::Ok);
    return;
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

  const QString output = QDir::current().absoluteFilePath(ConvertPath);
  QDir().mkpath(QFileInfo(output).absolutePath());
  outputBefore_ = StampOf(output);

  const bool written = WriteWorkspaceFile(MarkerPath(), QByteArray()) &&
                       WriteWorkspaceFile(ScriptPath(), QFile::encodeName(ConversionScript(ConverterCommandLine(
                                                            FlashVideoPath, ConvertPath, VideoType, SameQuality))));

  converting_ = true;
  GaugePosition = 0;
  GaugeMax = SizeOf(FlashVideoPath) * (SameQuality ? 4 : 1);
  Changed();

  if (!written || !process_.Start(ScriptPath(), workspace_)) FinishConversion(false);
}

void TConverterCore::DisableConverterControls() {
  ControlsEnabled = false;
  ConvertCaption = QStringLiteral("Stop");
  Changed();
}

void TConverterCore::EnableConverterControls() {
  ControlsEnabled = true;
  ConvertCaption = QStringLiteral("Convert");
  Changed();
}

void TConverterCore::ConversionWatch() {
  if (!converting_) return;
  // Our shell ends right after removing the marker. A marker gone while it still runs was removed by
  // someone else (a script left running by an earlier copy of the program): the run goes on, and the
  // watch never waits for it.
  if (process_.Running()) {
    GaugePosition = SizeOf(ConvertPath);
    Changed();
    return;
  }
  // The shell has ended: with the marker still there, it was ended before its second step.
  FinishConversion(!QFileInfo::exists(MarkerPath()));
}

void TConverterCore::FinishConversion(bool scriptEnded) {
  GaugePosition = GaugeMax;
  converting_ = false;
  EnableConverterControls();
  // A file left from an earlier run that this run did not write is no success.
  const OutputStamp after = StampOf(QDir::current().absoluteFilePath(ConvertPath));
  const bool written = after.exists != outputBefore_.exists || after.inode != outputBefore_.inode ||
                       after.size != outputBefore_.size || after.modified.tv_sec != outputBefore_.modified.tv_sec ||
                       after.modified.tv_nsec != outputBefore_.modified.tv_nsec;
  if (scriptEnded && written && SizeOf(ConvertPath) > 0)
    boxes_.Show(Kind::Information, QStringLiteral("Converting was completed!"), Buttons::Ok);
  else
    boxes_.Show(Kind::Error, QStringLiteral("It was an error during converting!"), Buttons::Ok);
}

void TConverterCore::StopConversion() {
  process_.KillGroup();
  QFile::remove(ScriptPath());
  converting_ = false;
  EnableConverterControls();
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
