#pragma once
// One running copy per user session, keyed on the application title.
#include <QLockFile>
#include <QString>
#include <memory>

class TSingleInstance {
 public:
  // The lock lives in the user's runtime folder (or the given folder).
  explicit TSingleInstance(const QString& key, const QString& folder = {});
  // True when no other live process holds the key; the key is then ours until this object goes.
  bool TryAcquire();
  QString LockPath() const { return path_; }

 private:
  QString path_;
  std::unique_ptr<QLockFile> lock_;
};

inline constexpr const char* kRunningYetText = "The Zelvo is running yet!";
