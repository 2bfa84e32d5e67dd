// The timer commands and callbacks with a ManualClock, and the timers' part in
// connecting, disconnecting and losing the connection to the sample game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation_harness.h"

namespace korvath::testing {
namespace {

// Each test sends commands through the harness and compares the events they leave in the log with
// payloads built by the helpers below. The usual step is to note `log.size()`, act, and then look
// only at events from that index on, so that earlier events cannot satisfy a check. Three tests
// run on a ManualClock, which makes start and firing times exact. The connection test uses the
// harness's default clock and a game process, so it checks the order and kind of events instead of
// their times.
const Uuid kTick = uuid_of("00000000-0000-4000-8000-00000000b001");
const Uuid kBeat = uuid_of("00000000-0000-4000-8000-00000000b002");
const Uuid kAuto = uuid_of("00000000-0000-4000-8000-00000000b003");
const Uuid kIdle = uuid_of("00000000-0000-4000-8000-00000000b004");

Timer timer(const Uuid& id, std::string name, double secs, std::vector<TriggerAction> actions = {}) {
  Timer t;
  t.id = id;
  t.name = std::move(name);
  t.duration_secs = secs;
  t.actions = std::move(actions);
  return t;
}

// Works on its own copy of the timer. With `enabled` false the result asks for auto-start but is
// disabled, the case that connecting must skip.
Timer auto_started(Timer t, bool enabled = true) {
  t.auto_start_on_connect = true;
  t.enabled = enabled;
  return t;
}

// Expected values are compared as whole objects, so an extra or missing field fails too. Times are
// in milliseconds while durations are in seconds: 10.0 started at t0 gives `fires` = t0 + 10000.
nlohmann::json info(const Uuid& id, const std::string& name, uint64_t started, uint64_t fires) {
  return {{"id", id.to_string()}, {"name", name}, {"started_at_ms", started}, {"fires_at_ms", fires},
          {"repeat_count", 0}};
}

nlohmann::json started(nlohmann::json info) { return {{"type", "timer-started"}, {"info", std::move(info)}}; }

// Serves both "timer-stopped" and "timer-fired", which carry id and name at the top level, whereas
// "timer-started" nests them under "info".
nlohmann::json ended(const std::string& type, const Uuid& id, const std::string& name) {
  return {{"type", type}, {"id", id.to_string()}, {"name", name}};
}

// The "timer-event" payloads and connection states of "mud-status" at or after
// `from`, in order.
std::vector<nlohmann::json> timeline(const EventLog& log, size_t from) {
  std::vector<nlohmann::json> out;
  const std::vector<Event> all = log.all();
  for (size_t i = from; i < all.size(); ++i) {
    // "mxp-enabled" is also a "mud-status" payload but no connection state; letting it in would
    // upset the exact counts and orders checked below. The payload is still raw JSON text here,
    // hence the quotes inside the literal.
    const bool wanted = all[i].name == "timer-event" ||
                        (all[i].name == "mud-status" && all[i].payload != "\"mxp-enabled\"");
    if (wanted) out.push_back(nlohmann::json::parse(all[i].payload));
  }
  return out;
}

TEST(AutomationTimerTest, BeforeAnyProfileNothingRunsAndBadIdsAreRefused) {
  AutomationHarness h(std::make_shared<ManualClock>());
  h.call_null("start_timer", id_args(kTick));
  h.call_null("stop_timer", id_args(kTick));
  h.call_null("stop_all_timers");
  const Answer running = h.call("get_running_timers");
  EXPECT_TRUE(running.ok);
  EXPECT_EQ(running.json, "[]");
  // A string that is no UUID, a number and a missing id must all be refused, unlike the
  // well-formed but unknown id above, which answers null.
  for (const char* args : {R"({"id":"not-a-uuid"})", R"({"id":7})", "{}"}) {
    EXPECT_FALSE(h.call("start_timer", args).ok) << args;
    EXPECT_FALSE(h.call("stop_timer", args).ok) << args;
  }
  // Counts the whole log: neither the accepted commands nor the refused ones may emit an event.
  EXPECT_EQ(h.events().size(), 0u);
}

TEST(AutomationTimerTest, CommandsStartStopListAndReportThroughTheCallbacks) {
  AutomationHarness h(std::make_shared<ManualClock>());
  ManualClock& clock = h.manual_clock();
  EventLog& log = h.events();
  h.load(profile_with({}, {timer(kTick, "tick", 10.0, {LocalMessage{"tick fired"}}), timer(kBeat, "beat", 30.0)}));
  // The clock stands still until the test moves it, so the timer started next carries exactly this
  // time.
  const uint64_t t0 = clock.unix_ms();

  h.call_null("start_timer", id_args(kTick));
  // Searches from the start of the log, which also shows that loading the profile started no
  // timer.
  EXPECT_EQ(payloads(log, "timer-event"), std::vector<nlohmann::json>{started(info(kTick, "tick", t0, t0 + 10000))});
  EXPECT_EQ(nlohmann::json::parse(h.call("get_running_timers").json),
            nlohmann::json::array({info(kTick, "tick", t0, t0 + 10000)}));

  // Starting a running timer restarts it: both events leave before the reply.
  clock.advance(1s);
  // The clock is now at t0 + 1000, so a restarted 10 s timer is due at t0 + 11000, not at its old
  // t0 + 10000.
  size_t from = log.size();
  h.call_null("start_timer", id_args(kTick));
  EXPECT_EQ(payloads(log, "timer-event", from),
            (std::vector<nlohmann::json>{ended("timer-stopped", kTick, "tick"),
                                         started(info(kTick, "tick", t0 + 1000, t0 + 11000))}));

  // Stopping a timer that does not run says nothing.
  from = log.size();
  h.call_null("stop_timer", id_args(kBeat));
  EXPECT_EQ(log.size(), from);

  // The firing runs the actions through the action callback and reports itself.
  ASSERT_TRUE(h.wait(is_payload("timer-event", ended("timer-fired", kTick, "tick")), from));
  ASSERT_TRUE(h.wait(is_event("local-message", json::quote("tick fired")), from));
  // A fired one-shot timer is still listed, its firing time in the past.
  const nlohmann::json listed = nlohmann::json::parse(h.call("get_running_timers").json);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], kTick.to_string());
  // Not an exact match, because waiting moves the clock and may carry it past the due time.
  EXPECT_LE(listed[0]["fires_at_ms"].get<uint64_t>(), clock.unix_ms());

