// Trigger matching on one thread: 100,000 varied game lines against 10, 100
// and 1,000 triggers (half plain, half regular expressions with captures),
// reported in lines per second after a first pass (timed apart); and the cost
// of loading the trigger list.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <vector>

#include "trigger/trigger_engine.h"
#include "workload.h"

namespace korvath::bench {
namespace {

constexpr size_t kLines = 100'000;

const std::vector<GameLine>& lines() {
  static const std::vector<GameLine> list = make_lines(kLines);
  return list;
}

void BM_MatchTriggers(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  TriggerEngine engine;
  engine.set_triggers(make_triggers(count));
  const std::vector<GameLine>& input = lines();

  // The first pass also builds what patterns need for non-ASCII text, on first
  // need; it is timed apart.
  const auto warmup_start = std::chrono::steady_clock::now();
  for (const GameLine& line : input) benchmark::DoNotOptimize(engine.match_triggers(line.text, line.segments));
  const std::chrono::duration<double> warmup = std::chrono::steady_clock::now() - warmup_start;
  size_t matching_lines = 0;
  size_t matches = 0;
  for (auto _ : state) {
    matching_lines = 0;
    matches = 0;
    for (const GameLine& line : input) {
      std::vector<TriggerMatch> found = engine.match_triggers(line.text, line.segments);
      matching_lines += found.empty() ? 0 : 1;
      matches += found.size();
      benchmark::DoNotOptimize(found.data());
    }
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["lines/s"] = benchmark::Counter(iterations * static_cast<double>(input.size()),
                                                 benchmark::Counter::kIsRate);
  state.counters["match_rate_%"] =
      100.0 * static_cast<double>(matching_lines) / static_cast<double>(input.size());
  state.counters["matches/line"] = static_cast<double>(matches) / static_cast<double>(input.size());
  state.counters["first_pass_lines/s"] = static_cast<double>(input.size()) / warmup.count();
}
BENCHMARK(BM_MatchTriggers)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_SetTriggers(benchmark::State& state) {
  const std::vector<Trigger> triggers = make_triggers(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    TriggerEngine engine;
    engine.set_triggers(triggers);
    benchmark::DoNotOptimize(engine);
  }
}
BENCHMARK(BM_SetTriggers)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvath::bench

BENCHMARK_MAIN();
