#include "shell/startup_warmup.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

TStartupWarmup::TStartupWarmup() {
  try {
    fonts_ = std::thread([] { FcInit(); });
  } catch (const std::system_error&) {
    // No thread: Qt reads the configuration itself when it first needs it.
  }
}

TStartupWarmup::~TStartupWarmup() { AwaitFonts(); }

void TStartupWarmup::AwaitFonts() {
  if (fonts_.joinable()) fonts_.join();
}
