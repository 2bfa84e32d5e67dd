// Speedwalks against the sample game server on loopback: the steps the game
// receives, the "speedwalk-progress" reports, cancelling, replacing a walk and
// walking without a connection. Pauses run on a ManualClock; the connection keeps
// the real clock unless a test needs to see a write in progress.
#include <gtest/gtest.h>

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/speedwalk_runner.h"
#include "game_process.h"
#include "input_commands_harness.h"
#include "json/writer.h"
#include "loopback.h"
#include "session_harness.h"

namespace korvath::testing {
namespace {

std::string progress(uint64_t step, uint64_t total, const std::string& direction, bool finished,
                     bool cancelled) {
  auto flag = [](bool b) { return b ? std::string("true") : std::string("false"); };
  return R"({"current_step":)" + std::to_string(step) + R"(,"total_steps":)" + std::to_string(total) +
         R"(,"direction":)" + json::quote(direction) + R"(,"finished":)" + flag(finished) +
         R"(,"cancelled":)" + flag(cancelled) + "}";
}

std::vector<std::string> progress_events(const EventLog& log, size_t from = 0) {
  std::vector<std::string> out;
  const std::vector<Event> events = log.all();
  for (size_t i = from; i < events.size(); ++i) {
    if (events[i].name == "speedwalk-progress") out.push_back(events[i].payload);
  }
  return out;
}

struct WalkState {
  std::optional<std::vector<std::string>> steps;
  uint64_t step = 0;
  bool cancelled = false;
};

WalkState walk_state(SessionHarness& h) {
  return h.with_state([](AppState& s) {
    return WalkState{s.active_speedwalk, s.speedwalk_step, s.speedwalk_cancelled};
  });
}

void set_walk_delay(SessionHarness& h, uint64_t ms) {
  h.with_state([ms](AppState& s) {
    s.app_settings.speedwalk_delay_ms = ms;
    return true;
  });
}

using Steps = std::vector<std::string>;

void connect_and_log_in(SessionHarness& h, const GameProcess& game) {
  const Answer answer = h.call("connect", game.connect_args());
  ASSERT_TRUE(answer.ok) << answer.json;
  ASSERT_TRUE(h.events().wait_for(is_line(kGameNamePrompt)));
  h.send("Tester");
  ASSERT_TRUE(h.events().wait_for(is_line("Password: ")));
  h.send("secret");
  ASSERT_TRUE(h.events().wait_for(is_line(kPrompt)));
}

// A logged-in session whose walks pause on a ManualClock.
class SpeedwalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    connect_and_log_in(h_, game_);
    from_ = game_.record().size();
  }

  // What the game received since set-up.
  std::string received() const { return game_.record().substr(from_); }
  bool received_is(const std::string& bytes) {
    return wait_until([&] { return received() == bytes; });
  }
  bool progress_is(const std::vector<std::string>& expected) {
    return wait_until([&] { return progress_events(h_.events()) == expected; });
  }
  // Lets the runtime run on, then checks that the game got nothing more.
  void expect_nothing_more(const std::string& bytes) {
    std::this_thread::sleep_for(50ms);
    const size_t before = game_.record().size();
    h_.send("mark");
    EXPECT_TRUE(wait_until([&] { return game_.record().size() >= before + 6; }));
    EXPECT_EQ(received(), bytes + "mark\r\n");
  }

  GameProcess game_;
  SessionHarness h_;
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  InputCommands input_{h_.env(), clock_};
  size_t from_ = 0;
};

