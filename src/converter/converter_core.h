#pragma once
// The Converter page without its widgets: what its controls hold, its handlers, the conversion run with its
// marker "~tmp.cnv" and script "~tmp.bat" in the workspace, and the watch on the window's timer.
#include <sys/stat.h>

#include <QCoreApplication>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "converter/command_line.h"
#include "engine/child_process.h"
#include "shell/file_picker.h"
#include "shell/message_boxes.h"

struct TDownloadItem;

class TConverterCore {
  Q_DECLARE_TR_FUNCTIONS(TConverterCore)

 public:
  // workspaceDir ends with "/" (empty when there is no workspace).
  TConverterCore(QString workspaceDir, IMessageBoxes& boxes);

  // What the controls show; the widget mirrors these after each change (OnChanged).
  QString FlashVideoPath;       // edtFlashVideoPath
  QString ConvertPath;          // edtConvertPath (the person may type it)
  int VideoType = 0;            // rgVideoType item
  bool SameQuality = false;     // cbSameQuality
  bool ControlsEnabled = true;  // the six inputs
  QString ConvertCaption = tr("Convert");
  bool GaugeShowsPercent = false;
  std::int64_t GaugeMax = 100;
  std::int64_t GaugePosition = 0;
  std::function<void()> OnChanged;
  // A run ended by itself (not stopped): whether it made its output, the output's path, and the converter's
  // own words on a failure. Called before the box that says the same.
  std::function<void(bool succeeded, const QString& output, const QString& reason)> OnEnded;

  bool Converting() const { return converting_; }
  // The output's extension for the chosen target; for the audio track as it is, the one its codec fits
  // (read from the input with ffprobe).
  QString OutputExtension() const;
  QString MarkerPath() const { return workspace_ + QStringLiteral("~tmp.cnv"); }
  QString ScriptPath() const { return workspace_ + QStringLiteral("~tmp.bat"); }
  QString ConverterPath() const { return workspace_ + QStringLiteral("cnvrt.exe"); }
  // The converter's progress reports and its log during a run.
  QString ProgressPath() const { return workspace_ + QStringLiteral("~tmp.prg"); }
  QString LogPath() const { return workspace_ + QStringLiteral("~tmp.log"); }
  // The process group of the running script; 0 when none.
  pid_t ScriptGroup() const { return process_.Id(); }

  // Handlers. converterFolder is the live converter folder setting (ends with "/").
  void btnLoadFLVClick(IFilePicker& picker, const QString& converterFolder);
  void rgVideoTypeClick(int index);
  void btnSaveToClick(IFilePicker& picker, const QString& converterFolder = {});
  // True when the input was taken and the Converter page should become active.
  bool btnGotoConvertClick(const TDownloadItem* item);
  void btnConvertClick();
  void StartConversion();
  void DisableConverterControls();
  void EnableConverterControls();
  // One timer tick; does nothing unless a run is going.
  void ConversionWatch();
  // The program ends: a run still going is stopped without a word and leaves nothing in the workspace, its
  // marker included, nor an unfinished output. A run that got to its end keeps its output.
  void StopAtExit();

 private:
  struct OutputStamp {
    bool exists = false;
    std::int64_t size = 0;
    ino_t inode = 0;
    timespec modified{};
  };
  static OutputStamp StampOf(const QString& path);
  bool ConverterInstalled() const;
  // Runs /bin/sh on the script in the workspace, hidden, its error output going to the log.
  bool StartScript();
  void StopConversion();
  void FinishConversion(bool scriptEnded);
  void Changed();
  void ReadReports();
  // Removes the output when this run created or rewrote it; a file it never touched stays.
  void RemoveOutputOfThisRun();
  void RemoveRunFiles();

  QString workspace_;
  IMessageBoxes& boxes_;
  bool converting_ = false;
  // The running script, in a process group of its own.
  ChildProcess process_;
  OutputStamp outputBefore_;
  QString output_;  // the absolute output path of the run
  TConverterReport report_;
  qint64 reportsRead_ = 0;
};
