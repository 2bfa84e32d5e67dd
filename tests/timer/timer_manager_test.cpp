/*
 * Runs a TimerManager against a clock that moves only when a test says so, and records what its
 * callbacks report and when. A test hands definitions to set_timers, starts instances by id, moves
 * the clock with run_for and then compares the record or the list of running timers. Started
 * instances wait on the io_context, so nothing they do happens until settle or run_for lets it
 * run. Starting and stopping are reported during the call itself. One test uses the real clock to
 * show that a cancelled wait leaves no work behind.
 */
#include "timer/timer_manager.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "timer/timer_period.h"

namespace korvath {
namespace {

namespace asio = boost::asio;
using std::chrono::milliseconds;

// Unix time at which the manual clock starts. Times in the expected JSON count from here: 1010000
// is ten seconds into the test.
constexpr uint64_t kStartMs = 1'000'000;

// Only the last byte is set, so make_id(1) is written as kId1.
Uuid make_id(uint8_t n) {
  Uuid id;
  id.bytes[15] = n;
  return id;
}

// A one-shot timer unless a test changes it. The command carries the name, so a search for "fire
// herb" finds the firings of that one timer. It is built from t.name because name has already been
// moved from.
Timer make_timer(uint8_t n, std::string name, double secs) {
  Timer t;
  t.id = make_id(n);
  t.name = std::move(name);
  t.duration_secs = secs;
  t.actions = {SendCommand{"fire " + t.name}};
  return t;
}

// What the callbacks saw, with the manual clock's elapsed milliseconds.
struct Seen {
  uint64_t at_ms;
  std::string what;  // event JSON, or "actions:<first command or message>"
  friend bool operator==(const Seen&, const Seen&) = default;
};

// Lets a failed comparison print time and text in place of raw bytes.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "{" << s.at_ms << ", " << s.what << "}";
}

class TimerManagerTest : public ::testing::Test {
 protected:
  // Both callbacks write into the same list, so it also shows the order between actions and events
  // that happen at the same millisecond.
  void SetUp() override {
    manager.on_event = std::make_shared<const std::function<void(const TimerEvent&)>>(
        [this](const TimerEvent& e) { seen.push_back({elapsed_ms(), timer_event_json(e)}); });
    manager.on_actions =
        std::make_shared<const std::function<void(std::vector<TriggerAction>)>>(
            [this](std::vector<TriggerAction> actions) {
              // Joins the text of each command and message in the batch, so one call of the
              // callback gives one entry.
              std::string text = "actions:";
              for (const auto& a : actions) {
                if (auto* s = std::get_if<SendCommand>(&a)) text += s->command;
                if (auto* m = std::get_if<LocalMessage>(&a)) text += m->message;
              }
              seen.push_back({elapsed_ms(), text});
            });
  }

  void TearDown() override {
    // Taken away first so that stopping the leftovers adds nothing to the record.
    manager.on_event.reset();
    manager.stop_all_running_timers();
    // Cancelled waits end only when their handlers run. After that no sleep may be left on the
    // clock; one that remains belongs to an instance that was not really stopped.
    settle();
    EXPECT_EQ(clock->pending_sleeps(), 0u);
  }

  uint64_t elapsed_ms() const { return clock->unix_ms() - kStartMs; }

  void settle() {
    // An io_context that has run out of work stays stopped, and poll would then return at once
    // without running anything new.
    io.restart();
    io.poll();
  }

  // Moves the clock forward, waking every sleep in deadline order.
  void run_for(milliseconds d) {
    // The target is fixed before anything runs. The first settle lets timers that were just
    // started register their sleeps; without it next_deadline would not know them.
    const auto target = clock->steady_now() + d;
    settle();
    while (auto next = clock->next_deadline()) {
      // A deadline equal to the target is still served, so a ten-second timer fires within run_for
      // of exactly ten seconds.
      if (*next > target) break;
      // Goes from deadline to deadline and not straight to the target. With a jump of 3 s, a timer
      // repeating each second would see the clock at 3000 at its first firing and not at 1000.
      clock->advance_to(*next);
      settle();
    }
    clock->advance_to(target);
    settle();
  }

  std::vector<std::string> events_only() const {
    std::vector<std::string> out;
    for (const Seen& s : seen) {
      // rfind from position 0 matches only at the start, so this is a test for the prefix.
      if (s.what.rfind("actions:", 0) != 0) out.push_back(s.what);
    }
    return out;
  }

