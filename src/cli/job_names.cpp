#include "cli/job_names.h"

#include <cctype>

std::string NameFromAddress(const std::string& address) {
  std::string s = address;
  while (!s.empty() && (s.back() == '/' || s.back() == '=' || s.back() == '?' || s.back() == '&')) s.pop_back();
  auto cut = s.find_last_of("/=");
  std::string base = cut == std::string::npos ? s : s.substr(cut + 1);
  if (auto q = base.find_first_of("?#&"); q != std::string::npos) base.resize(q);
  if (auto dot = base.find_last_of('.'); dot != std::string::npos && dot > 0) base.resize(dot);
  std::string name;
  for (char c : base) {
    if (name.size() == kMaxDefaultName) break;
    name += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
  }
  return name.empty() ? std::string("video") : name;
}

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