  h.call_null("start_timer", id_args(kBeat));
  from = log.size();
  h.call_null("stop_all_timers");
  std::vector<nlohmann::json> stopped = payloads(log, "timer-event", from);
  // The test does not depend on the order of the stops. Objects compare by their first differing
  // key in sorted order, here "id", so b001 (tick) comes before b002 (beat).
  std::sort(stopped.begin(), stopped.end());
  EXPECT_EQ(stopped, (std::vector<nlohmann::json>{ended("timer-stopped", kTick, "tick"),
                                                  ended("timer-stopped", kBeat, "beat")}));
  EXPECT_EQ(h.call("get_running_timers").json, "[]");
}

TEST(AutomationTimerTest, SavingTheLoadedProfileKeepsTimersThatStayEnabled) {
  AutomationHarness h(std::make_shared<ManualClock>());
  ManualClock& clock = h.manual_clock();
  EventLog& log = h.events();
  Profile profile = profile_with({}, {timer(kTick, "tick", 10.0), timer(kBeat, "beat", 20.0)});
  h.load(profile);
  h.call_null("start_timer", id_args(kTick));
  h.call_null("start_timer", id_args(kBeat));
  // Taken before the clock moves and the duration changes, so the later comparison detects a
  // restart (start 2000 ms later) as well as a new due time (99 s instead of 20 s).
  const nlohmann::json beat = info(kBeat, "beat", clock.unix_ms(), clock.unix_ms() + 20000);

  clock.advance(2s);
  profile.timers[0].enabled = false;
  profile.timers[1].duration_secs = 99.0;
  const size_t from = log.size();
  // Saves without loading again; the profile keeps its id, so the edit applies to the loaded one.
  h.save(profile);
  EXPECT_EQ(payloads(log, "timer-event", from),
            std::vector<nlohmann::json>{ended("timer-stopped", kTick, "tick")});
  // The kept timer runs on as it was started, and still reports its firing.
  EXPECT_EQ(nlohmann::json::parse(h.call("get_running_timers").json), nlohmann::json::array({beat}));
  ASSERT_TRUE(h.wait(is_payload("timer-event", ended("timer-fired", kBeat, "beat")), from));
}

