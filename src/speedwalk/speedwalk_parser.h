// The speedwalk path parser: turns a compact path such as "3n2e" into one step
// command per move ("n", "n", "n", "e", "e"). Pure; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace korvath {

// A walk longer than this is refused, so a huge count cannot exhaust memory.
inline constexpr size_t kMaxSpeedwalkSteps = 10'000;

// The steps of path, or the error text for the player.
Result<std::vector<std::string>> parse_speedwalk(std::string_view path);

}  // namespace korvath
