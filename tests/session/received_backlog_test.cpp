// A flood never piles up between the socket and the trigger matching: the
// stream processor waits for capacity in the connection's backlog, bounded by
// count and by bytes in each step, and the backlog wakes it only when the step
// that held it has fallen to half its bound. Lines that wait only for the
// matching never hold up the page.
#include "app/received_backlog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <charconv>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "app/connection_commands.h"
#include "app/runtime.h"
#include "game_process.h"
#include "loopback.h"
#include "session_harness.h"
#include "telnet/caps.h"
#include "telnet/connection_tasks.h"

namespace korvath::testing {
namespace {

using namespace std::chrono_literals;

bool ready(std::future<void>& f) { return f.wait_for(0s) == std::future_status::ready; }

// Waits (real time) for `f`; false after 10 s.
bool settles(std::future<void>& f) { return f.wait_for(10s) == std::future_status::ready; }

// One bounded step of the backlog as a test fills and empties it.
struct StepCase {
  const char* name;
  BacklogLoad max;
  std::function<void(ReceivedBacklog&, BacklogLoad)> add;
  std::function<void(ReceivedBacklog&, BacklogLoad)> release;
  std::function<BacklogLoad(const ReceivedBacklog&)> peak;
};

std::vector<StepCase> steps() {
  return {
      {"queued", {kMaxQueuedEvents, kMaxQueuedBytes}, [](ReceivedBacklog& b, BacklogLoad l) { b.events_queued(l); },
       [](ReceivedBacklog& b, BacklogLoad l) { b.events_emitted(l, {}); },
       [](const ReceivedBacklog& b) { return b.peak_queued(); }},
      {"matching",
       {kMaxMatchingLines, kMaxMatchingBytes},
       [](ReceivedBacklog& b, BacklogLoad l) {
         b.events_queued(l);
         b.events_emitted(l, l);
       },
       [](ReceivedBacklog& b, BacklogLoad l) { b.lines_matched(l); },
       [](const ReceivedBacklog& b) { return b.peak_matching(); }},
  };
}

TEST(ReceivedBacklogTest, AWaiterIsWokenOnlyWhenTheStepThatHeldItHasFallenToHalf) {
  Runtime runtime(2);
  for (const StepCase& step : steps()) {
    // By count (one byte an event) and by bytes (two events holding nearly all).
    for (const bool by_bytes : {false, true}) {
      SCOPED_TRACE(std::string(step.name) + (by_bytes ? " by bytes" : " by count"));
      auto backlog = std::make_shared<ReceivedBacklog>(runtime.executor(), nullptr, real_clock());
      auto wait = [&](BacklogLoad batch) {
        return boost::asio::co_spawn(runtime.executor(), backlog->wait_for_capacity(batch), boost::asio::use_future);
      };
      auto load = [&](size_t n) { return by_bytes ? BacklogLoad{n == 1 ? 1u : 0u, n} : BacklogLoad{n, n}; };
      const size_t max = by_bytes ? step.max.bytes : step.max.count;
      const BacklogLoad filled = by_bytes ? BacklogLoad{2, max - 10} : load(max - 10);
      step.add(*backlog, filled);
      auto fits = wait(by_bytes ? BacklogLoad{1, 10} : load(10));
      ASSERT_TRUE(settles(fits));
      auto held = wait(by_bytes ? BacklogLoad{1, 11} : load(11));
      std::this_thread::sleep_for(50ms);
      EXPECT_FALSE(ready(held));
      const BacklogLoad to_half_and_one = by_bytes ? BacklogLoad{1, max / 2 - 11} : load(max / 2 - 11);
      step.release(*backlog, to_half_and_one);
      std::this_thread::sleep_for(50ms);
      EXPECT_FALSE(ready(held));
      step.release(*backlog, by_bytes ? BacklogLoad{0, 1} : load(1));
      EXPECT_TRUE(settles(held));
      EXPECT_EQ(step.peak(*backlog), filled);

      // A batch larger than the bound in bytes waits until the step is empty.
      const BacklogLoad rest{filled.count - to_half_and_one.count - (by_bytes ? 0 : 1),
                             filled.bytes - to_half_and_one.bytes - 1};
      auto oversized = wait({1, step.max.bytes + 1});
      std::this_thread::sleep_for(50ms);
      EXPECT_FALSE(ready(oversized));
      step.release(*backlog, rest);
      EXPECT_TRUE(settles(oversized));
    }
  }

  // Running tasks hold the waiter in the same way, each counted while its token lives.
  auto backlog = std::make_shared<ReceivedBacklog>(runtime.executor(), nullptr, real_clock());
  std::vector<ReceivedBacklog::Task> tasks;
  for (size_t i = 0; i < kMaxRunningTasks; ++i) tasks.push_back(ReceivedBacklog::start_task(backlog));
  auto by_tasks = boost::asio::co_spawn(runtime.executor(), backlog->wait_for_capacity({1, 1}), boost::asio::use_future);
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(ready(by_tasks));
  while (tasks.size() > kMaxRunningTasks / 2 + 1) tasks.pop_back();
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(ready(by_tasks));
  tasks.pop_back();
  EXPECT_TRUE(settles(by_tasks));
}

// The number that follows `key` in a payload, or 0.
uint64_t number_after(const std::string& payload, std::string_view key) {
  const size_t at = payload.find(key);
  if (at == std::string::npos) return 0;
  uint64_t n = 0;
  std::from_chars(payload.data() + at + key.size(), payload.data() + payload.size(), n);
  return n;
}

// Takes the events as a page would, checking their order as they come instead of
// keeping them, and stalls every `stall_every` lines (0: never).
class FloodPage final : public EventSink {
 public:
  FloodPage(uint64_t expected_matches, uint64_t stall_every)
      : expected_matches_(expected_matches), stall_every_(stall_every) {}

