#pragma once
// One running copy per user session, keyed on the application title.
#include <QString>

class TSingleInstance {
 public:
  // The lock lives in the runtime folder of runtime_folder.h (or the given folder).
  explicit TSingleInstance(const QString& key, const QString& folder = {});
  ~TSingleInstance();
  TSingleInstance(const TSingleInstance&) = delete;
  TSingleInstance& operator=(const TSingleInstance&) = delete;

  // False only while another live process holds the key; when true the key is ours until this object goes,
  // unless no lock could be had at all (no folder of ours, a file system without locks): a broken lock never
  // keeps the program from starting.
  bool TryAcquire();
  // Empty when there is no folder of ours to hold it.
  QString LockPath() const { return path_; }

 private:
  QString path_;
  int fd_ = -1;
};

inline constexpr const char* kRunningYetText = QT_TRANSLATE_NOOP("TSingleInstance", "The Zelvo is running yet!");