  // Counts entries that contain the needle, in event JSON and in actions alike. A needle has to be
  // chosen so that no other name or event type contains it.
  size_t count(std::string_view needle) const {
    size_t n = 0;
    for (const Seen& s : seen) n += s.what.find(needle) != std::string::npos;
    return n;
  }

  // Declared ahead of the manager, which takes its executor and the clock when it is constructed,
  // and so destroyed after it.
  asio::io_context io;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kStartMs);
  TimerManager manager{io.get_executor(), clock};
  std::vector<Seen> seen;
};

const std::string kId1 = "00000000-0000-0000-0000-000000000001";
const std::string kId2 = "00000000-0000-0000-0000-000000000002";

TEST_F(TimerManagerTest, WarnsThenFiresAndStaysListedUntilStopped) {
  Timer t = make_timer(1, "herb", 10);
  t.warning_enabled = true;
  // Three seconds before the end of a ten-second period puts the warning at 7000 ms.
  t.warning_offset_secs = 3;
  t.warning_actions = {LocalMessage{"soon"}};
  manager.set_timers({t});
  manager.start_running_timer(t.id);
  // Twice the period, which leaves time for a wrong second firing to show up.
  run_for(milliseconds(20'000));

  // At each moment the actions are handed over before the event is reported.
  const std::vector<Seen> expected = {
      {0, R"({"type":"timer-started","info":{"id":")" + kId1 +
              R"(","name":"herb","started_at_ms":1000000,"fires_at_ms":1010000,"repeat_count":0}})"},
      {7000, "actions:soon"},
      {7000, R"({"type":"timer-warning","id":")" + kId1 + R"(","name":"herb"})"},
      {10000, "actions:fire herb"},
      {10000, R"({"type":"timer-fired","id":")" + kId1 + R"(","name":"herb"})"},
  };
  EXPECT_EQ(seen, expected);

  // The ended instance is still listed with its last period.
  auto listed = manager.running_timers();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], (TimerInfo{t.id, "herb", kStartMs, kStartMs + 10'000, 0}));
  manager.stop_running_timer(t.id);
  EXPECT_EQ(seen.back().what, R"({"type":"timer-stopped","id":")" + kId1 + R"(","name":"herb"})");
  EXPECT_TRUE(manager.running_timers().empty());
}

// A warning is given only if the offset is above zero and below the period and there are actions
// for it. In each of these cases the timer must still fire on time, once.
TEST_F(TimerManagerTest, WarningNeedsLeadActionsAndRoom) {
  struct Case {
    double offset;
    bool with_actions;
    const char* label;
  };
  const Case cases[] = {
      {10, true, "offset equal to the period"},
      {12, true, "offset beyond the period"},
      {3, false, "no warning actions"},
      {0, true, "zero offset"},
      {-2, true, "negative offset"},
      {std::nan(""), true, "NaN offset"},
  };
  for (const Case& c : cases) {
    seen.clear();
    Timer t = make_timer(1, "t", 10);
    t.warning_enabled = true;
    t.warning_offset_secs = c.offset;
    if (c.with_actions) t.warning_actions = {LocalMessage{"w"}};
    manager.set_timers({t});
    // The clock goes on from case to case, so times are taken relative to the start: the second
    // case starts at 15000 and fires at 25000.
    const uint64_t start = elapsed_ms();
    manager.start_running_timer(t.id);
    run_for(milliseconds(15'000));
    EXPECT_EQ(count("warning"), 0u) << c.label;
    EXPECT_EQ(count("actions:w"), 0u) << c.label;
    ASSERT_EQ(count("timer-fired"), 1u) << c.label;
    // The last entry is the fired event, since nothing follows it before the stop.
    EXPECT_EQ(seen[seen.size() - 1].at_ms - start, 10'000u) << c.label;
    manager.stop_running_timer(t.id);
  }
}

TEST_F(TimerManagerTest, RepeatLimitCountsAllFirings) {
  Timer t = make_timer(1, "rep", 1);
  t.is_repeating = true;
  // The limit includes the first firing: three firings in all, not one and three repeats.
  t.max_repeat_count = 3;
  manager.set_timers({t});
  manager.start_running_timer(t.id);
  std::vector<uint32_t> counts;
  for (int i = 0; i < 5; ++i) {
    // Read at the start of each second. The count rises when a new period begins, so it goes 0, 1,
    // 2 and then stays, because the third firing ends the instance and starts no further period.
    counts.push_back(manager.timer_info_snapshot(t.id)->repeat_count);
    run_for(milliseconds(1000));
  }
  EXPECT_EQ(count("timer-fired"), 3u);
  EXPECT_EQ(counts, (std::vector<uint32_t>{0, 1, 2, 2, 2}));
  auto last = manager.timer_info_snapshot(t.id);
  // The snapshot keeps the last period, from 2000 to 3000 ms.
  EXPECT_EQ(last->started_at_ms, kStartMs + 2000);
  EXPECT_EQ(last->fires_at_ms, kStartMs + 3000);
}

TEST_F(TimerManagerTest, RepeatFlagAndZeroLimit) {
  Timer once = make_timer(1, "once", 1);
  once.max_repeat_count = 5;  // ignored without the repeat flag
  Timer forever = make_timer(2, "forever", 1);
  forever.is_repeating = true;
  // With the repeat flag set, a limit of 0 means no limit.
  forever.max_repeat_count = 0;
  manager.set_timers({once, forever});
  manager.start_running_timer(once.id);
  manager.start_running_timer(forever.id);
  run_for(milliseconds(50'000));
  EXPECT_EQ(count("fire once"), 1u);
  // Fifty firings, because the one due exactly at 50000 ms is included.
  EXPECT_EQ(count("fire forever"), 50u);
}

TEST_F(TimerManagerTest, ZeroPeriods) {
  // A one-shot timer of zero or negative length fires without any wait.
  for (double secs : {0.0, -5.0}) {
    seen.clear();
    Timer t = make_timer(1, "now", secs);
    manager.set_timers({t});
    manager.start_running_timer(t.id);
    // The clock is not moved at all, so only a timer that needs no wait can have fired.
    settle();
    EXPECT_EQ(count("timer-fired"), 1u) << secs;
    EXPECT_EQ(manager.timer_info_snapshot(t.id)->fires_at_ms, kStartMs) << secs;
  }
  // A repeating one keeps a small minimum period instead of spinning.
  seen.clear();
  Timer spin = make_timer(2, "spin", 0);
  spin.is_repeating = true;
  manager.set_timers({spin});
  manager.start_running_timer(spin.id);
  settle();
  EXPECT_EQ(count("timer-fired"), 0u);
  run_for(milliseconds(1000));
  // The whole minimum periods that fit into one second, with one that ends exactly at its close
  // counted too.
  EXPECT_EQ(count("timer-fired"), 1000 / kMinRepeatPeriodMs);
}

TEST_F(TimerManagerTest, RandomDurationsStayWithinTheirBounds) {
  struct Case {
    double min, max;
    uint64_t lo_ms, hi_ms;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {2, 4, 2000, 4000},
      {4, 2, 2000, 4000},  // reversed bounds are used the other way round
      {3, 3, 3000, 3000},
      {std::nan(""), 1, 0, 1000},  // a NaN bound stands for 0
      {-3, -1, 0, 0},              // negative lengths wait nothing
      {1, inf, 1000, static_cast<uint64_t>(kLongestSleep.count())},
  };
  for (const Case& c : cases) {
    // The fixed length of 99 s must be ignored here. It is longer than the upper bound of each
    // finite case, so using it by mistake would fail them.
    Timer t = make_timer(1, "rnd", 99);
    t.is_random_duration = true;
    t.min_duration_secs = c.min;
    t.max_duration_secs = c.max;
    t.is_repeating = true;
    t.max_repeat_count = 4;
    manager.set_timers({t});
    manager.start_running_timer(t.id);
    // Each period draws its own length. The loop reads it from the snapshot and moves the clock by
    // just that much, so the next round sees the next period.
    for (int period = 0; period < 4; ++period) {
      auto info = manager.timer_info_snapshot(t.id);
      ASSERT_TRUE(info.has_value());
      const uint64_t len = info->fires_at_ms - info->started_at_ms;
      // A repeating timer never has a shorter period than the minimum, so both bounds are raised
      // to it. For -3 and -1 both become kMinRepeatPeriodMs, and the length must match it exactly.
      EXPECT_GE(len, std::max(c.lo_ms, kMinRepeatPeriodMs)) << c.min << ".." << c.max;
      EXPECT_LE(len, std::max(c.hi_ms, kMinRepeatPeriodMs)) << c.min << ".." << c.max;
      if (c.hi_ms > 10'000) break;  // no need to wait decades
      run_for(milliseconds(len));
    }
    manager.stop_running_timer(t.id);
  }
}

TEST_F(TimerManagerTest, StopsByIdAndName) {
  Timer a = make_timer(1, "same", 10);
  Timer b = make_timer(2, "same", 10);
  Timer c = make_timer(3, "other", 10);
  c.warning_enabled = true;
  // This warning is due at 8000 ms, so the stops at 5000 ms come while the instance is still in
  // its first wait.
  c.warning_offset_secs = 2;
  c.warning_actions = {LocalMessage{"warn"}};
  manager.set_timers({a, b, c});
  for (const Timer& t : {a, b, c}) manager.start_running_timer(t.id);
  run_for(milliseconds(5000));

  manager.stop_timer_by_name("SAME");  // case-sensitive: nothing
  manager.stop_timer_by_name("same");  // exactly one of the two
  EXPECT_EQ(count("timer-stopped"), 1u);
  EXPECT_EQ(manager.running_timers().size(), 2u);

  manager.stop_running_timer(c.id);  // stopped while waiting for its warning
  manager.stop_running_timer(c.id);  // not running any more: no event
  EXPECT_EQ(count("timer-stopped"), 2u);
  run_for(milliseconds(20'000));
  EXPECT_EQ(count("warn"), 0u);
  EXPECT_EQ(count("fire other"), 0u);
  EXPECT_EQ(count("fire same"), 1u);  // the one left running
}

TEST_F(TimerManagerTest, RestartReportsStopThenFreshStart) {
  Timer t = make_timer(1, "t", 10);
  manager.set_timers({t});
  manager.start_running_timer(t.id);
  run_for(milliseconds(4000));
  // Starting a running timer replaces its instance. The old one was due at 10000 ms and must stay
  // silent; the new one is due at 14000.
  manager.start_running_timer(t.id);
  const std::vector<std::string> expected = {
      R"({"type":"timer-started","info":{"id":")" + kId1 +
          R"(","name":"t","started_at_ms":1000000,"fires_at_ms":1010000,"repeat_count":0}})",
      R"({"type":"timer-stopped","id":")" + kId1 + R"(","name":"t"})",
      R"({"type":"timer-started","info":{"id":")" + kId1 +
          R"(","name":"t","started_at_ms":1004000,"fires_at_ms":1014000,"repeat_count":0}})",
  };
  EXPECT_EQ(events_only(), expected);
  run_for(milliseconds(10'000));
  EXPECT_EQ(count("timer-fired"), 1u);  // only the new instance fires
  EXPECT_EQ(seen.back().at_ms, 14'000u);
}

TEST_F(TimerManagerTest, SetTimersKeepsOnlyInstancesStillEnabled) {
  Timer keep = make_timer(1, "keep", 10);
  Timer disable = make_timer(2, "disable", 10);
  Timer remove = make_timer(3, "remove", 10);
  manager.set_timers({keep, disable, remove});
  for (const Timer& t : {keep, disable, remove}) manager.start_running_timer(t.id);
  // Forgets the three start events, so the name counts below see only what set_timers reports.
  seen.clear();

  Timer changed = keep;
  changed.duration_secs = 100;
  changed.name = "renamed";
  Timer disabled = disable;
  disabled.enabled = false;
  Timer duplicate_disabled = keep;
  duplicate_disabled.enabled = false;
  // Id 1 appears twice, first disabled and then enabled. One enabled definition is enough to keep
  // the instance; "disable" is stopped for its flag and "remove" because it is no longer in the
  // list.
  manager.set_timers({duplicate_disabled, changed, disabled});
  EXPECT_EQ(count("timer-stopped"), 2u);
  EXPECT_EQ(count("disable"), 1u);
  EXPECT_EQ(count("remove"), 1u);
  ASSERT_EQ(manager.running_timers().size(), 1u);

  // The kept instance goes on with the definition it was started with.
  run_for(milliseconds(10'000));
  // With the new definition the timer would be called "renamed" and not fire before 100 s.
  EXPECT_EQ(seen.back().what, R"({"type":"timer-fired","id":")" + kId1 + R"(","name":"keep"})");

  // A disabled definition still starts by id.
  manager.start_running_timer(disable.id);
  // The two are the new instance and "keep", which has fired but stays listed.
  EXPECT_EQ(manager.running_timers().size(), 2u);
  // An unknown id does nothing.
  const size_t before = seen.size();
  manager.start_running_timer(make_id(99));
  EXPECT_EQ(seen.size(), before);
}

TEST_F(TimerManagerTest, AutoStartLeavesOthersAloneAndFollowsListOrder) {
  Timer by_hand = make_timer(1, "hand", 100);
  Timer auto_a = make_timer(2, "a", 5);
  auto_a.auto_start_on_connect = true;
  Timer auto_off = make_timer(3, "off", 5);
  auto_off.auto_start_on_connect = true;
  auto_off.enabled = false;
  Timer auto_b = make_timer(4, "b", 5);
  auto_b.auto_start_on_connect = true;
  manager.set_timers({by_hand, auto_a, auto_off, auto_b});
  manager.start_running_timer(by_hand.id);
  seen.clear();
  // Starts the timers that are both enabled and marked for it. The timer started by hand must be
  // neither stopped nor restarted, so exactly two events are expected.
  manager.start_auto_start_timers();
  const auto events = events_only();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_NE(events[0].find(R"("name":"a")"), std::string::npos);
  EXPECT_NE(events[1].find(R"("name":"b")"), std::string::npos);
  // The timer started by hand and the two automatic ones.
  EXPECT_EQ(manager.running_timers().size(), 3u);

  manager.stop_all_running_timers();
  // Each instance is reported on its own, just as if it had been stopped singly.
  EXPECT_EQ(count("timer-stopped"), 3u);
  EXPECT_TRUE(manager.running_timers().empty());
}

TEST_F(TimerManagerTest, RunningInstancesKeepTheirCallbacks) {
  Timer t = make_timer(1, "t", 1);
  manager.set_timers({t});
  manager.start_running_timer(t.id);
  std::vector<std::string> late;
  // Replaced after the start. The instance goes on with the callbacks that were set when it
  // started, so its firing reaches the old ones and the removal of on_actions does not silence it.
  manager.on_event = std::make_shared<const std::function<void(const TimerEvent&)>>(
      [&late](const TimerEvent& e) { late.push_back(timer_event_json(e)); });
  manager.on_actions.reset();
  run_for(milliseconds(1000));
  EXPECT_EQ(count("timer-fired"), 1u);
  EXPECT_EQ(count("actions:fire t"), 1u);
  EXPECT_TRUE(late.empty());
  manager.stop_running_timer(t.id);  // the manager's own report uses the new one
  EXPECT_EQ(late.size(), 1u);
}

TEST_F(TimerManagerTest, AbsentCallbacksStillCountAndRepeat) {
  manager.on_event.reset();
  manager.on_actions.reset();
  Timer t = make_timer(1, "quiet", 1);
  t.is_repeating = true;
  t.max_repeat_count = 2;
  manager.set_timers({t});
  manager.start_running_timer(t.id);
  // The first firing falls at 1000 ms and the second period is half over, so the count is 1
  // although nobody was told.
  run_for(milliseconds(1500));
  EXPECT_EQ(manager.timer_info_snapshot(t.id)->repeat_count, 1u);
  EXPECT_TRUE(seen.empty());
}

TEST(TimerManagerRealClock, StopReleasesALongWaitAtOnce) {
  asio::io_context io;
  // Without a clock argument the manager waits in real time.
  TimerManager manager(io.get_executor());
  int fired = 0;
  manager.on_actions = std::make_shared<const std::function<void(std::vector<TriggerAction>)>>(
      [&fired](std::vector<TriggerAction>) { ++fired; });
  Timer quick = make_timer(1, "quick", 0.02);
  Timer hour = make_timer(2, "hour", 3600);
  manager.set_timers({quick, hour});
  manager.start_running_timer(quick.id);
  manager.start_running_timer(hour.id);
  // Ample time for the 20 ms timer. The wait of an hour keeps the context busy, so this returns on
  // its time limit.
  io.run_for(std::chrono::milliseconds(200));
  EXPECT_EQ(fired, 1);
  manager.stop_running_timer(hour.id);
  io.restart();
  // Returns at once if no work is left; 30 seconds is only the upper limit. A wait that was still
  // pending would use it up and leave stopped() false.
  io.run_for(std::chrono::seconds(30));
  EXPECT_TRUE(io.stopped());  // ran out of work: the hour-long wait was cancelled
  EXPECT_EQ(fired, 1);
}

TEST(TimerPeriod, SecondsToMilliseconds) {
  EXPECT_EQ(seconds_to_ms(2.5), 2500u);
  // Fractions of a millisecond are cut off, not rounded: 1.9 gives 1.
  EXPECT_EQ(seconds_to_ms(0.0019), 1u);
  EXPECT_EQ(seconds_to_ms(-1), 0u);
  EXPECT_EQ(seconds_to_ms(std::nan("")), 0u);
  // A length too large for 64 bits ends at the maximum, since converting such a double directly
  // would be undefined.
  EXPECT_EQ(seconds_to_ms(1e300), std::numeric_limits<uint64_t>::max());
  // Plain addition would wrap round to 3 and put a far deadline into the past.
  EXPECT_EQ(saturating_add(std::numeric_limits<uint64_t>::max() - 1, 5),
            std::numeric_limits<uint64_t>::max());
}

}  // namespace
}  // namespace korvath
