// In-process timings of two text scans that grow with outside input: UnescapeUrl on a 2 MiB address made
// of one escape repeated, and the naming of 100,000 jobs of the same address. Prints the seconds of each
// of ROUNDS runs: "unescape SECONDS" and "names SECONDS", one a line.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/job_names.h"
#include "engine/scanning.h"

namespace {

template <typename F>
double Seconds(F f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  for (int r = 0; r < rounds; ++r) {
    std::string address;
    for (std::size_t i = 0; i < 2 * 1024 * 1024 / 3; ++i) address += "%2D";
    address += ".flv";
    double u = Seconds([&] { UnescapeUrl(address); });
    if (address.size() != 2 * 1024 * 1024 / 3 + 4) return 1;
    std::size_t made = 0;
    double n = Seconds([&] {
      JobNames names;
      for (int i = 0; i < 100000; ++i) made += names.Take(NameFromAddress("http://host/watch/clip.html")).size();
    });
    if (made == 0) return 1;
    std::printf("unescape %.6f\nnames %.6f\n", u, n);
  }
  return 0;
}
