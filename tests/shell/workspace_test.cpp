/*
 * Checks how the runtime folder and the workspace inside it are chosen, made, refused and cleaned
 * up, working on a real file system within temporary folders. Many cases first put something at a
 * name the code is about to use, then call PrepareRuntimeFolder or PrepareWorkspace and check both
 * the returned Dir and Error and that the planted thing is unchanged. The WorkspaceFiles cases do
 * the same one level down, for single files and subfolders. Handing a file to another user takes
 * chown, so those cases run only as root.
 */
#include "shell/workspace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <ios>

#include "common/test_server.h"
#include "shell/runtime_folder.h"
#include "shell/workspace_files.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Uses lstat so that a link reports its own mode and not its target's, although a path ending in a
// slash is still followed. The mask drops the file type and keeps the permission, setuid, setgid
// and sticky bits. If lstat fails, the zeroed struct gives 0, which equals none of the modes
// expected here.
mode_t ModeOf(const QString& path) {
  struct stat st {};
  lstat(QFile::encodeName(path).constData(), &st);
  return st.st_mode & 07777;
}

// Where the workspace goes without a login runtime folder: the machine's folder under the cache.
QString MachineFolder(const TempDir& cache) {
  // The closing slash is part of the expected value, because Dir is compared as a string. Cases
  // that need the bare name cut it off with chopped(1).
  return Q(cache.Path()) + "/zelvo/runtime-" + QSysInfo::machineHostName() + "/";
}

// The runtime folder made, so that a test can put something at the workspace's name first.
QString WorkspaceToPlantAt(const TempDir& cache) {
  // The parents have to exist before a test can use mkdir, symlink or a file write at the
  // workspace's name. EXPECT is used because an ASSERT macro returns nothing and so cannot stand
  // in a function with a result.
  EXPECT_FALSE(PrepareRuntimeFolder(Q(cache.Path())).Dir.isEmpty());
  return WorkspacePath(Q(cache.Path()));
}

TEST(RuntimeFolder, WithoutALoginFolderItIsTheMachinesFolderInTheCache) {
  TempDir cache;
  // With this mask a plain mkdir of 0700 gives 0700 & ~0277 = 0500, a folder its owner cannot
  // write to. The 0700 expected below therefore holds only if the mode is set regardless of the
  // mask. The mask belongs to the whole process, so it is put back right after the call.
  const mode_t old = umask(0277);
  const TRuntimeFolder folder = PrepareRuntimeFolder(Q(cache.Path()));
  umask(old);
  EXPECT_EQ(folder.Dir, MachineFolder(cache));
  EXPECT_TRUE(folder.Error.isEmpty()) << folder.Error.toStdString();
  EXPECT_EQ(ModeOf(Q(cache.Path()) + "/zelvo"), 0700u);
  EXPECT_EQ(ModeOf(folder.Dir), 0700u);
  EXPECT_EQ(PrepareRuntimeFolder(Q(cache.Path())).Dir, folder.Dir);  // the next start finds it and keeps it

  // The cache folder itself may not exist yet.
  const QString fresh = Q(cache.Path()) + "/home/.cache";
  // Neither "home" nor ".cache" exists at this point, so more than one missing parent has to be
  // made.
  EXPECT_EQ(PrepareRuntimeFolder(fresh).Dir, fresh + "/zelvo/runtime-" + QSysInfo::machineHostName() + "/");

  // A "zelvo" of ours that was left open is closed; nothing but our own folders is in it.
  TempDir open;
  ASSERT_EQ(mkdir((open.Path() + "/zelvo").c_str(), 0700), 0);
  // A separate chmod is needed because the umask cuts the mode given to mkdir: 0777 under a mask
  // of 022 would become 0755.
  ASSERT_EQ(chmod((open.Path() + "/zelvo").c_str(), 0777), 0);
  EXPECT_EQ(PrepareRuntimeFolder(Q(open.Path())).Dir, MachineFolder(open));
  EXPECT_EQ(ModeOf(Q(open.Path()) + "/zelvo"), 0700u);
}

