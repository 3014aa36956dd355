// The page rules of the generic path on any bytes, pages up to a megabyte: no crash, no time that grows faster
// than the page (scripts/fuzz.sh gives each input a time limit that only such growth reaches), and what comes
// out keeps its promises: each rule's candidates are addresses, the first rule with one gives the winner, and
// the parser never nests much deeper than the estimate that decides whether a page is parsed.
#include <gumbo.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/html_nesting.h"
#include "engine/page_rules.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "page rule check failed: %s\n", what);
  std::abort();
}

// The depth of the parser's tree (elements only), walked without recursion.
int TreeDepth(std::string_view page) {
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
  int deepest = 0;
  std::vector<std::pair<const GumboNode*, int>> stack{{output->root, 0}};
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
    deepest = std::max(deepest, depth);
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i)
      stack.push_back({static_cast<const GumboNode*>(children.data[i]), depth + 1});
  }
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  const std::string address = "http://site.example/watch/page.html?id=7";

  const std::string winner = FindModernCandidate(page, address);
  const PageVideos found = FindModernVideos(page, address);
  Check(found.videos.empty() ? winner.empty() : found.videos.front() == winner, "the first video is the winner");
  Check(found.frames.size() <= kMaxFrames, "at most kMaxFrames frames");
  for (const SubtitleTrack& track : found.subtitles)
    Check(!track.address.empty() && !track.language.empty(), "a subtitle track has an address and a language");
  // Each rule parses the page again: on the smaller inputs only, to keep the fuzzer quick.
  if (size <= 64 * 1024) {
    std::string first;
    for (auto rule :
         {VideoElementCandidates, JsonLdCandidates, MetaTagCandidates, PlayerScriptCandidates, InlineStateCandidates}) {
      const std::vector<std::string> candidates = rule(page, address);
      for (const std::string& candidate : candidates)
        Check(!candidate.empty() && candidate.find('\0') == std::string::npos, "a candidate is an address");
      if (first.empty() && !candidates.empty()) first = candidates.front();
    }
    Check(first == winner, "the first rule with a candidate gives the winner");

    // As the rules limit it (the estimate's own work stays in proportion to the walks it counts), but shallow
    // enough for the parser's own clean-up, which recurses down the tree.
    const NestingEstimate limits{2048, 32 * size + 4096ull * 4096, size / 8 + 65536};
    const NestingEstimate estimate = EstimateNesting(page, limits);
    if (!Exceeds(estimate, limits))
      Check(TreeDepth(page) <= 2 * estimate.deepest + 16, "the parser nests much deeper than estimated");
  }
  return 0;
}
