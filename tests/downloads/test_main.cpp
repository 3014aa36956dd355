// Tests of the download list run with a Qt application: job events reach the list through its event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#ifdef ZELVO_WIDGET_TESTS
#include <QApplication>
#endif
#include <QDir>
#include <QTemporaryDir>
#include <memory>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath("config").toUtf8());
  qputenv("HOME", home.path().toUtf8());
  qunsetenv("http_proxy");
#ifdef ZELVO_WIDGET_TESTS
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
#else
  QCoreApplication app(argc, argv);
#endif
  return RUN_ALL_TESTS();
}
