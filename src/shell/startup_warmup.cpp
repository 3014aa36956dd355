#include "shell/startup_warmup.h"

#include <fontconfig/fontconfig.h>

#include <QDBusConnection>

TStartupWarmup::TStartupWarmup() {
  try {
    fonts_ = std::thread([] { FcInit(); });
  } catch (const std::system_error&) {
    // No thread: Qt reads the configuration itself when it first needs it.
  }
}

TStartupWarmup::~TStartupWarmup() {
  AwaitFonts();
  if (bus_.joinable()) bus_.join();
}

void TStartupWarmup::AwaitFonts() {
  if (fonts_.joinable()) fonts_.join();
}

void TStartupWarmup::ConnectSessionBus() {
  if (bus_.joinable()) return;
  try {
    bus_ = std::thread([] { QDBusConnection::sessionBus(); });
  } catch (const std::system_error&) {
    // No thread: the first widget connects on the window's thread, as it would without this.
  }
}
