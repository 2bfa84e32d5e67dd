/*
 * Computes timer periods so that odd input, such as NaN, infinities or huge values, still ends in
 * a defined number of milliseconds.
 */
#include "timer/timer_period.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/clock.h"

namespace korvath {

namespace {

// Largest random bound in seconds: the longest sleep.
constexpr double kLongestSecs = static_cast<double>(kLongestSleep.count()) / 1000.0;

double usable_bound(double secs) {
  // std::clamp would let NaN through, as every comparison with it is false.
  if (std::isnan(secs)) return 0.0;
  return std::clamp(secs, -kLongestSecs, kLongestSecs);
}

}  // namespace

uint64_t seconds_to_ms(double secs) {
  const double ms = secs * 1000.0;
  if (std::isnan(ms) || ms <= 0.0) return 0;
  // 2^64 as a double; anything at or above it does not fit.
  if (ms >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
  // In range by now, so the cast is defined: 1.2345 s gives 1234.5 and then 1234.
  return static_cast<uint64_t>(ms);
}

uint64_t saturating_add(uint64_t a, uint64_t b) {
  const uint64_t max = std::numeric_limits<uint64_t>::max();
  // Comparing with max - b avoids computing a sum that would wrap.
  return a > max - b ? max : a + b;
}

double draw_period_secs(const Timer& timer, std::mt19937_64& rng) {
  if (!timer.is_random_duration) return timer.duration_secs;
  double lo = usable_bound(timer.min_duration_secs);
  double hi = usable_bound(timer.max_duration_secs);
  if (lo > hi) std::swap(lo, hi);
  if (lo == hi) return lo;
  return std::uniform_real_distribution<double>(lo, hi)(rng);
}

uint64_t period_ms(const Timer& timer, double secs) {
  const uint64_t ms = seconds_to_ms(secs);
  // A period of 0.05 s becomes 100 ms when repeating and stays 50 ms otherwise.
  return timer.is_repeating ? std::max(ms, kMinRepeatPeriodMs) : ms;
}

}  // namespace korvath
