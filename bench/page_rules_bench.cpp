// In-process timings of the generic path's page rules on hostile pages of three shapes, each at about 1 MB (N
// repeats) and 2 MB (2N): "<div/>" (nesting that looks closed), an unclosed "jwplayer(...).setup({" (bracket
// scans), distinct og:video meta tags (candidates checked for duplicates), and page state: many window
// assignments, and one large JSON script of many entries. Each of ROUNDS rounds times both
// sizes of every shape, the smaller first in even rounds and the larger first in odd ones, and prints
// "SHAPE SECONDS_N SECONDS_2N", one a line. A time is the thread's processor time, the least of three runs:
// the machine is shared, and what is measured is how the work grows, not how long others held the processor.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/page_rules.h"
#include "engine/scanning.h"

namespace {

constexpr std::size_t kMegabyte = 1024 * 1024;
const char* const kAddress = "http://bench.test/watch/page.html";

// A page of unit(i) for i from 0 while it is shorter than size, inside head and tail.
std::string Page(std::size_t size, const std::string& head, const std::function<std::string(int)>& unit,
                 const std::string& tail) {
  std::string page = head;
  for (int i = 0; page.size() < size; ++i) page += unit(i);
  return page + tail;
}

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// What the generic path runs on a page it read: the media-name search, the configuration marker, the rules.
double Seconds(const std::string& page, std::string& candidate) {
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    const double t0 = ThreadSeconds();
    const ExtensionHit hit = FindMediaByExtension(page);
    const std::size_t config = Pos("config=", page);
    candidate = FindModernCandidate(page, kAddress);
    best = std::min(best, ThreadSeconds() - t0);
    if (!hit.Address.empty() || config != 0) std::exit(1);  // the shapes hold neither
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  struct Shape {
    const char* name;
    std::string head;
    std::function<std::string(int)> unit;
    std::string tail;
    std::string expected;  // the candidate found on the page
  };
  const std::vector<Shape> shapes = {
      {"div", "<html><body>", [](int) { return std::string("<div/>"); }, "</body></html>", ""},
      {"jwplayer", "<script>", [](int) { return std::string("jwplayer(\"p\").setup({"); }, "</script>", ""},
      {"og_video", "<html><head>",
       [](int i) { return "<meta property=\"og:video\" content=\"/v/" + std::to_string(i) + ".mp4\">"; },
       "</head></html>", "http://bench.test/v/0.mp4"},
      {"state_window", "<script>",
       [](int i) {
         const std::string n = std::to_string(i);
         return "window.s" + n + " = [{\"src\":\"/v/" + n + ".mp4\",\"height\":" + n + "}];\n";
       },
       "</script>", "http://bench.test/v/0.mp4"},
      {"state_json", R"(<script type="application/json">{"list":[)",
       [](int i) {
         const std::string n = std::to_string(i);
         return "{\"id\":" + n + ",\"title\":\"clip " + n + "\",\"src\":\"/v/" + n + ".mp4\"},";
       },
       "{}]}</script>", "http://bench.test/v/0.mp4"},
  };
  for (int r = 0; r < rounds; ++r) {
    for (const Shape& shape : shapes) {
      const std::string small = Page(kMegabyte, shape.head, shape.unit, shape.tail);
      const std::string large = Page(2 * kMegabyte, shape.head, shape.unit, shape.tail);
      std::string found;
      double tSmall = 0, tLarge = 0;
      if (r % 2 == 0) {
        tSmall = Seconds(small, found);
        tLarge = Seconds(large, found);
      } else {
        tLarge = Seconds(large, found);
        tSmall = Seconds(small, found);
      }
      if (found != shape.expected) return 1;
      std::printf("%s %.6f %.6f\n", shape.name, tSmall, tLarge);
      std::fflush(stdout);
    }
  }
  return 0;
}
