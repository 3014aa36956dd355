// The transfer against hostile answers: each input is a list of raw HTTP answers that the loopback server
// replays in turn (a redirect, then an error, then a truncated body...). The job is the generic one: the
// page, then the stream it names.
#include <cstddef>
#include <cstdint>

#include "job_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzjob::RunJob("http://video.example/watch?id=1", SplitAnswers(reinterpret_cast<const char*>(data), size));
  return 0;
}
