#pragma once
// One download: what the list shows and what a job writes while it runs.
#include <atomic>
#include <cstdint>
#include <string>

enum VideoTypes : std::uint8_t {
  kVideoFLV = 0,
  kVideoWMV = 1,
  kVideoMOV = 2,
  kVideoAVI = 3,
  kVideoMP4 = 4,  // also what HLS and DASH streams are remuxed into
  kVideoWEBM = 5,
};

struct TDownloadItem {
  // Written by the job thread and read by the UI thread, or the other way round; each is read whole.
  std::atomic<std::uint8_t> VideoType{kVideoFLV};
  std::atomic<std::uint32_t> ErrorCode{0};
  std::atomic<std::uint8_t> Parsing{0};
  std::atomic<std::int64_t> TotalSize{0};  // 64-bit: videos over 4 GiB exist
  std::atomic<std::int64_t> Downloaded{0};
  std::atomic<std::uint8_t> Downloading{0};
  std::atomic<std::uint8_t> Completed{0};

  // Set on the UI thread before a job is started; the job works on its own copies.
  std::string URL;
  std::string Name;
  std::string FileName;
  // The name was proposed (from the address or the title), not typed: the video's title may replace it.
  bool NameProposed = false;
};
