// The catalogue lookups against the plain rule: rows in table order, the first whose marker occurs byte for
// byte anywhere in the address; the names swap the order of two neighbouring rows.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "sites/catalogue.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "catalogue model differs: %s\n", what);
  std::abort();
}

bool Contains(std::string_view address, std::string_view marker) {
  for (std::size_t i = 0; i + marker.size() <= address.size(); ++i)
    if (address.substr(i, marker.size()) == marker) return true;
  return false;
}

int FirstRow(std::string_view address, int before, int after) {
  std::vector<int> order;
  for (int row = 1; row <= kSiteCount; ++row) order.push_back(row);
  std::swap(order[before - 1], order[after - 1]);
  for (int row : order)
    if (Contains(address, SiteRow(row).Marker)) return row;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string address(reinterpret_cast<const char*>(data), size);
  // Half the inputs get a real marker spliced in, so that matches are common, not rare.
  if (size > 2 && data[0] % 2 == 0) {
    const std::string_view marker = SiteRow(1 + data[1] % kSiteCount).Marker;
    address.insert(address.size() / 2, marker);
  }
  const int first = FirstRow(address, 1, 1);
  const std::optional<SiteMatch> match = FindSite(address);
  Check(match.has_value() == (first != 0), "FindSite found");
  if (match) {
    Check(match->Row == first, "FindSite row");
    Check(match->Entry == &SiteRow(first), "FindSite entry");
  }
  const int named = FirstRow(address, 45, 46);
  Check(GetSiteName(address) == (named ? std::string(SiteRow(named).DisplayName) : std::string("Unknown")),
        "GetSiteName");
  const int listed = FirstRow(address, 53, 54);
  Check(GetListSiteName(address) == (listed ? std::string(SiteRow(listed).ListName) : std::string()),
        "GetListSiteName");
  return 0;
}
