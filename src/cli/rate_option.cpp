#include "cli/rate_option.h"

#include <cmath>
#include <cstdlib>
#include <string>

std::optional<std::int64_t> ParseRate(std::string_view text) {
  double unit = 1;
  if (!text.empty()) {
    switch (text.back()) {
      case 'k':
      case 'K':
        unit = 1024;
        break;
      case 'm':
      case 'M':
        unit = 1024.0 * 1024;
        break;
      case 'g':
      case 'G':
        unit = 1024.0 * 1024 * 1024;
        break;
    }
    if (unit != 1) text.remove_suffix(1);
  }
  // Digits, at most one point among them; no sign, no exponent, no spaces.
  std::size_t digits = 0, points = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9')
      ++digits;
    else if (c == '.')
      ++points;
    else
      return std::nullopt;
  }
  if (digits == 0 || points > 1) return std::nullopt;
  const double bytes = std::strtod(std::string(text).c_str(), nullptr) * unit;
  if (!std::isfinite(bytes) || bytes > 1e15) return std::nullopt;
  return static_cast<std::int64_t>(bytes);
}
