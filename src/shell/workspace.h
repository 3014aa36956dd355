#pragma once
// The private per-user workspace where the converter is staged and the player slots live. The program runs
// a file from it, so it must be a real folder of ours that nobody else can write into.
#include <QString>
#include <QStringList>

struct TWorkspace {
  QString Dir;    // with a trailing "/"; empty when the folder was refused
  QString Error;  // why it was refused, for the error box
};

// "zelvo/" in the runtime folder of runtime_folder.h: $XDG_RUNTIME_DIR when usable, else the machine's
// folder under cacheHome + "/zelvo/".
QString WorkspacePath(const QString& cacheHome, const QString& runtimeDir = {});

// Prepares the runtime folder, then creates the workspace in it with mode 0700 or checks the one that is
// there: a symbolic link, a non-folder, a folder owned by another user or one whose mode is not exactly 0700
// is refused, and so is a runtime folder that cannot be used.
TWorkspace PrepareWorkspace(const QString& cacheHome, const QString& runtimeDir = {});

// The converter the scripts run as "cnvrt.exe": a link to the ffmpeg found on PATH; none without ffmpeg.
// Throws std::runtime_error when the link cannot be made.
inline constexpr const char* kConverterName = "cnvrt.exe";
void StageConverter(const QString& workspaceDir);

// Files deleted at exit, relative to the workspace, in the order they are deleted.
QStringList WorkspaceCleanupFiles();

// Deletes the files above that exist, then removes "1/" and the workspace itself when they are empty.
// Anything that cannot be deleted stays, silently.
void CleanupWorkspace(const QString& workspaceDir);