TEST(RuntimeFolder, TheLoginsFolderServesOnlyWhenItIsOursAndClosedToOthers) {
  TempDir cache, runtime;
  ASSERT_EQ(chmod(runtime.Path().c_str(), 0700), 0);
  // The folder is passed with a closing slash and comes back with exactly one. The check after
  // this has to stay ahead of the loop below, whose fallbacks do create "zelvo" in the cache.
  EXPECT_EQ(PrepareRuntimeFolder(Q(cache.Path()), Q(runtime.Path()) + "/").Dir, Q(runtime.Path()) + "/");
  EXPECT_FALSE(QFileInfo::exists(Q(cache.Path()) + "/zelvo")) << "nothing is made in the cache then";

  // Not set, relative, missing, or open to others for writing: the cache serves.
  TempDir open;
  ASSERT_EQ(chmod(open.Path().c_str(), 0777), 0);
  // The first bad value makes the machine's folder in the cache, and the later ones must find and
  // accept that same folder.
  for (const QString& bad : {QString(), QString("relative/run"), Q(runtime.Path()) + "/missing", Q(open.Path())})
    EXPECT_EQ(PrepareRuntimeFolder(Q(cache.Path()), bad).Dir, MachineFolder(cache)) << bad.toStdString();
  if (getuid() == 0) {
    TempDir foreign;
    ASSERT_EQ(chown(foreign.Path().c_str(), 65534, 65534), 0);
    EXPECT_EQ(PrepareRuntimeFolder(Q(cache.Path()), Q(foreign.Path())).Dir, MachineFolder(cache));
  }
}