TEST_F(SpeedwalkTest, StepsGoOutOnePerPauseWithProgressAndTheWalkClearsItself) {
  set_walk_delay(h_, 100);
  h_.with_state([](AppState& s) {
    Alias north;
    north.id = Uuid::random_v4();
    north.pattern = "n";
    north.expansion = "say not a step";
    s.alias_engine.set_aliases({north});
    return true;
  });
  EXPECT_EQ(input_.send("#walk n2E").json, "null");
  // The first step goes out at once, untouched by aliases.
  ASSERT_TRUE(received_is("n\r\n"));
  ASSERT_TRUE(progress_is({progress(1, 3, "n", false, false)}));
  ASSERT_TRUE(wait_until([&] { return clock_->pending_sleeps() == 1; }));
  EXPECT_EQ(walk_state(h_).step, 1u);
  EXPECT_EQ(walk_state(h_).steps, (Steps{"n", "e", "e"}));

  // A typed command goes out between the steps and does not cancel the walk.
  EXPECT_EQ(input_.send("look").json, "null");
  ASSERT_TRUE(received_is("n\r\nlook\r\n"));

  clock_->advance(99ms);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(progress_events(h_.events()).size(), 1u);
  clock_->advance(1ms);
  ASSERT_TRUE(progress_is({progress(1, 3, "n", false, false), progress(2, 3, "e", false, false)}));
  ASSERT_TRUE(wait_until([&] { return clock_->pending_sleeps() == 1; }));
  clock_->advance(100ms);
  ASSERT_TRUE(progress_is({progress(1, 3, "n", false, false), progress(2, 3, "e", false, false),
                           progress(3, 3, "e", true, false)}));
  // No pause after the last step; the runner clears the walk.
  ASSERT_TRUE(wait_until([&] { return !walk_state(h_).steps; }));
  EXPECT_EQ(clock_->pending_sleeps(), 0u);
  expect_nothing_more("n\r\nlook\r\ne\r\ne\r\n");
}

TEST_F(SpeedwalkTest, ACancelBeforeTheFirstStepReportsZeroStepsAndSendsNothing) {
  // Without an active walk a cancel changes nothing.
  EXPECT_EQ(input_.call("speedwalk_cancel_cmd", "{}").json, "null");
  EXPECT_FALSE(walk_state(h_).cancelled);

  // The state a start leaves, with the cancel already requested.
  const Steps steps{"n", "e"};
  const uint64_t generation = h_.with_state([&](AppState& s) {
    s.active_speedwalk = steps;
    s.speedwalk_cancelled = true;
    return ++s.speedwalk_generation;
  });
  CommandEnv env = h_.env();
  env.clock = clock_;
  Steps runner_steps = steps;
  h_.start(speedwalk_runner_task(std::move(env), std::move(runner_steps), 100, generation)).get();
  EXPECT_EQ(progress_events(h_.events()), (std::vector<std::string>{progress(0, 2, "", false, true)}));
  // The ended runner leaves the list and the flag to the next start.
  EXPECT_EQ(walk_state(h_).steps, steps);
  EXPECT_TRUE(walk_state(h_).cancelled);
  expect_nothing_more("");
}

TEST_F(SpeedwalkTest, ACancelDuringAPauseStopsTheWalkAtItsNextStep) {
  set_walk_delay(h_, 100);
  EXPECT_EQ(input_.send("#sw 3n").json, "null");
  ASSERT_TRUE(progress_is({progress(1, 3, "n", false, false)}));
  ASSERT_TRUE(wait_until([&] { return clock_->pending_sleeps() == 1; }));
  EXPECT_EQ(input_.send("#swcancel").json, "null");
  EXPECT_TRUE(walk_state(h_).cancelled);
  clock_->advance(100ms);
  ASSERT_TRUE(progress_is({progress(1, 3, "n", false, false), progress(1, 3, "", false, true)}));
  EXPECT_EQ(walk_state(h_).steps, (Steps{"n", "n", "n"}));

  // The next start resets the flag and walks.
  EXPECT_EQ(input_.send("#walk e").json, "null");
  ASSERT_TRUE(wait_until([&] { return !walk_state(h_).steps; }));
  EXPECT_FALSE(walk_state(h_).cancelled);
  EXPECT_EQ(progress_events(h_.events()).back(), progress(1, 1, "e", true, false));
  expect_nothing_more("n\r\ne\r\n");
}

