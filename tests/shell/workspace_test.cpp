#include "shell/workspace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <ios>

#include "common/test_server.h"
#include "shell/workspace_files.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

mode_t ModeOf(const QString& path) {
  struct stat st {};
  lstat(QFile::encodeName(path).constData(), &st);
  return st.st_mode & 07777;
}

TEST(Workspace, IsCreatedPrivateUnderTheTemporaryFolder) {
  TempDir tmp;
  const TWorkspace w = PrepareWorkspace(Q(tmp.Path()));
  EXPECT_EQ(w.Dir, Q(tmp.Path()) + "/zelvotmp-" + QString::number(getuid()) + "/");
  EXPECT_TRUE(w.Error.isEmpty());
  EXPECT_TRUE(QFileInfo(w.Dir).isDir());
  EXPECT_EQ(ModeOf(w.Dir), 0700u);
  // A second start finds it and keeps it.
  EXPECT_EQ(PrepareWorkspace(Q(tmp.Path())).Dir, w.Dir);
}

TEST(Workspace, PreExistingFolderWhoseModeIsNotExactly0700IsRefusedAndLeftAsItIs) {
  for (const mode_t mode : {mode_t(0777), mode_t(0750), mode_t(0701), mode_t(01777), mode_t(0500)}) {
    TempDir tmp;
    const QString dir = WorkspacePath(Q(tmp.Path()));
    ASSERT_EQ(mkdir(QFile::encodeName(dir).constData(), 0700), 0);
    ASSERT_EQ(chmod(QFile::encodeName(dir).constData(), mode), 0);
    const TWorkspace w = PrepareWorkspace(Q(tmp.Path()));
    EXPECT_TRUE(w.Dir.isEmpty()) << std::oct << mode;
    EXPECT_TRUE(w.Error.contains(dir)) << w.Error.toStdString();
    EXPECT_TRUE(w.Error.contains(QString::number(mode, 8).rightJustified(4, '0') + ", not 0700"))
        << w.Error.toStdString();
    EXPECT_EQ(ModeOf(dir), mode);
  }
}

TEST(Workspace, FreshFolderIs0700WhateverTheUmask) {
  TempDir tmp;
  const mode_t old = umask(0277);
  const TWorkspace w = PrepareWorkspace(Q(tmp.Path()));
  umask(old);
  ASSERT_FALSE(w.Dir.isEmpty()) << w.Error.toStdString();
  EXPECT_EQ(ModeOf(w.Dir), 0700u);
}

TEST(Workspace, LivesInTheRuntimeFolderWhenThereIsAUsableOne) {
  TempDir tmp, runtime;
  const QString runtimeDir = Q(runtime.Path());
  chmod(runtime.Path().c_str(), 0700);
  const TWorkspace w = PrepareWorkspace(Q(tmp.Path()), runtimeDir + "/");
  EXPECT_EQ(w.Dir, runtimeDir + "/zelvo/");
  EXPECT_EQ(ModeOf(w.Dir), 0700u);
  EXPECT_FALSE(QFileInfo::exists(WorkspacePath(Q(tmp.Path()))));

  // Not set, relative, missing, or open to others for writing: the temporary folder serves.
  TempDir open;
  chmod(open.Path().c_str(), 0777);
  const QString fallback = WorkspacePath(Q(tmp.Path()));
  for (const QString& bad : {QString(), QString("relative/run"), runtimeDir + "/missing", Q(open.Path())})
    EXPECT_EQ(PrepareWorkspace(Q(tmp.Path()), bad).Dir, fallback) << bad.toStdString();

  if (getuid() == 0) {
    TempDir foreign;
    ASSERT_EQ(chown(foreign.Path().c_str(), 65534, 65534), 0);
    EXPECT_EQ(PrepareWorkspace(Q(tmp.Path()), Q(foreign.Path())).Dir, fallback);
  }

  // In the runtime folder the same checks hold.
  ASSERT_EQ(chmod(QFile::encodeName(w.Dir).constData(), 0755), 0);
  EXPECT_TRUE(PrepareWorkspace(Q(tmp.Path()), runtimeDir).Dir.isEmpty());
}

TEST(Workspace, SymbolicLinkIsRefused) {
  TempDir tmp;
  const QString elsewhere = Q(tmp.Path()) + "/elsewhere";
  QDir().mkpath(elsewhere);
  const QString dir = WorkspacePath(Q(tmp.Path()));
  ASSERT_TRUE(QFile::link(elsewhere, dir.chopped(1)));
  const TWorkspace w = PrepareWorkspace(Q(tmp.Path()));
  EXPECT_TRUE(w.Dir.isEmpty());
  EXPECT_TRUE(w.Error.contains("symbolic link")) << w.Error.toStdString();
  EXPECT_TRUE(w.Error.contains(dir)) << w.Error.toStdString();
}

