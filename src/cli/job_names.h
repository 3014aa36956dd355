#pragma once
// The file name bases of zelvo-get's jobs: made from the address unless given, each used once.
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/address_name.h"

// Longest name the user may give: the file system's 255 bytes less the longest file made from it, the side
// file of a partial download (".webm.part.zelvo-resume").
constexpr std::size_t kMaxGivenName = 255 - 23;

class JobNames {
 public:
  // base itself the first time, then base-2, base-3, ... (never a name handed out before), cut so that a
  // made name stays within kMaxDefaultName bytes; a given name may be longer and is never cut.
  std::string Take(const std::string& base);

 private:
  std::unordered_set<std::string> used_;
  std::unordered_map<std::string, long> next_;  // the next number to try for a base
};
