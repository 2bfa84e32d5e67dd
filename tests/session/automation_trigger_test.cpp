// Lines from the sample game server through the trigger task: matching, the
// "trigger-matches" event after the line's "mud-output", actions reaching the
// server, captured text kept as data, and response delays on a ManualClock.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "automation_harness.h"

namespace korvath::testing {
namespace {

Trigger trigger(std::string id_tail, std::string pattern, bool is_regex, std::vector<TriggerAction> actions) {
  Trigger t;
  t.id = uuid_of("00000000-0000-4000-8000-0000000000" + id_tail);
  t.name = "trigger " + id_tail;
  t.pattern = std::move(pattern);
  t.is_regex = is_regex;
  t.actions = std::move(actions);
  return t;
}

Trigger delayed(Trigger t, uint64_t min_ms, uint64_t max_ms) {
  t.response_delay_enabled = true;
  t.response_delay_min_ms = min_ms;
  t.response_delay_max_ms = max_ms;
  return t;
}

// A "trigger-matches" event that names the trigger.
std::function<bool(const Event&)> is_payload_with_trigger(std::string name) {
  return [name = std::move(name)](const Event& e) {
    if (e.name != "trigger-matches") return false;
    const nlohmann::json payload = nlohmann::json::parse(e.payload);
    for (const nlohmann::json& result : payload.at("results")) {
      if (result.at("trigger_name") == name) return true;
    }
    return false;
  };
}

std::function<bool(const Event&)> is_local_message(std::string text) {
  return is_event("local-message", json::quote(text));
}

TEST(AutomationTriggerTest, MatchedLineRunsActionsInOrderThenReportsAfterItsOutput) {
  GameProcess game;
  AutomationHarness h;
  h.load(profile_with({
      trigger("01", "alpha", false, {SendCommand{"echo beta"}, LocalMessage{"after beta"}}),
      trigger("02", "alp", false, {LocalMessage{"second"}}),
      trigger("03", "omega", false, {}),
  }));
  h.connect_and_log_in(game);
  EventLog& log = h.events();

  const size_t from = log.size();
  h.session().send("echo alpha");
  const auto line = h.wait(is_line("alpha"), from);
  ASSERT_TRUE(line);
  const uint64_t line_id = as_line(log.all()[*line])->id;
  const auto matches = h.wait(is_named("trigger-matches"), from);
  ASSERT_TRUE(matches);
  EXPECT_LT(*line, *matches);

  // The command reached the server and came back as a line, and every action of
  // the first trigger finished before the second trigger's began.
  ASSERT_TRUE(h.wait(is_line_ending("beta"), from));
  EXPECT_NE(game.record().find("echo beta\r\n"), std::string::npos);
  const auto sent = log.find(is_event("command-sent", json::quote("echo beta")), from);
  const auto after = log.find(is_local_message("after beta"), from);
  const auto second = log.find(is_local_message("second"), from);
  ASSERT_TRUE(sent && after && second);
  EXPECT_LT(*sent, *after);
  EXPECT_LT(*after, *second);
  EXPECT_LT(*second, *matches);

  const nlohmann::json payload = nlohmann::json::parse(log.all()[*matches].payload);
  EXPECT_EQ(payload.at("line_id"), line_id);
  ASSERT_EQ(payload.at("results").size(), 2u);
  EXPECT_EQ(payload["results"][0]["trigger_name"], "trigger 01");
  EXPECT_EQ(payload["results"][0]["matched_text"], "alpha");
  EXPECT_EQ(payload["results"][0]["actions"][0],
            nlohmann::json::parse(R"({"type":"SendCommand","command":"echo beta"})"));
  EXPECT_EQ(payload["results"][1]["trigger_name"], "trigger 02");

  // A trigger without actions still reports its match; a line that matches
  // nothing reports nothing.
  const size_t later = log.size();
  h.session().send("echo omega");
  const auto omega = h.wait(is_named("trigger-matches"), later);
  ASSERT_TRUE(omega);
  const nlohmann::json omega_payload = nlohmann::json::parse(log.all()[*omega].payload);
  EXPECT_EQ(omega_payload["results"][0]["trigger_name"], "trigger 03");
  EXPECT_TRUE(omega_payload["results"][0]["actions"].empty());
  EXPECT_EQ(payloads(log, "trigger-matches", later).size(), 1u);
  EXPECT_EQ(payloads(log, "trigger-matches", *line + 1).size(), 2u);
}

// Captured text is data: it never splits into more commands, and a game line that
// looks like a client command is only text from the game.
TEST(AutomationTriggerTest, CapturedTextIsSentAsOneCommand) {
  GameProcess game;
  AutomationHarness h;
  h.load(profile_with({trigger("04", "^ping (.*)$", true, {SendCommand{"echo pong $1"}}),
                       trigger("05", "ECHO (.*)$", true, {SendCommand{"$1"}})}));
  h.connect_and_log_in(game);
  EventLog& log = h.events();

  const size_t from = log.size();
  h.session().send("echo ping x;say hacked");
  // The whole substituted text went out as one command, and nothing else did.
  ASSERT_TRUE(h.wait(is_line_ending("pong x;say hacked"), from));
  const std::string record = game.record();
  EXPECT_NE(record.find("echo pong x;say hacked\r\n"), std::string::npos) << record;
  EXPECT_EQ(record.find("\r\nsay hacked"), std::string::npos) << record;
  const auto matches = h.wait(is_named("trigger-matches"), from);
  ASSERT_TRUE(matches);
  const nlohmann::json payload = nlohmann::json::parse(log.all()[*matches].payload);
  EXPECT_EQ(payload["results"][0]["actions"][0]["command"], "echo pong x;say hacked");

  const size_t echo_from = log.size();
  h.session().send("echo ECHO #echo pwned");
  ASSERT_TRUE(h.wait(is_named("trigger-matches"), echo_from));
  ASSERT_TRUE(wait_until([&] { return game.record().find("\r\n#echo pwned\r\n") != std::string::npos; }))
      << game.record();
  EXPECT_FALSE(log.find(is_named("local-echo"), echo_from).has_value());
}

TEST(AutomationTriggerTest, ResponseDelaysAddUpAndReversedBoundsStillDraw) {
  GameProcess game;
  AutomationHarness h(std::make_shared<ManualClock>());
  ManualClock& clock = h.manual_clock();
  h.load(profile_with({
      delayed(trigger("05", "slow", false, {LocalMessage{"one"}}), 250, 250),
      delayed(trigger("06", "slow", false, {LocalMessage{"two"}}), 300, 100),
      delayed(trigger("07", "slow", false, {LocalMessage{"three"}}), 0, 0),
  }));
  h.connect_and_log_in(game);
  EventLog& log = h.events();

  // The line arrives on the processor's tick, so the clock moves until it does;
  // the first delay thus starts within a step or two of where the clock stops.
  const size_t from = log.size();
  h.session().send("echo slow");
  ASSERT_TRUE(h.wait(is_line("slow"), from));
  auto settle_then_seen = [&](const std::string& text) {
    std::this_thread::sleep_for(150ms);
    return log.find(is_local_message(text), from).has_value();
  };

  EXPECT_FALSE(settle_then_seen("one"));
  clock.advance(200ms);
  EXPECT_FALSE(settle_then_seen("one"));
  clock.advance(100ms);
  ASSERT_TRUE(log.wait_for(is_local_message("one"), from));
  // The second delay, drawn from 100 to 300 ms, starts only now, with the clock
  // standing still.
  EXPECT_FALSE(settle_then_seen("two"));
  clock.advance(99ms);
  EXPECT_FALSE(settle_then_seen("two"));
  clock.advance(201ms);
  const auto two = log.wait_for(is_local_message("two"), from);
  ASSERT_TRUE(two);
  // A delay of 0 sleeps not at all, and the event follows the last actions.
  const auto three = log.wait_for(is_local_message("three"), *two);
  ASSERT_TRUE(three);
  const auto matches = log.wait_for(is_named("trigger-matches"), *three);
  ASSERT_TRUE(matches);
  EXPECT_EQ(nlohmann::json::parse(log.all()[*matches].payload)["results"].size(), 3u);
}

// Lines of a flood are matched many at a time; every line is still matched exactly
// once, and a line whose response waits holds up none of the lines after it.
TEST(AutomationTriggerTest, EveryFloodLineIsMatchedOnceAndADelayHoldsUpNoOtherLine) {
  GameProcess game;
  AutomationHarness h;
  h.load(profile_with({
      delayed(trigger("08", "slow", false, {LocalMessage{"late"}}), 60000, 60000),
      trigger("09", "Flood line", false, {}),
  }));
  h.connect_and_log_in(game);
  EventLog& log = h.events();

  const size_t from = log.size();
  h.session().send("echo slow");
  ASSERT_TRUE(h.wait(is_line("slow"), from));
  constexpr int kLines = 1500;  // about three batches
  h.session().send("flood " + std::to_string(kLines));
  int seen = 0;
  ASSERT_TRUE(log.wait_for([&](const Event& e) { return e.name == "trigger-matches" && ++seen == kLines; }, from));

  std::set<uint64_t> flood_lines;
  for (const Event& e : log.all()) {
    if (auto line = as_line(e); line && line->text.find("Flood line ") != std::string::npos) flood_lines.insert(line->id);
  }
  std::multiset<uint64_t> matched;
  for (const nlohmann::json& payload : payloads(log, "trigger-matches", from)) {
    EXPECT_EQ(payload["results"][0]["trigger_name"], "trigger 09");
    matched.insert(payload.at("line_id").get<uint64_t>());
  }
  EXPECT_EQ(flood_lines.size(), static_cast<size_t>(kLines));
  EXPECT_EQ(matched, std::multiset<uint64_t>(flood_lines.begin(), flood_lines.end()));
  EXPECT_FALSE(log.find(is_local_message("late"), from));
}

// Matching runs outside the state lock: with a trigger that backtracks on every
// line of a burst, a command typed while the burst is matched goes out at once.
// The game's echo of it is shown before the burst's last line has been matched.
TEST(AutomationTriggerTest, CommandTypedDuringABacktrackingBurstIsNotHeldUp) {
  GameProcess game;
  AutomationHarness h;
  // Each backtracks on every burst line and gives up by itself, short of PCRE2's match limit
  // (a pattern that keeps running into the limit is soon searched with a hundredth of it and
  // matching would keep up); together they take about the per-line budget.
  std::vector<Trigger> triggers;
  for (const char* after : {"b", "d", "e", "f", "g", "h"}) {
    triggers.push_back(trigger("2" + std::to_string(triggers.size()), std::string("(a|aa)+(?=") + after + ")", true, {}));
  }
  triggers.push_back(trigger("11", "burst over", false, {}));
  h.load(profile_with(std::move(triggers)));
  h.connect_and_log_in(game);
  EventLog& log = h.events();

  const size_t from = log.size();
  // 26 letters: a few milliseconds a search, each ending by itself.
  const std::string burst_line = std::string(26, 'a') + "c";
  for (int i = 0; i < 100; ++i) h.session().send("echo " + burst_line);
  h.session().send("echo burst over");
  ASSERT_TRUE(h.wait(is_line_ending(burst_line), from));
  h.call_null("send_command", R"({"command":"echo typed"})");

  const auto matched = h.wait(is_payload_with_trigger("trigger 11"), from);
  ASSERT_TRUE(matched);
  const auto typed = log.find(is_line_ending("typed"), from);
  ASSERT_TRUE(typed) << "the typed command's echo came after the burst was matched";
  EXPECT_LT(*typed, *matched);
}

}  // namespace
}  // namespace korvath::testing
