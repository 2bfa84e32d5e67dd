#include "shell/session_replay.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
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

TEST(SessionReplay, KeepsWhatThePageShowsInOrderAndNothingWithEffectsOrSecrets) {
  Recorder emit;
  emit("mud-status", R"("connected")");
  emit("mud-output", line(1));
  emit("trigger-matches", R"({"line_id":1,"results":[]})");
  emit("mud-output", R"({"type":"gmcp","module":"Room.Info","data":"{}"})");
  emit("echo-mode", "true");
  emit("command-sent", R"("hunter2")");
  emit("echo-mode", "false");
  emit("local-echo", R"("note")");
  emit("local-message", R"("[Timer]")");
  for (const char* name : {"play-sound", "speak-text", "run-script", "timer-event", "speedwalk-progress",
                           "vitals-update", "shell:pick-folder", "plugin-changed"}) {
    emit(name, R"("x")");
  }
  EXPECT_THAT(emit.replay.snapshot(),
              ElementsAre(event_message("mud-status", R"("connected")"), event_message("mud-output", line(1)),
                          event_message("trigger-matches", R"({"line_id":1,"results":[]})"),
                          event_message("mud-output", R"({"type":"gmcp","module":"Room.Info","data":"{}"})"),
                          event_message("echo-mode", "true"), event_message("echo-mode", "false"),
                          event_message("local-echo", R"("note")"), event_message("local-message", R"("[Timer]")")));
}

TEST(SessionReplay, OldestLinesGiveWayAndTheStateBeforeThemLeads) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> before;  // events that fall out
    std::vector<std::string> lead;                             // what replaces them
  };
  const std::vector<Case> cases = {
      {"nothing yet", {}, {}},
      {"connected with the echo off",
       {{"mud-status", R"("connected")"}, {"mud-status", R"("mxp-enabled")"}, {"echo-mode", "true"}},
       {event_message("mud-status", R"("connected")"), event_message("mud-status", R"("mxp-enabled")"),
        event_message("echo-mode", "true")}},
      {"echo back on", {{"mud-status", R"("connected")"}, {"echo-mode", "true"}, {"echo-mode", "false"}},
       {event_message("mud-status", R"("connected")")}},
      {"lost, then nothing",
       {{"mud-status", R"("connected")"}, {"echo-mode", "true"}, {"mud-status", R"("connection-lost")"}},
       {event_message("mud-status", R"("connection-lost")")}},
  };
  for (const Case& c : cases) {
    Recorder emit{SessionReplay({3, 1 << 20})};
    for (const auto& [name, payload] : c.before) emit(name, payload);
    for (int id = 1; id <= 5; ++id) emit("mud-output", line(id));
    std::vector<std::string> expected = c.lead;
    for (int id = 3; id <= 5; ++id) expected.push_back(event_message("mud-output", line(id)));
    EXPECT_THAT(emit.replay.snapshot(), ElementsAreArray(expected)) << c.name;
  }
}

TEST(SessionReplay, StaysWithinItsByteBudget) {
  const std::string one = event_message("mud-output", line(1));
  Recorder emit{SessionReplay({5000, 3 * one.size()})};
  for (int id = 1; id <= 9; ++id) emit("mud-output", line(id));
  EXPECT_THAT(emit.replay.snapshot(), ElementsAre(event_message("mud-output", line(7)), event_message("mud-output", line(8)),
                                                  event_message("mud-output", line(9))));
}

}  // namespace
}  // namespace korvath::shell