  void emit(std::string_view name, std::string payload) override {
    std::lock_guard guard(mutex_);
    const uint64_t line_id = number_after(payload, "\"line_id\":");
    if (name == "mud-output") {
      in_order_ = in_order_ && line_id == last_line_id_ + 1;
      last_line_id_ = line_id;
      if (const uint64_t n = number_after(payload, "Flood line "); n != 0) {
        in_order_ = in_order_ && n == flood_lines_ + 1;
        flood_lines_ = n;
      }
      if (stall_every_ != 0 && ++events_ % stall_every_ == 0) std::this_thread::sleep_for(100ms);
    } else if (name == "trigger-matches") {
      // A line's matches never come before the line itself.
      in_order_ = in_order_ && line_id != 0 && line_id <= last_line_id_;
      if (++matches_ == expected_matches_) done_.set_value();
    }
  }

  std::future<void> done() { return done_.get_future(); }
  uint64_t flood_lines() {
    std::lock_guard guard(mutex_);
    return flood_lines_;
  }
  uint64_t matches() {
    std::lock_guard guard(mutex_);
    return matches_;
  }
  bool in_order() {
    std::lock_guard guard(mutex_);
    return in_order_;
  }

 private:
  const uint64_t expected_matches_;
  const uint64_t stall_every_;
  std::mutex mutex_;
  uint64_t events_ = 0;
  uint64_t last_line_id_ = 0;
  uint64_t flood_lines_ = 0;
  uint64_t matches_ = 0;
  bool in_order_ = true;
  std::promise<void> done_;
};

// A connection to a game on loopback made as connect makes it, with its flow at hand.
class FloodSession {
 public:
  FloodSession(std::shared_ptr<EventSink> page, std::vector<Trigger> triggers, uint16_t port) : runtime_(4) {
    AppState initial(runtime_.executor());
    initial.trigger_engine.set_triggers(std::move(triggers));
    state_ = std::make_shared<SharedState>(std::move(initial));
    AppHandle app;
    app.events = std::move(page);
    env_ = {app, state_, nullptr, &runtime_, real_clock()};
    handle_.emplace(telnet::new_connection_handle(env_.clock));
    flow_ = start_stream_processor(env_, *handle_);
    opened_ = run(telnet::open_connection("127.0.0.1", port, *handle_, 15s)).get().ok();
  }
  ~FloodSession() {
    held_.reset();
    if (opened_) run(telnet::close_connection(*handle_)).get();
  }

