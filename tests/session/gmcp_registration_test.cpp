// The GMCP registration as the game server receives it, byte for byte: the answer
// to its offer (also repeated a thousand times), the 5 s fallback (with a
// ManualClock) and the resend command.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game_process.h"
#include "loopback.h"
#include "session_harness.h"

namespace korvath::testing {
namespace {

const std::string kDoGmcp = "\xff\xfd\xc9";
const std::string kDoMxp = "\xff\xfd\x5b";
const std::string kHello = R"(Core.Hello {"client":"Korvath Desktop","version":"1.14.0"})";
const std::string kSupports =
    R"(Core.Supports.Set ["char.vitals 1","char.info 1","room.info 1","room.writtenmap 1","comm.channel 1"])";

std::string frame(const std::string& payload) { return "\xff\xfa\xc9" + payload + "\xff\xf0"; }
std::string registration() { return frame(kHello) + frame(kSupports); }

size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

struct FallbackCase {
  const char* name;
  std::vector<std::string> server_options;
  bool log_in_early;  // the server's GMCP messages arrive before the 5 s
  // What the server has received from us just before 5 s and just after.
  std::string before;
  std::string after;
};

class GmcpFallbackTest : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(GmcpFallbackTest, RegistersAfterFiveSecondsUnlessGmcpHasStarted) {
  const FallbackCase& c = GetParam();
  GameProcess game(c.server_options);
  SessionHarness h(std::make_shared<ManualClock>());
  ManualClock& clock = h.manual_clock();
  const auto connected_at = clock.steady_now();
  ASSERT_EQ(h.call("connect", game.connect_args()).json, "null");

  if (c.log_in_early) {
    ASSERT_TRUE(pump_until(clock, [&] { return game.record().size() >= c.before.size(); }, 2s));
    h.send("Tester");
    h.send("secret");
    ASSERT_TRUE(pump_until(clock, [&] { return h.events().find(is_gmcp("char.info")).has_value(); }, 2s));
  }
  pump_until(clock, [&] { return clock.steady_now() >= connected_at + 4900ms; });
  const std::string before = game.record();
  if (c.log_in_early) {
    EXPECT_EQ(count_of(before, frame(kHello)), 1u);
  } else {
    EXPECT_EQ(before, c.before);
  }

  pump_until(clock, [&] { return clock.steady_now() >= connected_at + 5200ms; });
  std::string after;
  pump_until(clock, [&] {
    after = game.record();
    return after.size() >= c.after.size();
  }, 1s);
  if (c.log_in_early) {
    EXPECT_EQ(count_of(after, frame(kHello)), 1u);
    EXPECT_EQ(count_of(after, frame(kSupports)), 1u);
  } else {
    EXPECT_EQ(after, c.after);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GmcpFallbackTest,
    ::testing::Values(
        // The answer to WILL GMCP registers at once; no GMCP message follows before
        // the player logs in, so the fallback registers a second time.
        // The registration follows beside the stream, after the answer to the next offer.
        FallbackCase{"offered", {}, false, kDoGmcp + kDoMxp + registration(),
                     kDoGmcp + kDoMxp + registration() + registration()},
        FallbackCase{"never_mentioned", {"--no-gmcp"}, false, kDoMxp, kDoMxp + registration()},
        FallbackCase{"started_in_time", {}, true, kDoGmcp + kDoMxp + registration(), ""}),
    [](const ::testing::TestParamInfo<FallbackCase>& info) { return std::string(info.param.name); });

// The first offer starts the registration; every repeat is answered at once and
// holds nothing up, so the line after a thousand offers shows within a second.
TEST(GmcpOfferTest, RepeatedOffersAreAnsweredWithoutHoldingTheStream) {
  std::string offers;
  for (int i = 0; i < 1000; ++i) offers += "\xff\xfb\xc9";
  ScriptedServer server(offers + "after the offers\r\n");
  SessionHarness h(std::make_shared<ManualClock>());
  ManualClock& clock = h.manual_clock();
  ASSERT_EQ(h.call("connect", connect_args(server.port())).json, "null");
  // Within 1 s of the clock, a tick at a time, each followed by ample real time for
  // the socket and the processor: only the handshake's own pauses could hold it.
  auto within_a_second = [&](const std::function<bool()>& done) {
    for (auto end = clock.steady_now() + 1s; clock.steady_now() < end;) {
      clock.advance(16ms);
      if (wait_until(done, 100ms)) return true;
    }
    return false;
  };
  EXPECT_TRUE(within_a_second([&] { return h.events().find(is_line("after the offers")).has_value(); }));

  // Each message whole; the registration's two may fall between the answers.
  std::string received;
  within_a_second([&] {
    received = server.received();
    return received.size() >= 1000 * kDoGmcp.size() + registration().size();
  });
  EXPECT_EQ(received.size(), 1000 * kDoGmcp.size() + registration().size());
  EXPECT_EQ(count_of(received, kDoGmcp), 1000u);
  EXPECT_EQ(count_of(received, frame(kHello)), 1u);
  EXPECT_EQ(count_of(received, frame(kSupports)), 1u);
  EXPECT_LT(received.find(frame(kHello)), received.find(frame(kSupports)));
}

TEST(GmcpResendTest, ResendWritesTheRegistrationAgain) {
  GameProcess game({"--no-gmcp", "--no-markup"});
  SessionHarness h;
  ASSERT_EQ(h.call("connect", game.connect_args()).json, "null");
  const Answer answer = h.call("resend_gmcp_registration");
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.json, "null");
  // The answer comes after both frames were written.
  for (int i = 0; i < 100 && game.record().size() < registration().size(); ++i) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(game.record(), registration());
}

}  // namespace
}  // namespace korvath::testing