TEST(AutomationTimerTest, ConnectStartsAutoTimersAndEveryEndOfTheConnectionStopsThem) {
  GameProcess game;
  AutomationHarness h;
  EventLog& log = h.events();
  // 1000 s keeps the auto-start timer from firing during the test, so it can end only by being
  // stopped; 0.05 s lets tick fire almost at once.
  h.load(profile_with({}, {auto_started(timer(kAuto, "auto", 1000.0)),
                           auto_started(timer(kIdle, "idle", 1000.0), false),
                           timer(kTick, "tick", 0.05, {SendCommand{"echo timer says hi"}})}));
  // Compares type and id only, since the start time cannot be predicted here.
  const auto auto_started_event = [&](const Event& e) {
    if (e.name != "timer-event") return false;
    const auto payload = nlohmann::json::parse(e.payload);
    return payload["type"] == "timer-started" && payload["info"]["id"] == kAuto.to_string();
  };
  const nlohmann::json auto_stopped = ended("timer-stopped", kAuto, "auto");

  // Connect: the enabled auto-start timer starts before "connected".
  size_t from = log.size();
  h.connect_and_log_in(game);
  std::vector<nlohmann::json> seen = timeline(log, from);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_TRUE(auto_started_event({"timer-event", seen[0].dump()})) << seen[0];
  EXPECT_EQ(seen[1], "connected");
  // One timer event in all: neither the disabled idle timer nor tick, which has no auto-start, was
  // started.
  EXPECT_EQ(payloads(log, "timer-event", from).size(), 1u);

  // A timer's SendCommand reaches the game through the action callback.
  from = log.size();
  h.call_null("start_timer", id_args(kTick));
  ASSERT_TRUE(h.wait(is_line("timer says hi"), from));
  EXPECT_TRUE(log.find(is_payload("timer-event", ended("timer-fired", kTick, "tick")), from));

  // Disconnect stops both.
  from = log.size();
  h.call_null("disconnect");
  seen = timeline(log, from);
  // Two stops and the status. Tick has already fired but is still listed, so it is stopped as
  // well; the two stops may come in either order.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen.back(), "disconnected");
  EXPECT_TRUE(std::find(seen.begin(), seen.end(), auto_stopped) != seen.end());
  EXPECT_TRUE(std::find(seen.begin(), seen.end(), ended("timer-stopped", kTick, "tick")) != seen.end());

  // Connecting while connected stops the old connection's timers and starts
  // the auto-start ones again.
  h.call_null("connect", game.connect_args());
  // Marked after the first connect, so its own start and "connected" events stay out of the three
  // expected below.
  from = log.size();
  h.call_null("connect", game.connect_args());
  seen = timeline(log, from);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], auto_stopped);
  EXPECT_TRUE(auto_started_event({"timer-event", seen[1].dump()}));
  EXPECT_EQ(seen[2], "connected");

  // The server closes the connection: the timers stop before "connection-lost".
  ASSERT_TRUE(h.wait(is_line(kGameNamePrompt), from));
  // The login is done by hand because `connect_and_log_in` would connect once more. Moving the
  // mark at each step keeps a prompt from an earlier login from matching.
  from = log.size();
  h.session().send("Tester");
  ASSERT_TRUE(h.wait(is_line("Password: "), from));
  h.session().send("secret");
  ASSERT_TRUE(h.wait(is_line("HP:100/100 GP:50/50> "), from));
  from = log.size();
  h.session().send("quit");
  ASSERT_TRUE(h.wait(is_status("connection-lost"), from));
  // Only the auto-start timer runs on this connection, so the exact sequence can be compared
  // without sorting.
  EXPECT_EQ(timeline(log, from), (std::vector<nlohmann::json>{auto_stopped, "connection-lost"}));
  EXPECT_EQ(h.call("get_running_timers").json, "[]");
}

}  // namespace
}  // namespace korvath::testing