TEST(Workspace, FileInItsPlaceIsRefused) {
  TempDir tmp;
  WriteFileBytes(WorkspacePath(Q(tmp.Path())).chopped(1).toStdString(), "x");
  const TWorkspace w = PrepareWorkspace(Q(tmp.Path()));
  EXPECT_TRUE(w.Dir.isEmpty());
  EXPECT_FALSE(w.Error.isEmpty());
}

TEST(Workspace, FolderOfAnotherUserIsRefused) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
  TempDir tmp;
  const QString dir = WorkspacePath(Q(tmp.Path()));
  ASSERT_EQ(mkdir(QFile::encodeName(dir).constData(), 0700), 0);
  ASSERT_EQ(chown(QFile::encodeName(dir).constData(), 65534, 65534), 0);
  const TWorkspace w = PrepareWorkspace(Q(tmp.Path()));
  EXPECT_TRUE(w.Dir.isEmpty());
  EXPECT_TRUE(w.Error.contains("another user")) << w.Error.toStdString();
}

TEST(Workspace, ConverterIsTheFfmpegOnPath) {
  TempDir tmp;
  const TWorkspace w = PrepareWorkspace(Q(tmp.Path()));
  WriteFileBytes((w.Dir + "cnvrt.exe").toStdString(), "old");
  StageConverter(w.Dir);
  const QFileInfo staged(w.Dir + "cnvrt.exe");
  EXPECT_TRUE(staged.isSymLink());
  EXPECT_EQ(staged.canonicalFilePath(), QFileInfo(QStandardPaths::findExecutable("ffmpeg")).canonicalFilePath());
  EXPECT_FALSE(QFileInfo::exists(w.Dir + "pthreadGC2.dll"));
}

TEST(Workspace, ConverterMissingFromPathRaises) {
  TempDir tmp, emptyBin;
  const TWorkspace w = PrepareWorkspace(Q(tmp.Path()));
  ScopedEnv path("PATH", emptyBin.Path());
  EXPECT_THROW(StageConverter(w.Dir), std::runtime_error);
}

TEST(Workspace, CleanupRemovesStagedFilesAndKeepsAFolderWithAMarker) {
  for (bool marker : {false, true}) {
    TempDir tmp;
    const TWorkspace w = PrepareWorkspace(Q(tmp.Path()));
    QDir().mkpath(w.Dir + "1");
    for (const QString& name : WorkspaceCleanupFiles()) WriteFileBytes((w.Dir + name).toStdString(), "x");
    if (marker) WriteFileBytes((w.Dir + "~tmp.cnv").toStdString(), "x");
    CleanupWorkspace(w.Dir);
    for (const QString& name : WorkspaceCleanupFiles())
      EXPECT_FALSE(QFileInfo::exists(w.Dir + name)) << name.toStdString();
    EXPECT_FALSE(QFileInfo::exists(w.Dir + "1"));
    EXPECT_EQ(QFileInfo::exists(w.Dir), marker);
    EXPECT_EQ(QFileInfo::exists(w.Dir + "~tmp.cnv"), marker);
  }
}

TEST(Workspace, CleanupRemovesADanglingConverterLink) {
  TempDir tmp;
  const TWorkspace w = PrepareWorkspace(Q(tmp.Path()));
  ASSERT_TRUE(QFile::link(Q(tmp.Path()) + "/gone", w.Dir + "cnvrt.exe"));
  CleanupWorkspace(w.Dir);
  EXPECT_FALSE(QFileInfo::exists(w.Dir));
}

// What another user could have left in a workspace under a name the program uses.
enum class Planted { Nothing, LinkToOurFile, LinkToNowhere, Fifo, HardLinkToForeignFile, Folder };

struct PlantedCase {
  const char* what;
  Planted planted;
  bool needsRoot;  // a foreign owner needs chown
  bool created;    // CreateWorkspaceFile makes a fresh file in its place
  bool readable;   // OpenWorkspaceFile accepts what is there
};

constexpr PlantedCase kPlantedCases[] = {
    {"nothing", Planted::Nothing, false, true, false},
    {"symbolic link to a file of ours", Planted::LinkToOurFile, false, true, false},
    {"dangling symbolic link", Planted::LinkToNowhere, false, true, false},
    {"FIFO", Planted::Fifo, false, true, false},
    {"hard link to another user's file", Planted::HardLinkToForeignFile, true, true, false},
    {"folder", Planted::Folder, false, false, false},
};

constexpr char kVictimBytes[] = "victim's own bytes";

struct PlantedWorkspace {
  TempDir tmp;
  QString dir = Q(tmp.Path()) + "/ws/";
  QString victim = Q(tmp.Path()) + "/victim";
  QString name = dir + "~tmp.bat";

