#pragma once
// Start-up work the first frame waits for but that needs nothing of ours: it runs on a spare core while the
// application object is being made.
#include <thread>

class TStartupWarmup {
 public:
  // Reads the font configuration (several milliseconds of XML) before the application object exists.
  TStartupWarmup();
  ~TStartupWarmup();
  TStartupWarmup(const TStartupWarmup&) = delete;
  TStartupWarmup& operator=(const TStartupWarmup&) = delete;

  // Waits for the font configuration, so Qt does not read it a second time; call before the first text.
  void AwaitFonts();

 private:
  std::thread fonts_;
};
