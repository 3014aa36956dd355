#include "shell/single_instance.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QSysInfo>

#include "common/planted.h"
#include "common/test_server.h"
#include "shell/web_links.h"

namespace {

// The key the program itself holds.
const QString kKey = QString::fromLatin1(kApplicationTitle);

int SecondStart(const QString& folder) {
  QProcess probe;
  probe.start(QCoreApplication::applicationDirPath() + "/shell_instance_probe", {kKey, folder});
  probe.waitForFinished(10000);
  return probe.exitCode();
}

TEST(SingleInstance, SecondProcessIsRefusedWhileTheFirstRuns) {
  TempDir runtime;
  const QString folder = QString::fromStdString(runtime.Path());
  EXPECT_EQ(SecondStart(folder), 0);  // nobody holds it
  {
    TSingleInstance first(kKey, folder);
    ASSERT_TRUE(first.TryAcquire());
    EXPECT_EQ(SecondStart(folder), 1);
    TSingleInstance again(kKey, folder);
    EXPECT_FALSE(again.TryAcquire());
  }
  EXPECT_EQ(SecondStart(folder), 0);  // the first copy ended
}

TEST(SingleInstance, OtherKeysDoNotCollide) {
  TempDir runtime;
  const QString folder = QString::fromStdString(runtime.Path());
  TSingleInstance first(kKey, folder);
  ASSERT_TRUE(first.TryAcquire());
  TSingleInstance other("ZElvo ver.2.0", folder);
  EXPECT_TRUE(other.TryAcquire());
}

TEST(SingleInstance, KeyOfACrashedCopyIsTakenOver) {
  TempDir runtime;
  const QString folder = QString::fromStdString(runtime.Path());
  QProcess holder;
  holder.start(QCoreApplication::applicationDirPath() + "/shell_instance_probe", {kKey, folder, "hold"});
  ASSERT_TRUE(holder.waitForReadyRead(10000));
  EXPECT_EQ(SecondStart(folder), 1);
  holder.kill();  // ends without releasing the key
  holder.waitForFinished(10000);
  TSingleInstance next(kKey, folder);
  EXPECT_TRUE(next.TryAcquire());
}

// A lock file that no live process holds is no running copy, whatever it says: left empty by a crash, cut
// short, or naming a process that runs (the pid of a crashed copy is soon someone else's).
TEST(SingleInstance, ALockFileThatNobodyHoldsDoesNotBlock) {
  const std::string live =
      std::to_string(getpid()) + "\nshell_core_tests\n" + QSysInfo::machineHostName().toStdString() + "\n";
  for (const std::string& bytes : {std::string(), std::string("\x01\x02 not a lock"), live}) {
    SCOPED_TRACE(bytes);
    TempDir runtime;
    const QString folder = QString::fromStdString(runtime.Path());
    TSingleInstance first(kKey, folder);
    WriteFileBytes(first.LockPath().toStdString(), bytes);
    EXPECT_TRUE(first.TryAcquire());
    EXPECT_EQ(SecondStart(folder), 1) << "held now";
  }
}

// Whatever is at the lock's name is not taken for a running copy, and nothing is written through it.
TEST(SingleInstance, WhatIsPlantedAtTheLocksNameIsNoRunningCopyAndIsNeverWrittenThrough) {
  for (const PlantCase& c : kPlantCases) {
    if (!CanPlant(c.plant)) continue;
    SCOPED_TRACE(c.what);
    TempDir runtime;
    const QString folder = QString::fromStdString(runtime.Path());
    const std::string victim = runtime.File("victim");
    WriteFileBytes(victim, "someone's file");
    TSingleInstance first(kKey, folder);
    ASSERT_NO_FATAL_FAILURE(PlantAt(c.plant, first.LockPath().toStdString(), victim));
    struct stat before {};
    ASSERT_EQ(stat(victim.c_str(), &before), 0);
    EXPECT_TRUE(first.TryAcquire());
    EXPECT_EQ(SecondStart(folder), 1) << "held now";
    struct stat after {};
    ASSERT_EQ(stat(victim.c_str(), &after), 0);
    EXPECT_EQ(ReadFileBytes(victim), "someone's file");
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
}

// Without a login runtime folder the lock is in a folder of the user's own under the cache, never under a
// name in the shared temporary folder, where anything planted changes nothing.
TEST(SingleInstance, WithoutALoginFolderTheLockIsInTheUsersCacheAndTmpDoesNotMatter) {
  TempDir home, tmp;
  ScopedEnv homeVar("HOME", home.Path()), cache("XDG_CACHE_HOME", ""), runtime("XDG_RUNTIME_DIR", ""),
      tmpdir("TMPDIR", tmp.Path());
  // The names the lock had in the temporary folder: its own, and the runtime folder Qt would make there.
  const std::string oldLock = tmp.File(
      "zelvo-" + QCryptographicHash::hash(kKey.toUtf8(), QCryptographicHash::Sha1).toHex().left(16).toStdString() +
      ".lock");
  const std::string claim = std::to_string(getpid()) + "\nzelvo\n" + QSysInfo::machineHostName().toStdString() + "\n";
  WriteFileBytes(oldLock, claim);
  const passwd* user = getpwuid(getuid());
  ASSERT_NE(user, nullptr);
  ASSERT_EQ(mkfifo(tmp.File(std::string("runtime-") + user->pw_name).c_str(), 0666), 0);

  TSingleInstance first(kKey);
  EXPECT_TRUE(first.LockPath().startsWith(QString::fromStdString(home.Path()) + "/.cache/zelvo/"))
      << first.LockPath().toStdString();
  EXPECT_TRUE(first.TryAcquire());
  EXPECT_EQ(SecondStart(""), 1);
  EXPECT_EQ(ReadFileBytes(oldLock), claim);
}

// A folder that cannot hold the lock is no reason to refuse the start.
TEST(SingleInstance, NoFolderOfOursStartsUnguardedRatherThanNotAtAll) {
  TempDir home;
  ScopedEnv homeVar("HOME", home.Path()), cache("XDG_CACHE_HOME", ""), runtime("XDG_RUNTIME_DIR", "");
  ASSERT_EQ(mkdir((home.Path() + "/.cache").c_str(), 0700), 0);
  ASSERT_EQ(symlink(home.Path().c_str(), (home.Path() + "/.cache/zelvo").c_str()), 0);
  TSingleInstance first(kKey);
  EXPECT_TRUE(first.LockPath().isEmpty());
  EXPECT_TRUE(first.TryAcquire());
}

}  // namespace
