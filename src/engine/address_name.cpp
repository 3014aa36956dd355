#include "engine/address_name.h"

std::string NameFromAddress(const std::string& address) {
  std::string s = address;
  while (!s.empty() && (s.back() == '/' || s.back() == '=' || s.back() == '?' || s.back() == '&')) s.pop_back();
  const std::size_t cut = s.find_last_of("/=");
  std::string base = cut == std::string::npos ? s : s.substr(cut + 1);
  if (const std::size_t q = base.find_first_of("?#&"); q != std::string::npos) base.resize(q);
  if (const std::size_t dot = base.find_last_of('.'); dot != std::string::npos && dot > 0) base.resize(dot);
  std::string name;
  for (const char c : base) {
    if (name.size() == kMaxDefaultName) break;
    const bool kept =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    name += kept ? c : '_';
  }
  return name.empty() ? std::string("video") : name;
}