TEST_F(SpeedwalkTest, ANewWalkReplacesARunningOneWhoseRunnerEndsSilently) {
  set_walk_delay(h_, 100);
  EXPECT_EQ(input_.send("#walk 3n").json, "null");
  ASSERT_TRUE(progress_is({progress(1, 3, "n", false, false)}));
  ASSERT_TRUE(wait_until([&] { return clock_->pending_sleeps() == 1; }));
  EXPECT_EQ(input_.call("speedwalk", R"({"path":"3e"})").json, "null");
  ASSERT_TRUE(progress_is({progress(1, 3, "n", false, false), progress(1, 3, "e", false, false)}));
  ASSERT_TRUE(wait_until([&] { return clock_->pending_sleeps() == 2; }));

  // Both runners wake: the old one ends without a report and clears nothing.
  clock_->advance(100ms);
  ASSERT_TRUE(progress_is({progress(1, 3, "n", false, false), progress(1, 3, "e", false, false),
                           progress(2, 3, "e", false, false)}));
  ASSERT_TRUE(wait_until([&] { return clock_->pending_sleeps() == 1; }));
  EXPECT_EQ(walk_state(h_).steps, (Steps{"e", "e", "e"}));
  EXPECT_EQ(walk_state(h_).step, 2u);
  clock_->advance(100ms);
  ASSERT_TRUE(wait_until([&] { return !walk_state(h_).steps; }));
  EXPECT_EQ(progress_events(h_.events()).back(), progress(3, 3, "e", true, false));
  EXPECT_EQ(progress_events(h_.events()).size(), 4u);
  expect_nothing_more("n\r\ne\r\ne\r\ne\r\n");
}

// An ended connection clears the walk's list; the runner then stops at its next
// step without a report.
TEST_F(SpeedwalkTest, AClearedWalkEndsItsRunnerSilently) {
  set_walk_delay(h_, 100);
  EXPECT_EQ(input_.send("#walk 3n").json, "null");
  ASSERT_TRUE(progress_is({progress(1, 3, "n", false, false)}));
  ASSERT_TRUE(wait_until([&] { return clock_->pending_sleeps() == 1; }));
  h_.with_state([](AppState& s) {
    s.active_speedwalk.reset();
    return true;
  });
  clock_->advance(100ms);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(progress_events(h_.events()).size(), 1u);
  EXPECT_EQ(clock_->pending_sleeps(), 0u);
  expect_nothing_more("n\r\n");
}

TEST_F(SpeedwalkTest, AStepListIsSentAsGivenWithAtLeast150MsBetweenSteps) {
  set_walk_delay(h_, 0);
  h_.with_state([](AppState& s) {
    Alias north;
    north.id = Uuid::random_v4();
    north.pattern = "north";
    north.expansion = "south";
    s.alias_engine.set_aliases({north});
    return true;
  });
  EXPECT_EQ(input_.call("speedwalk_path", R"({"directions":["north","open door;x",""]})").json, "null");
  ASSERT_TRUE(received_is("north\r\n"));
  ASSERT_TRUE(wait_until([&] { return clock_->pending_sleeps() == 1; }));
  clock_->advance(149ms);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(received(), "north\r\n");
  clock_->advance(1ms);
  ASSERT_TRUE(received_is("north\r\nopen door;x\r\n"));
  ASSERT_TRUE(wait_until([&] { return clock_->pending_sleeps() == 1; }));
  clock_->advance(150ms);
  ASSERT_TRUE(received_is("north\r\nopen door;x\r\n\r\n"));
  ASSERT_TRUE(progress_is({progress(1, 3, "north", false, false), progress(2, 3, "open door;x", false, false),
                           progress(3, 3, "", true, false)}));

  // A walk from a path with a delay of 0 does not pause at all.
  EXPECT_EQ(input_.send("#walk 3s").json, "null");
  ASSERT_TRUE(received_is("north\r\nopen door;x\r\n\r\ns\r\ns\r\ns\r\n"));
  ASSERT_TRUE(wait_until([&] { return !walk_state(h_).steps; }));
  EXPECT_EQ(clock_->pending_sleeps(), 0u);
}

