// A flood never piles up between the socket and the trigger matching: the
// stream processor waits for room in the connection's backlog, and the backlog
// wakes it only when the work that held it has fallen to half its bound.
#include "app/received_backlog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <charconv>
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
#include "telnet/connection_tasks.h"

namespace korvath::testing {
namespace {

using namespace std::chrono_literals;

bool ready(std::future<void>& f) { return f.wait_for(0s) == std::future_status::ready; }

// Waits (real time) for `f`; false after 10 s.
bool settles(std::future<void>& f) { return f.wait_for(10s) == std::future_status::ready; }

TEST(ReceivedBacklogTest, AWaiterIsWokenOnlyWhenTheWorkThatHeldItHasFallenToHalf) {
  Runtime runtime(2);
  auto backlog = std::make_shared<ReceivedBacklog>(runtime.executor(), nullptr, real_clock());
  auto make_room = [&](size_t count) {
    return boost::asio::co_spawn(runtime.executor(), backlog->make_room(count), boost::asio::use_future);
  };

  backlog->events_added(kMaxQueuedEvents - 10);
  auto fits = make_room(10);
  ASSERT_TRUE(settles(fits));
  auto held = make_room(11);
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(ready(held));
  backlog->events_done(kMaxQueuedEvents / 2 - 11);  // just above half
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(ready(held));
  backlog->events_done(1);
  EXPECT_TRUE(settles(held));
  backlog->events_done(kMaxQueuedEvents / 2);
  EXPECT_EQ(backlog->peak_events(), kMaxQueuedEvents - 10);

  // Running tasks hold the waiter in the same way, each counted while its token lives.
  std::vector<ReceivedBacklog::Task> tasks;
  for (size_t i = 0; i < kMaxRunningTasks; ++i) tasks.push_back(ReceivedBacklog::start_task(backlog));
  auto by_tasks = make_room(1);
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(ready(by_tasks));
  while (tasks.size() > kMaxRunningTasks / 2 + 1) tasks.pop_back();
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(ready(by_tasks));
  tasks.pop_back();
  EXPECT_TRUE(settles(by_tasks));
}

constexpr uint64_t kFloodLines = 1'000'000;
constexpr uint64_t kMatchEvery = 1000;
// Events after which the page side stalls for a moment, as a slow consumer would.
constexpr uint64_t kStallEvery = 100'000;

// The number that follows `key` in a payload, or 0.
uint64_t number_after(const std::string& payload, std::string_view key) {
  const size_t at = payload.find(key);
  if (at == std::string::npos) return 0;
  uint64_t n = 0;
  std::from_chars(payload.data() + at + key.size(), payload.data() + payload.size(), n);
  return n;
}

// Takes the events as a page would, checking their order as they come instead of
// keeping them, and stalls now and then.
class FloodPage final : public EventSink {
 public:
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
      if (++events_ % kStallEvery == 0) std::this_thread::sleep_for(100ms);
    } else if (name == "trigger-matches") {
      // A line's matches never come before the line itself.
      in_order_ = in_order_ && line_id != 0 && line_id <= last_line_id_;
      if (++matches_ == kFloodLines / kMatchEvery) done_.set_value();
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
  std::mutex mutex_;
  uint64_t events_ = 0;
  uint64_t last_line_id_ = 0;
  uint64_t flood_lines_ = 0;
  uint64_t matches_ = 0;
  bool in_order_ = true;
  std::promise<void> done_;
};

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
  Trigger every_thousandth;
  every_thousandth.id.bytes[15] = 1;
  every_thousandth.is_regex = true;
  every_thousandth.pattern = "Flood line \\d*000 of ";
  triggers.push_back(every_thousandth);
  return triggers;
}

TEST(ReceivedBacklogTest, AMillionLineFloodUnderAThousandTriggersStaysWithinTheBound) {
  GameProcess game({"--no-gmcp"});
  Runtime runtime(4);
  auto page = std::make_shared<FloodPage>();
  AppState initial(runtime.executor());
  initial.trigger_engine.set_triggers(thousand_triggers());
  auto state = std::make_shared<SharedState>(std::move(initial));
  AppHandle app;
  app.events = page;
  const CommandEnv env{app, state, nullptr, &runtime, real_clock()};
  auto run = [&](boost::asio::awaitable<void> task) {
    return boost::asio::co_spawn(runtime.executor(), std::move(task), boost::asio::use_future);
  };

  // As connect does it, keeping the connection's flow at hand.
  const telnet::ConnectionHandle handle = telnet::new_connection_handle(env.clock);
  const std::shared_ptr<ConnectionFlow> flow = start_stream_processor(env, handle);
  auto opened = boost::asio::co_spawn(runtime.executor(), telnet::open_connection("127.0.0.1", game.port(), handle, 15s),
                                      boost::asio::use_future);
  ASSERT_TRUE(opened.get().ok());
  for (const char* line : {"Flooder", "secret"}) run(telnet::send_line(handle, line)).get();
  std::future<void> done = page->done();
  run(telnet::send_line(handle, "flood " + std::to_string(kFloodLines))).get();

  ASSERT_EQ(done.wait_for(300s), std::future_status::ready)
      << page->flood_lines() << " flood lines shown, " << page->matches() << " matched";
  EXPECT_EQ(page->flood_lines(), kFloodLines);
  EXPECT_TRUE(page->in_order());
  // The stalls filled the backlog to its bound, and it held there.
  EXPECT_LE(flow->backlog().peak_events(), kMaxQueuedEvents);
  EXPECT_GT(flow->backlog().peak_events(), kMaxQueuedEvents - telnet::kMaxDispatchEvents);
  run(telnet::close_connection(handle)).get();
}

}  // namespace
}  // namespace korvath::testing
