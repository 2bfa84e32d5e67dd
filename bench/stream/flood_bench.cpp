// The back end against the sample game server: one connection receives
// "flood N" end to end (socket reader, stream processor, dispatcher, trigger
// matching, events to a sink that only counts them), with no triggers or with
// 1,000, measuring lines/s and the process's resident memory: its peak during
// the flood and the growth over the level before it. With triggers, the flood
// ends when its last line has been matched. Arguments: triggers, flood lines.
#include <fcntl.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "bench_app.h"
#include "game_server.h"
#include "host/app_handle.h"
#include "workload.h"

namespace korvath::bench {
namespace {

// The last line of a flood of `lines` lines.
std::string last_line(int64_t lines) {
  return "Flood line " + std::to_string(lines) + " of " + std::to_string(lines) + ":";
}

// The trigger that marks the matching of a flood's last line.
constexpr std::string_view kLastLineTrigger = "last flood line";

// Counts "mud-output" events; signals when the flood's last line has arrived, or,
// when triggers are loaded, when it has been matched. A line is encoded as the
// shell encodes it, once, in the page's short form.
class FloodSink final : public EventSink {
 public:
  void emit_line(const ReceivedLine& line) override { emit("mud-output", line.short_json()); }
  void emit(std::string_view name, std::string payload) override {
    if (name == "mud-output") {
      lines_.fetch_add(1, std::memory_order_relaxed);
      if (wait_for_matches_ || payload.find(last_line_) == std::string::npos) return;
    } else if (name != "trigger-matches" || payload.find(kLastLineTrigger) == std::string::npos) {
      return;
    }
    std::lock_guard guard(m_);
    done_ = true;
    cv_.notify_all();
  }
  void reset(bool wait_for_matches, std::string last_line) {
    std::lock_guard guard(m_);
    last_line_ = std::move(last_line);
    done_ = false;
    lines_ = 0;
    wait_for_matches_ = wait_for_matches;
  }
  bool wait_for_last_line() {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, std::chrono::minutes(5), [this] { return done_; });
  }
  uint64_t lines() const { return lines_.load(); }

 private:
  std::atomic<uint64_t> lines_{0};
  std::atomic<bool> wait_for_matches_{false};
  std::string last_line_;  // set before a flood starts
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
};

// `count` triggers of the benchmark workload, the last of them on the flood's last line.
std::vector<Trigger> flood_triggers(size_t count, int64_t lines) {
  if (count == 0) return {};
  std::vector<Trigger> triggers = make_triggers(count - 1);
  Trigger last;
  last.name = std::string(kLastLineTrigger);
  last.pattern = last_line(lines);
  last.id.bytes[0] = 0xf1;
  triggers.push_back(last);
  return triggers;
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
double status_kib(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1));
  }
  return 0;
}

// Starts a new peak-memory measurement (VmHWM restarts from the current RSS).
bool reset_peak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return out.good();
}

void BM_FloodAgainstSampleGame(benchmark::State& state) {
  GameServer game;
  auto sink = std::make_shared<FloodSink>();
  BenchApp app(sink);
  const auto trigger_count = static_cast<size_t>(state.range(0));
  const int64_t flood_lines = state.range(1);
  app.set_triggers(flood_triggers(trigger_count, flood_lines));
  const std::string connect_json = R"({"host":"127.0.0.1","port":)" + std::to_string(game.port()) + "}";

  double peak_mib = 0;
  double growth_mib = 0;
  double baseline_mib = 0;
  uint64_t lines = 0;
  bool peak_was_reset = true;
  for (auto _ : state) {
    const std::string failure = app.call("connect", connect_json).get();
    if (!failure.empty()) throw std::runtime_error(failure);
    app.send_line("Bench");
    app.send_line("secret");
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the login output settles
    sink->reset(trigger_count > 0, last_line(flood_lines));
    peak_was_reset = reset_peak() && peak_was_reset;
    const double baseline = status_kib("VmRSS");

    const auto start = std::chrono::steady_clock::now();
    app.send_line("flood " + std::to_string(flood_lines));
    if (!sink->wait_for_last_line()) state.SkipWithError("the flood's last line did not arrive");
    const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    state.SetIterationTime(elapsed.count());

    const double peak = status_kib("VmHWM");
    peak_mib = std::max(peak_mib, peak / 1024);
    baseline_mib = baseline / 1024;
    growth_mib = std::max(growth_mib, (peak - baseline) / 1024);
    lines += sink->lines();
    app.call("disconnect", "{}").get();
  }
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
  state.counters["rss_before_MiB"] = baseline_mib;
  state.counters["peak_rss_MiB"] = peak_mib;
  state.counters["peak_growth_MiB"] = growth_mib;
  if (!peak_was_reset) state.SetLabel("peak since process start: /proc/self/clear_refs not writable");
}

BENCHMARK(BM_FloodAgainstSampleGame)
    ->Args({0, 200'000})
    ->Args({100, 200'000})
    ->Args({1000, 200'000})
    ->Args({1000, 600'000})
    ->Args({1000, 1'000'000})
    ->Args({1000, 2'000'000})
    ->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvath::bench