TEST_F(SpeedwalkTest, BadPathsAnswerTheirErrorAndLeaveTheRunningWalkAlone) {
  set_walk_delay(h_, 100);
  EXPECT_EQ(input_.send("#walk 2n").json, "null");
  ASSERT_TRUE(progress_is({progress(1, 2, "n", false, false)}));
  struct Case {
    std::string name;
    std::string args;
    std::string error;
  };
  const Case cases[] = {
      {"send_command", R"({"command":"#walk "})", "Empty speedwalk path"},
      {"send_command", R"({"command":"#sw 3x"})", "Unknown direction at position 1: 'x'"},
      {"speedwalk", R"({"path":"  "})", "Empty speedwalk path"},
      {"speedwalk", R"({"path":"0n"})", "No directions parsed from speedwalk"},
      {"speedwalk_path", R"({"directions":[]})", "Empty path"},
  };
  for (const Case& c : cases) {
    const Answer answer = input_.call(c.name, c.args);
    EXPECT_FALSE(answer.ok) << c.args;
    EXPECT_EQ(answer.json, json::quote(c.error)) << c.args;
  }
  EXPECT_EQ(walk_state(h_).steps, (Steps{"n", "n"}));
  EXPECT_FALSE(walk_state(h_).cancelled);
  clock_->advance(100ms);
  ASSERT_TRUE(progress_is({progress(1, 2, "n", false, false), progress(2, 2, "n", true, false)}));
  expect_nothing_more("n\r\nn\r\n");
}

TEST(SpeedwalkOfflineTest, StepsWithoutAConnectionAreReportedAndLaterOnesReachANewConnection) {
  GameProcess game;
  SessionHarness h;
  auto clock = std::make_shared<ManualClock>();
  InputCommands input(h.env(), clock);
  set_walk_delay(h, 100);
  EXPECT_EQ(input.send("#walk 2w").json, "null");
  ASSERT_TRUE(wait_until([&] { return progress_events(h.events()).size() == 1; }));
  EXPECT_EQ(progress_events(h.events()), (std::vector<std::string>{progress(1, 2, "w", false, false)}));

  const Answer connected = h.call("connect", game.connect_args());
  ASSERT_TRUE(connected.ok) << connected.json;
  ASSERT_TRUE(h.events().wait_for(is_line(kGameNamePrompt)));
  ASSERT_TRUE(wait_until([&] { return clock->pending_sleeps() == 1; }));
  clock->advance(100ms);
  ASSERT_TRUE(wait_until([&] { return progress_events(h.events()).size() == 2; }));
  EXPECT_EQ(progress_events(h.events()).back(), progress(2, 2, "w", true, false));
  // Only the second step reached the game (as the name it asked for).
  ASSERT_TRUE(h.events().wait_for(is_line("Password: ")));
  const std::string record = game.record();
  EXPECT_NE(record.find("w\r\n"), std::string::npos);
  EXPECT_EQ(record.find("w\r\n"), record.rfind("w\r\n"));
}

// A cancel that arrives while the last step is being written has no effect: the
// walk ends with its finished report. The game never reads, so the write of the
// large last step stays in progress, visible as its write deadline on the
// connection's ManualClock, until the disconnect closes the socket.
TEST(SpeedwalkSlowServerTest, ACancelDuringTheLastStepLeavesTheWalkToFinish) {
  SilentServer server;
  auto connection_clock = std::make_shared<ManualClock>();
  SessionHarness h(connection_clock);
  auto clock = std::make_shared<ManualClock>();
  InputCommands input(h.env(), clock);
  ASSERT_TRUE(h.call("connect", connect_args(server.port())).ok);
  server.accept_client();
  // The connection's own tasks settle into their waits first.
  std::this_thread::sleep_for(100ms);
  const size_t idle_sleeps = connection_clock->pending_sleeps();

  const std::string large(16 << 20, 'x');
  const std::string args = R"({"directions":["n",)" + json::quote(large) + "]}";
  EXPECT_EQ(input.call("speedwalk_path", args).json, "null");
  ASSERT_TRUE(wait_until([&] { return progress_events(h.events()).size() == 1; }));
  ASSERT_TRUE(wait_until([&] { return clock->pending_sleeps() == 1; }));
  clock->advance(150ms);
  ASSERT_TRUE(wait_until([&] { return connection_clock->pending_sleeps() == idle_sleeps + 1; }));

  EXPECT_EQ(input.call("speedwalk_cancel_cmd", "{}").json, "null");
  EXPECT_TRUE(walk_state(h).cancelled);
  EXPECT_TRUE(h.call("disconnect").ok);
  ASSERT_TRUE(wait_until([&] { return progress_events(h.events()).size() == 2; }));
  EXPECT_EQ(progress_events(h.events()),
            (std::vector<std::string>{progress(1, 2, "n", false, false), progress(2, 2, large, true, false)}));
  ASSERT_TRUE(wait_until([&] { return !walk_state(h).steps; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(progress_events(h.events()).size(), 2u);
}

}  // namespace
}  // namespace korvath::testing
