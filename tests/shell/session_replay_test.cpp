#include "shell/session_replay.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "shell/bridge_message.h"

namespace korvath::shell {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::string line(int id) { return R"({"type":"line","line_id":)" + std::to_string(id) + R"(,"segments":[]})"; }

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
  emit("mud-output", R"({"type":"gmcp","module":"Room.Info","data":"{}"})");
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
                          event_message("mud-output", R"({"type":"gmcp","module":"Room.Info","data":"{}"})"),
                          event_message("local-echo", R"("note")"), event_message("local-message", R"("[Timer]")")));
}

TEST(SessionReplay, TheStateAsItStandsComesLast) {
  const std::string connected = event_message("mud-status", R"("connected")");
  const std::string mxp = event_message("mud-status", R"("mxp-enabled")");
  const std::string echo_off = event_message("echo-mode", "true");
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
}

TEST(SessionReplay, OldestOutputGivesWayToTheLineAndByteBudgets) {
  Recorder by_lines{SessionReplay({3, 1 << 20})};
  const std::string one = event_message("mud-output", line(1));
  Recorder by_bytes{SessionReplay({5000, 3 * one.size()})};
  for (Recorder* emit : {&by_lines, &by_bytes}) {
    for (int id = 1; id <= 9; ++id) {
      (*emit)("mud-output", line(id));
      (*emit)("mud-output", R"({"type":"gmcp","module":"A","data":""})");
    }
  }
  const std::string gmcp = event_message("mud-output", R"({"type":"gmcp","module":"A","data":""})");
  EXPECT_THAT(by_lines.replay.snapshot(),
              ElementsAre(gmcp, event_message("mud-output", line(7)), gmcp, event_message("mud-output", line(8)), gmcp,
                          event_message("mud-output", line(9)), gmcp));
  std::vector<std::string> kept = by_bytes.replay.snapshot();
  std::size_t bytes = 0;
  for (const std::string& message : kept) bytes += message.size();
  EXPECT_LE(bytes, 3 * one.size());
  EXPECT_EQ(kept.back(), gmcp);
  EXPECT_EQ(kept[kept.size() - 2], event_message("mud-output", line(9)));
}

}  // namespace
}  // namespace korvath::shell