  template <class T>
  std::future<T> run(boost::asio::awaitable<T> task) {
    return boost::asio::co_spawn(runtime_.executor(), std::move(task), boost::asio::use_future);
  }
  bool opened() const { return opened_; }
  void send(const std::string& line) { run(telnet::send_line(*handle_, line)).get(); }
  const ReceivedBacklog& backlog() const { return flow_->backlog(); }

  // Holds the state lock, which the trigger matching takes before each round, so
  // the matching stalls until release().
  void stall_matching() { run(take_lock(state_, held_)).get(); }
  void release() { held_.reset(); }

 private:
  static boost::asio::awaitable<void> take_lock(std::shared_ptr<SharedState> state, std::optional<StateLock>& into) {
    into.emplace(co_await state->lock());
  }

  Runtime runtime_;
  std::shared_ptr<SharedState> state_;
  CommandEnv env_;
  std::optional<telnet::ConnectionHandle> handle_;
  std::shared_ptr<ConnectionFlow> flow_;
  bool opened_ = false;
  std::optional<StateLock> held_;
};

Trigger regex_trigger(uint8_t id, std::string pattern) {
  Trigger t;
  t.id.bytes[15] = id;
  t.is_regex = true;
  t.pattern = std::move(pattern);
  return t;
}

constexpr uint64_t kFloodLines = 1'000'000;
constexpr uint64_t kMatchEvery = 1000;

// 999 triggers that match no flood line, plain and regular expressions in turn,
// and one on every thousandth flood line.
std::vector<Trigger> thousand_triggers() {
  std::vector<Trigger> triggers;
  for (int i = 0; i < 999; ++i) {
    Trigger t;
    t.id.bytes[0] = static_cast<uint8_t>(i);
    t.id.bytes[1] = static_cast<uint8_t>(i >> 8);
    t.is_regex = i % 2 == 1;
    t.pattern = t.is_regex ? "^(\\w+) tells you: code " + std::to_string(i) + " (\\d+)$"
                           : "You feel hungry after " + std::to_string(i) + " hours.";
    triggers.push_back(t);
  }
  triggers.push_back(regex_trigger(1, "Flood line \\d*000 of "));
  return triggers;
}

TEST(ReceivedBacklogTest, AMillionLineFloodUnderAThousandTriggersStaysWithinTheBound) {
  GameProcess game({"--no-gmcp"});
  // The page stalls for a moment every 100,000 lines, as a slow consumer would.
  auto page = std::make_shared<FloodPage>(kFloodLines / kMatchEvery, 100'000);
  FloodSession session(page, thousand_triggers(), game.port());
  ASSERT_TRUE(session.opened());
  for (const char* line : {"Flooder", "secret"}) session.send(line);
  std::future<void> done = page->done();
  session.send("flood " + std::to_string(kFloodLines));

  ASSERT_EQ(done.wait_for(300s), std::future_status::ready)
      << page->flood_lines() << " flood lines shown, " << page->matches() << " matched";
  EXPECT_EQ(page->flood_lines(), kFloodLines);
  EXPECT_TRUE(page->in_order());
  // The stalls filled the backlog to its bound, and it held there.
  EXPECT_LE(session.backlog().peak_queued().count, kMaxQueuedEvents);
  EXPECT_GT(session.backlog().peak_queued().count, kMaxQueuedEvents - telnet::kMaxDispatchEvents);
}

TEST(ReceivedBacklogTest, ABurstIsShownWholeWhileTheMatchingStallsAndWaitsWithinItsBound) {
  constexpr uint64_t kBurst = 10'000;
  GameProcess game({"--no-gmcp"});
  auto page = std::make_shared<FloodPage>(1, 0);
  FloodSession session(page, {regex_trigger(1, "Flood line 10000 of ")}, game.port());
  ASSERT_TRUE(session.opened());
  for (const char* line : {"Flooder", "secret"}) session.send(line);
  session.stall_matching();
  std::future<void> done = page->done();
  session.send("flood " + std::to_string(kBurst));

  // Every line reaches the page while not one has been matched.
  ASSERT_TRUE(wait_until([&] { return page->flood_lines() == kBurst; }, 120s)) << page->flood_lines() << " shown";
  EXPECT_EQ(page->matches(), 0u);
  const BacklogLoad waiting = session.backlog().peak_matching();
  EXPECT_GE(waiting.count, kBurst);
  EXPECT_LE(waiting.count, kMaxMatchingLines);
  EXPECT_LE(waiting.bytes, kMaxMatchingBytes);

  session.release();
  ASSERT_EQ(done.wait_for(120s), std::future_status::ready);
  EXPECT_TRUE(page->in_order());
}

// A page that never reads: what it was sent stays, counted as the shells count it.
class UnreadPage final : public EventSink {
 public:
  void emit(std::string_view, std::string payload) override { held_ += payload.capacity(); }
  void emit_line(const ReceivedLine& line) override {
    held_ += line.short_json().capacity();
    lines_ += 1;
  }
  size_t backlog_bytes() const override { return held_.load(); }
  size_t lines() const { return lines_.load(); }

 private:
  std::atomic<size_t> held_{0};
  std::atomic<size_t> lines_{0};
};

// Takes every line at once and keeps nothing.
class FastPage final : public EventSink {
 public:
  void emit(std::string_view, std::string) override {}
  void emit_line(const ReceivedLine& line) override {
    line.short_json();
    lines_ += 1;
  }
  size_t lines() const { return lines_.load(); }

 private:
  std::atomic<size_t> lines_{0};
};

TEST(ReceivedBacklogTest, AFloodOfTheLongestLinesStaysWithinTheByteBounds) {
  // The longest line there is, of four-byte characters: 4 MiB, so a bound by count
  // alone would let a few thousand of them fill memory.
  std::string longest;
  for (size_t i = 0; i + 1 < telnet::kMaxPendingLine; ++i) longest += "\xF0\x9F\x98\x80";
  longest += "\r\n";
  constexpr size_t kLines = 40;
  const size_t line_bytes = longest.size();

  for (const bool with_page : {false, true}) {
    SCOPED_TRACE(with_page ? "a page that never reads" : "no page");
    ScriptedServer game(longest, kLines);
    auto unread = std::make_shared<UnreadPage>();
    auto fast = std::make_shared<FastPage>();
    std::shared_ptr<EventSink> page = with_page ? std::shared_ptr<EventSink>(unread) : fast;
    FloodSession session(page, {regex_trigger(1, "^never$")}, game.port());
    ASSERT_TRUE(session.opened());
    session.stall_matching();
    // The reading stops once a bound is reached; then nothing more comes in.
    const auto shown = [&] { return with_page ? unread->lines() : fast->lines(); };
    ASSERT_TRUE(wait_until([&] { return shown() > 0; }, 60s));
    size_t before = 0;
    ASSERT_TRUE(wait_until(
        [&] {
          const size_t now = shown();
          const bool still = now == before;
          before = now;
          std::this_thread::sleep_for(500ms);
          return still && shown() == now;
        },
        120s));
    EXPECT_LT(shown(), kLines);
    const BacklogLoad queued = session.backlog().peak_queued();
    const BacklogLoad matching = session.backlog().peak_matching();
    EXPECT_LE(queued.bytes, kMaxQueuedBytes);
    EXPECT_LE(matching.bytes, kMaxMatchingBytes);
    EXPECT_GE(queued.bytes + matching.bytes, line_bytes);
    if (with_page) {
      // The page's backlog passes its bound by what was on its way at most.
      EXPECT_LE(unread->backlog_bytes(), kMaxEventBacklog + kMaxQueuedBytes + 2 * line_bytes);
    } else {
      // With nothing else holding it, the matching's bound is what stops the reading.
      EXPECT_GT(matching.bytes + 2 * line_bytes, kMaxMatchingBytes);
    }
    session.release();
  }
}

}  // namespace
}  // namespace korvath::testing
