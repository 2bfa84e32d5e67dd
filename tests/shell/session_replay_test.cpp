#include "shell/session_replay.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "json/reader.h"
#include "shell/bridge_message.h"

namespace korvath::shell {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::string line(int id) { return R"({"type":"line","line_id":)" + std::to_string(id) + R"(,"segments":[]})"; }

std::string gmcp(std::string_view module, std::string_view data) {
  return R"({"type":"gmcp","module":")" + std::string(module) + R"(","data":")" + std::string(data) + R"("})";
}

std::string replayed(std::string_view name, std::string_view payload) {
  return R"({"event":")" + std::string(name) + R"(","payload":)" + std::string(payload) + R"(,"replayed":true})";
}

struct Recorder {
  SessionReplay replay;
  void operator()(std::string_view name, std::string_view payload) {
    replay.record(name, payload, event_message(name, payload));
  }
};

TEST(SessionReplay, KeepsTheOutputInOrderAndNothingWithEffectsOrSecrets) {
  Recorder emit;
  emit("mud-output", line(1));
  emit("trigger-matches", R"({"line_id":1,"results":[]})");
  emit("mud-output", gmcp("Room.Info", "{}"));
  emit("command-sent", R"("hunter2")");
  emit("local-echo", R"("note")");
  emit("local-message", R"("[Timer]")");
  for (const char* name : {"play-sound", "speak-text", "run-script", "timer-event", "speedwalk-progress",
                           "vitals-update", "shell:pick-folder", "plugin-changed"}) {
    emit(name, R"("x")");
  }
  EXPECT_THAT(emit.replay.snapshot(),
              ElementsAre(event_message("mud-output", line(1)),
                          event_message("trigger-matches", R"({"line_id":1,"results":[]})"),
                          event_message("local-echo", R"("note")"), event_message("local-message", R"("[Timer]")"),
                          event_message("mud-output", gmcp("Room.Info", "{}"))));
}

TEST(SessionReplay, TheLastMessageOfEachGmcpPackageFollowsTheOutputAndPrecedesTheState) {
  const std::string room2 = event_message("mud-output", gmcp("room.info", R"({\"num\":2})"));
  const std::string vitals = event_message("mud-output", gmcp("char.vitals", R"({\"hp\":9})"));
  const std::string proto = event_message("mud-output", gmcp("__proto__", "1"));
  Recorder emit;
  emit("mud-status", R"("connected")");
  emit("mud-output", gmcp("room.info", R"({\"num\":1})"));
  emit("mud-output", gmcp("char.vitals", R"({\"hp\":9})"));
  emit("mud-output", line(1));
  emit("mud-output", gmcp("__proto__", "1"));
  emit("mud-output", gmcp("room.info", R"({\"num\":2})"));
  emit("mud-output", line(2));
  // The package updated last comes last, as the game sent them.
  EXPECT_THAT(emit.replay.snapshot(),
              ElementsAre(event_message("mud-output", line(1)), event_message("mud-output", line(2)), vitals, proto,
                          room2, replayed("mud-status", R"("connected")")));

  for (const char* end : {R"("disconnected")", R"("connection-lost")"}) {
    Recorder after_end;
    after_end("mud-status", R"("connected")");
    after_end("mud-output", gmcp("room.info", "{}"));
    after_end("mud-status", end);
    after_end("mud-status", R"("connected")");
    EXPECT_THAT(after_end.replay.snapshot(), ElementsAre(replayed("mud-status", R"("connected")"))) << end;
  }
}

TEST(SessionReplay, TheStateAsItStandsComesLastMarkedAsReplayed) {
  const std::string connected = replayed("mud-status", R"("connected")");
  const std::string mxp = replayed("mud-status", R"("mxp-enabled")");
  const std::string echo_off = replayed("echo-mode", "true");
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> events;
    std::vector<std::string> tail;
  };
  const std::vector<Case> cases = {
      {"never connected", {}, {}},
      {"connected", {{"mud-status", R"("connected")"}}, {connected}},
      {"markup and the echo off",
       {{"mud-status", R"("connected")"}, {"mud-status", R"("mxp-enabled")"}, {"echo-mode", "true"}},
       {connected, mxp, echo_off}},
      {"echo back on", {{"mud-status", R"("connected")"}, {"echo-mode", "true"}, {"echo-mode", "false"}}, {connected}},
      {"lost", {{"mud-status", R"("connected")"}, {"echo-mode", "true"}, {"mud-status", R"("connection-lost")"}}, {}},
      {"disconnected", {{"mud-status", R"("connected")"}, {"mud-status", R"("disconnected")"}}, {}},
      {"connected again",
       {{"mud-status", R"("connected")"}, {"mud-status", R"("mxp-enabled")"}, {"mud-status", R"("disconnected")"},
        {"mud-status", R"("connected")"}},
       {connected}},
  };
  for (const Case& c : cases) {
    Recorder emit;
    emit("mud-output", line(1));
    for (const auto& [name, payload] : c.events) emit(name, payload);
    std::vector<std::string> expected = {event_message("mud-output", line(1))};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_THAT(emit.replay.snapshot(), ElementsAreArray(expected)) << c.name;
  }
  EXPECT_TRUE(json::parse(connected).ok());
}

