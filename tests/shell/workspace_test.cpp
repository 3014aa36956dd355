#include "shell/workspace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "common/test_server.h"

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

TEST(Workspace, OwnFolderOpenToOthersIsClosed) {
  TempDir tmp;
  const QString dir = WorkspacePath(Q(tmp.Path()));
  ASSERT_EQ(mkdir(QFile::encodeName(dir).constData(), 0777), 0);
  chmod(QFile::encodeName(dir).constData(), 0777);
  EXPECT_EQ(PrepareWorkspace(Q(tmp.Path())).Dir, dir);
  EXPECT_EQ(ModeOf(dir), 0700u);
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

}  // namespace
