#pragma once
// The value of --limit-rate: bytes per second, with an optional K, M or G (powers of 1024, either case),
// a fraction allowed before it ("1.5M"). 0 is no limit.
#include <cstdint>
#include <optional>
#include <string_view>

std::optional<std::int64_t> ParseRate(std::string_view text);