TEST(SessionReplay, OldestOutputGivesWayToTheLineAndByteBudgets) {
  Recorder by_lines{SessionReplay({.lines = 3, .bytes = 1 << 20})};
  const std::string one = event_message("mud-output", line(1));
  Recorder by_bytes{SessionReplay({.lines = 5000, .bytes = 3 * one.size()})};
  for (Recorder* emit : {&by_lines, &by_bytes}) {
    for (int id = 1; id <= 9; ++id) {
      (*emit)("mud-output", line(id));
      (*emit)("trigger-matches", R"({"line_id":1,"results":[]})");
    }
  }
  const std::string matches = event_message("trigger-matches", R"({"line_id":1,"results":[]})");
  EXPECT_THAT(by_lines.replay.snapshot(),
              ElementsAre(matches, event_message("mud-output", line(7)), matches, event_message("mud-output", line(8)),
                          matches, event_message("mud-output", line(9)), matches));
  std::vector<std::string> kept = by_bytes.replay.snapshot();
  std::size_t bytes = 0;
  for (const std::string& message : kept) bytes += message.size();
  EXPECT_LE(bytes, 3 * one.size());
  EXPECT_EQ(kept.back(), matches);
  EXPECT_EQ(kept[kept.size() - 2], event_message("mud-output", line(9)));
}

TEST(SessionReplay, GmcpPackagesStayWithinTheirCountAndByteBudgets) {
  const std::string a = event_message("mud-output", gmcp("a", "1"));
  Recorder by_count{SessionReplay({.gmcp_packages = 2})};
  Recorder by_bytes{SessionReplay({.gmcp_bytes = 2 * a.size()})};
  for (Recorder* emit : {&by_count, &by_bytes}) {
    for (const char* module : {"a", "b", "a", "c"}) (*emit)("mud-output", gmcp(module, "1"));
    EXPECT_THAT(emit->replay.snapshot(), ElementsAre(a, event_message("mud-output", gmcp("c", "1"))));
  }
}

TEST(SessionReplay, TheCommandHistoryComesFirstNewestFirstWithinItsBudgets) {
  Recorder emit{SessionReplay({.history_lines = 3, .history_bytes = 64})};
  EXPECT_THAT(emit.replay.snapshot(), ElementsAre());
  for (const char* typed : {"north", "", "look", "look", "say \"hi\"", "north", "east"}) {
    emit.replay.remember_command(typed);
  }
  emit("mud-output", line(1));
  EXPECT_THAT(emit.replay.snapshot(), ElementsAre(event_message(kCommandHistoryEvent, R"(["east","north","say \"hi\""])"),
                                                  event_message("mud-output", line(1))));

  emit.replay.remember_command(std::string(60, 'x'));
  EXPECT_EQ(emit.replay.snapshot().front(),
            event_message(kCommandHistoryEvent, "[\"" + std::string(60, 'x') + "\",\"east\"]"));
}

TEST(SessionReplay, RememberedLineTakesOnlyATextLine) {
  auto args = [](std::string_view text) { return *json::parse(text); };
  EXPECT_EQ(remembered_line(args(R"({"line":"kill rat"})")), "kill rat");
  EXPECT_EQ(remembered_line(args(R"({"line":7})")), std::nullopt);
  EXPECT_EQ(remembered_line(args("{}")), std::nullopt);
}

}  // namespace
}  // namespace korvath::shell
