#include "shell/single_instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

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

}  // namespace
