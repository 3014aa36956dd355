// Settings, autostart and documents folder of these tests live in a temporary home.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>

#include "common/test_server.h"

int main(int argc, char** argv) {
  TempDir home;
  setenv("HOME", home.Path().c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home.Path() + "/.config").c_str(), 1);
  unsetenv("XDG_DOCUMENTS_DIR");
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
