#pragma once
// Keeps the download list between runs when the user asks for it: brings the kept rows back at start,
// saves the list at most once a second while it changes, and once more when the program ends.
#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>

#include "downloads/kept_list.h"
#include "shell/message_boxes.h"
#include "shell/options_state.h"

class TDownloadList;

class TListKeeper : public QObject {
  Q_DECLARE_TR_FUNCTIONS(TListKeeper)

 public:
  static constexpr int kSaveDelayMs = 1000;
  // A kept file longer than this is read on a thread of its own, and its rows come back a part at a time
  // between the window's other work: the window shows at once, and the rows follow.
  static constexpr qint64 kReadAtOnceBytes = 1 << 20;
  static constexpr int kPartMs = 30;

  TListKeeper(TDownloadList& list, const TOptionsState& options, IMessageBoxes& boxes, QString path);
  ~TListKeeper() override;  // waits for a write under way

  // After the settings were loaded or confirmed. The first time, with keeping on, the kept rows come
  // back. Turned on later, the list is saved as it stands; off, the kept file is removed.
  void SettingsApplied();
  // The list changed: it is saved within a second, together with whatever else changes meanwhile.
  void Changed();
  // A pending save is made now and every write has reached the disk when it returns (the program ends).
  void Flush();
  // Takes the list as it stands and hands it to the writer; the window's thread does not wait for the
  // disk. Returns at once.
  void Save();
  // Waits until the writes handed over so far are on disk.
  void WaitForWrites();
  // True while kept rows are being read or brought back; changes meanwhile are saved once they are back.
  bool Restoring() const { return restoring_; }
  // Waits until the kept rows are read and brings the rest back at once.
  void FinishRestoring();

  const QString& Path() const { return path_; }
  // Writes finished so far.
  int Saves() const { return saves_.load(); }

 private:
  void WriteFinished(bool ok, const QString& error);
  // The kept file has been read: says what was wrong with it and starts bringing its rows back.
  void Read(TKeptListLoad load, bool atOnce);
  void RestorePart();
  void RestoreRest();
  void Restored();

  TDownloadList& list_;
  const TOptionsState& options_;
  IMessageBoxes& boxes_;
  QString path_;
  QTimer timer_;
  bool started_ = false;
  bool keeping_ = false;
  bool dirty_ = false;
  // A damaged file that could not be moved aside is never written over: nothing is saved this run.
  bool blocked_ = false;
  bool saveErrorShown_ = false;
  std::atomic<int> saves_{0};
  // One write at a time, off the window's thread; the next save waits for the one before.
  std::thread writer_;
  // Reads a long kept file; the rows read, and how many of them are back in the list.
  std::thread reader_;
  std::unique_ptr<TKeptListLoad> read_;
  std::size_t restored_ = 0;
  bool restoring_ = false;
};

// The error box text for a kept list that could not be read.
QString DamagedListText(const QString& path, const QString& keptAside, const QString& problem);