TEST(RuntimeFolder, WhatIsInThePlaceOfItsFoldersIsRefusedAndLeftAsItIs) {
  enum class Thing { LinkToAFolder, File, Fifo, FolderOfAnotherUser, OpenFolder };
  // The "what" text labels a failure, and "says" is the piece of the error message that must name
  // the reason for the refusal.
  const struct {
    const char* what;
    Thing thing;
    const char* says;
  } cases[] = {
      {"link to a folder", Thing::LinkToAFolder, "symbolic link"},
      {"file", Thing::File, "not a folder"},
      {"FIFO", Thing::Fifo, "not a folder"},
      {"folder of another user", Thing::FolderOfAnotherUser, "another user"},
      {"folder open to others", Thing::OpenFolder, "0755, not 0700"},
  };
  for (const auto& c : cases) {
    if (c.thing == Thing::FolderOfAnotherUser && getuid() != 0) continue;
    // In the place of "zelvo" in the cache, and of the machine's folder in it (where a folder of ours that
    // was open is not trusted either).
    for (const bool machineLevel : {false, true}) {
      // An open "zelvo" is closed and then used, as the first test shows, so an open folder counts
      // as a refusal only at the machine's level.
      if (c.thing == Thing::OpenFolder && !machineLevel) continue;
      SCOPED_TRACE(std::string(c.what) + (machineLevel ? " as the machine's folder" : " as zelvo"));
      TempDir cache;
      // The name must have no closing slash: symlink and mkfifo could not create it otherwise, and
      // lstat would look through a link instead of at it.
      const QString at = machineLevel ? MachineFolder(cache).chopped(1) : Q(cache.Path()) + "/zelvo";
      if (machineLevel) {
        ASSERT_EQ(mkdir((cache.Path() + "/zelvo").c_str(), 0700), 0);
      }
      const QByteArray native = QFile::encodeName(at);
      // An empty folder for the link to point at. It is made in every case, so the emptiness check
      // further down holds for all of them, and anything found in it was created through the link.
      const QString elsewhere = Q(cache.Path()) + "/elsewhere";
      ASSERT_TRUE(QDir().mkpath(elsewhere));
      switch (c.thing) {
        case Thing::LinkToAFolder:
          ASSERT_EQ(symlink(QFile::encodeName(elsewhere).constData(), native.constData()), 0);
          break;
        case Thing::File:
          WriteFileBytes(at.toStdString(), "x");
          break;
        case Thing::Fifo:
          ASSERT_EQ(mkfifo(native.constData(), 0666), 0);
          break;
        case Thing::FolderOfAnotherUser:
          ASSERT_EQ(mkdir(native.constData(), 0700), 0);
          ASSERT_EQ(chown(native.constData(), 65534, 65534), 0);
          break;
        case Thing::OpenFolder:
          ASSERT_EQ(mkdir(native.constData(), 0700), 0);
          ASSERT_EQ(chmod(native.constData(), 0755), 0);
          break;
      }
      struct stat before {};
      // Taken with lstat, so it describes the planted thing itself. The same inode number, mode
      // and owner afterwards show that it was neither replaced nor adjusted.
      ASSERT_EQ(lstat(native.constData(), &before), 0);
      const TRuntimeFolder folder = PrepareRuntimeFolder(Q(cache.Path()));
      EXPECT_TRUE(folder.Dir.isEmpty());
      EXPECT_TRUE(folder.Error.contains(at)) << folder.Error.toStdString();
      EXPECT_TRUE(folder.Error.contains(c.says)) << folder.Error.toStdString();
      struct stat after {};
      ASSERT_EQ(lstat(native.constData(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_uid, before.st_uid);
      EXPECT_TRUE(QDir(elsewhere).isEmpty()) << "nothing made through the link";

      // The workspace is then not made at all, and the box says why.
      const TWorkspace w = PrepareWorkspace(Q(cache.Path()));
      EXPECT_TRUE(w.Dir.isEmpty());
      EXPECT_TRUE(w.Error.contains(at)) << w.Error.toStdString();
      EXPECT_TRUE(w.Error.contains("the converter and the player are not available")) << w.Error.toStdString();
    }
  }
}

TEST(RuntimeFolder, TheCacheIsXdgCacheHomeWhenAbsoluteElseDotCacheInHome) {
  TempDir home, cache;
  // HOME stays redirected for the whole test, so the fallback is looked for in the temporary
  // folder and not in the real home.
  ScopedEnv homeVar("HOME", home.Path());
  {
    // Given with a closing slash but expected without one, since callers append "/zelvo"
    // themselves.
    ScopedEnv cacheVar("XDG_CACHE_HOME", cache.Path() + "/");
    EXPECT_EQ(UserCacheHome(), Q(cache.Path()));
  }
  // An empty value counts as not set, and a relative one is ignored rather than resolved against
  // the current folder.
  for (const char* ignored : {"", "relative/cache"}) {
    ScopedEnv cacheVar("XDG_CACHE_HOME", ignored);
    EXPECT_EQ(UserCacheHome(), Q(home.Path()) + "/.cache") << ignored;
  }
}

TEST(Workspace, IsCreatedPrivateInTheRuntimeFolder) {
  TempDir cache;
  const TWorkspace w = PrepareWorkspace(Q(cache.Path()));
  // "zelvo" occurs twice in the path: <cache>/zelvo/runtime-<host>/zelvo/. The outer one is the
  // program's folder in the cache, the inner one is the workspace.
  EXPECT_EQ(w.Dir, MachineFolder(cache) + "zelvo/");
  EXPECT_TRUE(w.Error.isEmpty());
  EXPECT_TRUE(QFileInfo(w.Dir).isDir());
  EXPECT_EQ(ModeOf(w.Dir), 0700u);
  // A second start finds it and keeps it.
  EXPECT_EQ(PrepareWorkspace(Q(cache.Path())).Dir, w.Dir);
}

TEST(Workspace, PreExistingFolderWhoseModeIsNotExactly0700IsRefusedAndLeftAsItIs) {
  // The modes show that the rule is equality with 0700, not just "closed to others": 0701 adds a
  // single bit, 01777 adds the sticky bit, and 0500 is narrower yet is refused as well.
  for (const mode_t mode : {mode_t(0777), mode_t(0750), mode_t(0701), mode_t(01777), mode_t(0500)}) {
    TempDir tmp;
    const QString dir = WorkspaceToPlantAt(tmp);
    ASSERT_EQ(mkdir(QFile::encodeName(dir).constData(), 0700), 0);
    ASSERT_EQ(chmod(QFile::encodeName(dir).constData(), mode), 0);
    const TWorkspace w = PrepareWorkspace(Q(tmp.Path()));
    EXPECT_TRUE(w.Dir.isEmpty()) << std::oct << mode;
    EXPECT_TRUE(w.Error.contains(dir)) << w.Error.toStdString();
    // The mode is shown in octal with at least four digits: 0750 is "750" as a number and is
    // padded to "0750, not 0700", while 01777 already has four digits.
    EXPECT_TRUE(w.Error.contains(QString::number(mode, 8).rightJustified(4, '0') + ", not 0700"))
        << w.Error.toStdString();
    EXPECT_EQ(ModeOf(dir), mode);
  }
}

TEST(Workspace, FreshFolderIs0700WhateverTheUmask) {
  TempDir tmp;
  // Every level, from "zelvo" in the cache down to the workspace, is made under this mask. It is
  // restored before the ASSERT, which would otherwise leave the test early and pass the mask on to
  // later tests.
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
  // WorkspacePath with only the cache gives the fallback's name without creating it, so this shows
  // that nothing was made there while the runtime folder served.
  EXPECT_FALSE(QFileInfo::exists(WorkspacePath(Q(tmp.Path()))));

  // Not set, relative, missing, or open to others for writing: the cache serves.
  TempDir open;
  chmod(open.Path().c_str(), 0777);
  const QString fallback = WorkspacePath(Q(tmp.Path()));
  EXPECT_EQ(fallback, MachineFolder(tmp) + "zelvo/");
  for (const QString& bad : {QString(), QString("relative/run"), runtimeDir + "/missing", Q(open.Path())})
    EXPECT_EQ(PrepareWorkspace(Q(tmp.Path()), bad).Dir, fallback) << bad.toStdString();

  if (getuid() == 0) {
    TempDir foreign;
    ASSERT_EQ(chown(foreign.Path().c_str(), 65534, 65534), 0);
    EXPECT_EQ(PrepareWorkspace(Q(tmp.Path()), Q(foreign.Path())).Dir, fallback);
  }

  // In the runtime folder the same checks hold.
  ASSERT_EQ(chmod(QFile::encodeName(w.Dir).constData(), 0755), 0);
  // The loop above has already made a good workspace in the cache. An empty Dir here shows that a
  // bad workspace inside a usable runtime folder is an error and does not lead back to the cache.
  EXPECT_TRUE(PrepareWorkspace(Q(tmp.Path()), runtimeDir).Dir.isEmpty());
}

TEST(Workspace, SymbolicLinkIsRefused) {
  TempDir tmp;
  const QString elsewhere = Q(tmp.Path()) + "/elsewhere";
  QDir().mkpath(elsewhere);
  const QString dir = WorkspaceToPlantAt(tmp);
  // The link is created at the name without its slash, while the error is expected to quote the
  // path with it.
  ASSERT_TRUE(QFile::link(elsewhere, dir.chopped(1)));
  const TWorkspace w = PrepareWorkspace(Q(tmp.Path()));
  EXPECT_TRUE(w.Dir.isEmpty());
  EXPECT_TRUE(w.Error.contains("symbolic link")) << w.Error.toStdString();
  EXPECT_TRUE(w.Error.contains(dir)) << w.Error.toStdString();
}

TEST(Workspace, FileInItsPlaceIsRefused) {
  TempDir tmp;
  WriteFileBytes(WorkspaceToPlantAt(tmp).chopped(1).toStdString(), "x");
  const TWorkspace w = PrepareWorkspace(Q(tmp.Path()));
  EXPECT_TRUE(w.Dir.isEmpty());
  EXPECT_FALSE(w.Error.isEmpty());
}

TEST(Workspace, FolderOfAnotherUserIsRefused) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
  TempDir tmp;
  const QString dir = WorkspaceToPlantAt(tmp);
  ASSERT_EQ(mkdir(QFile::encodeName(dir).constData(), 0700), 0);
  ASSERT_EQ(chown(QFile::encodeName(dir).constData(), 65534, 65534), 0);
  const TWorkspace w = PrepareWorkspace(Q(tmp.Path()));
  EXPECT_TRUE(w.Dir.isEmpty());
  EXPECT_TRUE(w.Error.contains("another user")) << w.Error.toStdString();
}

TEST(Workspace, ConverterIsTheFfmpegOnPath) {
  TempDir tmp;
  const TWorkspace w = PrepareWorkspace(Q(tmp.Path()));
  // An ordinary file already has the converter's name, so staging has to replace it with a link
  // and not keep it.
  WriteFileBytes((w.Dir + "cnvrt.exe").toStdString(), "old");
  StageConverter(w.Dir);
  const QFileInfo staged(w.Dir + "cnvrt.exe");
  EXPECT_TRUE(staged.isSymLink());
  // Both sides are resolved fully because the ffmpeg found on PATH may itself be a link. The test
  // needs ffmpeg to be installed.
  EXPECT_EQ(staged.canonicalFilePath(), QFileInfo(QStandardPaths::findExecutable("ffmpeg")).canonicalFilePath());
  EXPECT_FALSE(QFileInfo::exists(w.Dir + "pthreadGC2.dll"));
}

// ffmpeg is needed only to convert and for HLS/DASH, which say so when used: a start without it is quiet.
TEST(Workspace, ConverterMissingFromPathIsNotStaged) {
  TempDir tmp, emptyBin;
  const TWorkspace w = PrepareWorkspace(Q(tmp.Path()));
  // PATH is changed only after the workspace is ready, and it names an empty folder, so the search
  // for ffmpeg finds nothing.
  ScopedEnv path("PATH", emptyBin.Path());
  EXPECT_NO_THROW(StageConverter(w.Dir));
  EXPECT_FALSE(QFileInfo(w.Dir + "cnvrt.exe").isSymLink());
}

TEST(Workspace, CleanupRemovesStagedFilesAndKeepsAFolderWithAMarker) {
  // Without the marker the whole folder has to go. With "~tmp.cnv" present the listed files and
  // the subfolder "1" still go, but the folder and the marker stay.
  for (bool marker : {false, true}) {
    TempDir tmp;
    const TWorkspace w = PrepareWorkspace(Q(tmp.Path()));
    QDir().mkpath(w.Dir + "1");
    // The names come from the program's own list, so a name added there is covered here too. The
    // marker must not be on that list, or the second round would fail.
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
  // QFileInfo::exists follows links and reports false for a dangling one. A cleanup relying on it
  // would pass over this link, and the folder, not being empty, could then not be removed.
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

// No row is readable, so the reading test checks its successful case separately. A folder is the
// one thing that a write does not replace.
constexpr PlantedCase kPlantedCases[] = {
    {"nothing", Planted::Nothing, false, true, false},
    {"symbolic link to a file of ours", Planted::LinkToOurFile, false, true, false},
    {"dangling symbolic link", Planted::LinkToNowhere, false, true, false},
    {"FIFO", Planted::Fifo, false, true, false},
    {"hard link to another user's file", Planted::HardLinkToForeignFile, true, true, false},
    {"folder", Planted::Folder, false, false, false},
};

constexpr char kVictimBytes[] = "victim's own bytes";

// A workspace built by hand, so the file functions are tested apart from PrepareWorkspace. The
// members depend on each other in the order declared: dir and victim need tmp, and name needs dir.
struct PlantedWorkspace {
  TempDir tmp;
  QString dir = Q(tmp.Path()) + "/ws/";
  QString victim = Q(tmp.Path()) + "/victim";
  QString name = dir + "~tmp.bat";

  // Puts the chosen thing at name. Failures are reported with EXPECT because ASSERT macros cannot
  // be used in a constructor.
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
        // Owner and content belong to the inode, so after the link both names lead to one file of
        // the other user.
        EXPECT_EQ(chown(QFile::encodeName(victim).constData(), 65534, 65534), 0);
        EXPECT_EQ(link(QFile::encodeName(victim).constData(), at.constData()), 0);
        break;
      case Planted::Folder:
        EXPECT_EQ(mkdir(at.constData(), 0700), 0);
        break;
    }
  }
  // Covers both ways a write could pass through a link: the victim's bytes change, or the target
  // of the dangling link comes into being.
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
    // With lstat, a link left in place fails the regular file check. A link count of 1 rules out
    // the planted hard link, whose file has two names.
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
    // Starts non-empty so that a refused read is seen to clear the buffer and not leave old bytes
    // in it.
    QByteArray bytes = "stale";
    // A FIFO with nobody writing would block an ordinary open for reading.
    EXPECT_EQ(ReadWorkspaceFile(ws.name, 1 << 20, bytes), c.readable);
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_TRUE(ws.VictimUntouched());
  }
  PlantedWorkspace ws(Planted::Nothing);
  ASSERT_TRUE(WriteWorkspaceFile(ws.name, "0123456789"));
  QByteArray bytes;
  // The second argument is an upper limit in bytes. Of ten bytes with a limit of 4, "0123" is
  // returned and the call still succeeds, so a caller is not told of the cut.
  EXPECT_TRUE(ReadWorkspaceFile(ws.name, 4, bytes));
  EXPECT_EQ(bytes, "0123");
  EXPECT_TRUE(ReadWorkspaceFile(ws.name, 1 << 20, bytes));
  EXPECT_EQ(bytes, "0123456789");
  // Ours by name, but no longer ours by owner.
  if (getuid() == 0) {
    ASSERT_EQ(chown(QFile::encodeName(ws.name).constData(), 65534, 65534), 0);
    EXPECT_FALSE(ReadWorkspaceFile(ws.name, 1 << 20, bytes));
    // Relies on errno as the refused read left it, so no other call may come between the two
    // lines.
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
  // Unlike the workspace itself, which is refused when its mode is wrong, a subfolder of ours is
  // corrected to 0700.
  EXPECT_TRUE(MakeWorkspaceFolder(base + "open/"));
  EXPECT_EQ(ModeOf(base + "open"), 0700u);
  mkdir((tmp.Path() + "/target").c_str(), 0700);
  symlink((tmp.Path() + "/target").c_str(), (tmp.Path() + "/link").c_str());
  // The closing slash matters: lstat on "link/" would follow the link and see a proper folder, so
  // the refusal has to hold for this spelling too.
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
