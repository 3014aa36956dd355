#pragma once
// A clean settings store and no autostart entry for each test.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>

#include "shell/autostart.h"

class CleanStore : public testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() {
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "TarvaneSolutions", "Zelvo").clear();
    QFile::remove(AutostartEntryPath());
  }
};
