#include "cli/job_names.h"

std::string JobNames::Take(const std::string& base) {
  if (used_.insert(base).second) return base;
  // Numbers already tried for this base are never tried again, so many equal names cost linear time.
  long& n = next_.try_emplace(base, 2).first->second;
  for (;; ++n) {
    std::string suffix = "-" + std::to_string(n);
    std::size_t keep = base.size() + suffix.size() > kMaxDefaultName && base.size() <= kMaxDefaultName
                           ? kMaxDefaultName - suffix.size()
                           : base.size();
    std::string name = base.substr(0, keep) + suffix;
    if (used_.insert(name).second) {
      ++n;
      return name;
    }
  }
}
