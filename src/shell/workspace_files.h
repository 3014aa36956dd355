#pragma once
// Files in the workspace. Whatever the program writes there is a fresh file of its own, made after a
// leftover is removed and never through a link; whatever it reads or runs from there must be a regular file
// owned by this user, opened without following a link. So nothing planted in the folder (a link, a FIFO,
// a hard link to someone else's file) is written through, read or run.
#include <QByteArray>
#include <QString>

// Removes a leftover (any kind but a folder) at path, then creates a new file with mode 0600
// (O_CREAT | O_EXCL | O_NOFOLLOW). Returns the descriptor open for writing, or -1 with errno set.
int CreateWorkspaceFile(const QString& path);

// CreateWorkspaceFile, then bytes written whole; false when any step fails (a partial file is removed).
bool WriteWorkspaceFile(const QString& path, const QByteArray& bytes);

// Opens path for reading when it is a regular file owned by this user (O_NOFOLLOW, then fstat); a FIFO
// does not block the open. Returns the descriptor, or -1 with errno set (ELOOP for a link, EPERM for a
// file of another owner, EINVAL for anything but a regular file).
int OpenWorkspaceFile(const QString& path);

// OpenWorkspaceFile, then at most maxBytes read; false when the file is refused or cannot be read.
bool ReadWorkspaceFile(const QString& path, qint64 maxBytes, QByteArray& bytes);

// A folder inside the workspace (a player slot): made with mode 0700, or one already there that is a real
// folder of ours (not a link), closed to 0700. False otherwise.
bool MakeWorkspaceFolder(const QString& path);
