#pragma once
// What the HTML tree builder will make of a page, estimated in one pass over its markup without building the
// tree. The builder walks its stack of open elements for most tags, checks each attribute of a tag against the
// ones before it, and re-opens formatting elements that markup left open, so a page made to nest deeply costs it
// time (and nodes) that grow with the square of its size. The estimate follows the builder's rules for what opens
// and closes elements closely enough never to count much less than the builder nests; where it is unsure it
// counts more.
#include <cstdint>
#include <functional>
#include <string_view>

struct NestingEstimate {
  int deepest = 0;             // the most elements open at once
  std::uint64_t walks = 0;     // open elements and attributes passed over by the builder's checks
  std::uint64_t reopened = 0;  // formatting elements opened again (each one a new node)
};

// The estimate for page. It stops early once any field exceeds the same field of limits (the fields then
// tell how far it had come), or when stopped, asked now and then, says so.
NestingEstimate EstimateNesting(std::string_view page, const NestingEstimate& limits,
                                const std::function<bool()>& stopped = {});

// Whether an estimate went past any of the limits.
bool Exceeds(const NestingEstimate& estimate, const NestingEstimate& limits);
