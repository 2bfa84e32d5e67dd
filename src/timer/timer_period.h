// Period arithmetic of running timers: seconds to milliseconds, the random
// draw of a period and the shortest period of a repeating timer. Pure
// functions; the random generator belongs to the caller.
#pragma once

#include <cstdint>
#include <random>

#include "timer/timer.h"

namespace korvath {

// A repeating timer waits at least this long per period, so a period of 0
// (or below) cannot fire in a tight loop.
inline constexpr uint64_t kMinRepeatPeriodMs = 100;

// Seconds times 1000 truncated toward zero; NaN or negative gives 0, beyond
// the unsigned 64-bit range gives its largest value.
uint64_t seconds_to_ms(double secs);

// a + b, stopping at the unsigned 64-bit maximum.
uint64_t saturating_add(uint64_t a, uint64_t b);

// The length in seconds of one period: `duration_secs`, or, for a random
// timer, a value drawn uniformly between the two bounds. Reversed bounds are
// used the other way round; a NaN bound stands for 0 and an infinite one for
// the longest sleep, so the draw is always well defined.
double draw_period_secs(const Timer& timer, std::mt19937_64& rng);

// The wait of a period of `secs` seconds in milliseconds, at least
// kMinRepeatPeriodMs for a repeating timer.
uint64_t period_ms(const Timer& timer, double secs);

}  // namespace korvath
