#pragma once
// The folder of ours where the single-instance lock and the workspace live. Never a fixed name in a folder
// that others can write into: whoever put something there first could keep Zelvo from starting, or take
// its converter and player away.
#include <QString>

struct TRuntimeFolder {
  QString Dir;    // with a trailing "/"; empty when the folder was refused
  QString Error;  // why it was refused
};

// The user's cache folder: $XDG_CACHE_HOME when it is an absolute path, else ~/.cache.
QString UserCacheHome();

// runtimeDir ($XDG_RUNTIME_DIR) + "/" when it is an absolute path to a folder of ours that others cannot
// write into; else cacheHome + "/zelvo/runtime-" + this machine's name + "/" (a home shared between
// machines gives each its own).
QString RuntimeFolderPath(const QString& cacheHome, const QString& runtimeDir = {});

// The folder above, ready. The login's runtime folder is taken as it is. Otherwise "zelvo" in cacheHome is
// made (0700), or must be a real folder of ours, closed to others if it was open; the machine's folder in
// it is made with mode 0700, or must be a real folder of ours with exactly that mode: one that was ever open
// to others may hold what they planted.
TRuntimeFolder PrepareRuntimeFolder(const QString& cacheHome, const QString& runtimeDir = {});

// PrepareRuntimeFolder for this login: UserCacheHome() and $XDG_RUNTIME_DIR.
TRuntimeFolder PrepareRuntimeFolder();