  explicit PlantedWorkspace(Planted planted) {
    mkdir(QFile::encodeName(dir).constData(), 0700);
    WriteFileBytes(victim.toStdString(), kVictimBytes);
    const QByteArray at = QFile::encodeName(name);
    switch (planted) {
      case Planted::Nothing:
        break;
      case Planted::LinkToOurFile:
        EXPECT_EQ(symlink(QFile::encodeName(victim).constData(), at.constData()), 0);
        break;
      case Planted::LinkToNowhere:
        EXPECT_EQ(symlink(QFile::encodeName(Q(tmp.Path()) + "/made-through-the-link").constData(), at.constData()), 0);
        break;
      case Planted::Fifo:
        EXPECT_EQ(mkfifo(at.constData(), 0666), 0);
        break;
      case Planted::HardLinkToForeignFile:
        EXPECT_EQ(chown(QFile::encodeName(victim).constData(), 65534, 65534), 0);
        EXPECT_EQ(link(QFile::encodeName(victim).constData(), at.constData()), 0);
        break;
      case Planted::Folder:
        EXPECT_EQ(mkdir(at.constData(), 0700), 0);
        break;
    }
  }
  bool VictimUntouched() const {
    return ReadFileBytes(victim.toStdString()) == kVictimBytes &&
           !QFileInfo::exists(Q(tmp.Path()) + "/made-through-the-link");
  }
};

TEST(WorkspaceFiles, WritingReplacesWhateverWasPlantedAndNeverWritesThroughIt) {
  for (const PlantedCase& c : kPlantedCases) {
    if (c.needsRoot && getuid() != 0) continue;
    SCOPED_TRACE(c.what);
    PlantedWorkspace ws(c.planted);
    // A FIFO would block an ordinary open for writing until someone reads: this must return at once.
    EXPECT_EQ(WriteWorkspaceFile(ws.name, "#!/bin/sh\necho ours\n"), c.created);
    EXPECT_TRUE(ws.VictimUntouched());
    if (!c.created) continue;
    struct stat st {};
    ASSERT_EQ(lstat(QFile::encodeName(ws.name).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadFileBytes(ws.name.toStdString()), "#!/bin/sh\necho ours\n");
  }
}

TEST(WorkspaceFiles, ReadingTakesOnlyARegularFileOfOurs) {
  for (const PlantedCase& c : kPlantedCases) {
    if (c.needsRoot && getuid() != 0) continue;
    SCOPED_TRACE(c.what);
    PlantedWorkspace ws(c.planted);
    QByteArray bytes = "stale";
    // A FIFO with nobody writing would block an ordinary open for reading.
    EXPECT_EQ(ReadWorkspaceFile(ws.name, 1 << 20, bytes), c.readable);
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_TRUE(ws.VictimUntouched());
  }
  PlantedWorkspace ws(Planted::Nothing);
  ASSERT_TRUE(WriteWorkspaceFile(ws.name, "0123456789"));
  QByteArray bytes;
  EXPECT_TRUE(ReadWorkspaceFile(ws.name, 4, bytes));
  EXPECT_EQ(bytes, "0123");
  EXPECT_TRUE(ReadWorkspaceFile(ws.name, 1 << 20, bytes));
  EXPECT_EQ(bytes, "0123456789");
  // Ours by name, but no longer ours by owner.
  if (getuid() == 0) {
    ASSERT_EQ(chown(QFile::encodeName(ws.name).constData(), 65534, 65534), 0);
    EXPECT_FALSE(ReadWorkspaceFile(ws.name, 1 << 20, bytes));
    EXPECT_EQ(errno, EPERM);
  }
}

TEST(WorkspaceFiles, SlotFolderMustBeAFolderOfOurs) {
  TempDir tmp;
  const QString base = Q(tmp.Path()) + "/";
  EXPECT_TRUE(MakeWorkspaceFolder(base + "fresh/"));
  EXPECT_EQ(ModeOf(base + "fresh"), 0700u);
  EXPECT_TRUE(MakeWorkspaceFolder(base + "fresh"));  // a second time: it is there and fine

  // One of ours left from an earlier version with a wider mode is kept and closed.
  mkdir((tmp.Path() + "/open").c_str(), 0700);
  chmod((tmp.Path() + "/open").c_str(), 0755);
  EXPECT_TRUE(MakeWorkspaceFolder(base + "open/"));
  EXPECT_EQ(ModeOf(base + "open"), 0700u);
  mkdir((tmp.Path() + "/target").c_str(), 0700);
  symlink((tmp.Path() + "/target").c_str(), (tmp.Path() + "/link").c_str());
  EXPECT_FALSE(MakeWorkspaceFolder(base + "link/"));
  WriteFileBytes(tmp.Path() + "/file", "x");
  EXPECT_FALSE(MakeWorkspaceFolder(base + "file/"));
  if (getuid() == 0) {
    mkdir((tmp.Path() + "/foreign").c_str(), 0700);
    chown((tmp.Path() + "/foreign").c_str(), 65534, 65534);
    EXPECT_FALSE(MakeWorkspaceFolder(base + "foreign/"));
  }
}

}  // namespace
