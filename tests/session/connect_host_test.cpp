// Host names with control characters against a live sample game: the resolver
// would read a name only up to a NUL, so "127.0.0.1" followed by a NUL and
// anything else would reach the game. Such names are refused before anything
// changes.
#include <gtest/gtest.h>

#include <string>

#include "game_process.h"
#include "json/writer.h"
#include "session_harness.h"

namespace korvath::testing {
namespace {

TEST(ConnectHostTest, ControlCharactersInTheHostAreRefusedBeforeAnythingChanges) {
  GameProcess game;
  SessionHarness h;
  const Answer first = h.call("connect", game.connect_args());
  ASSERT_TRUE(first.ok) << first.json;
  const auto open = h.connection();
  ASSERT_TRUE(open);
  // The game goes on sending (its banner, negotiation) meanwhile; a connect that changed the
  // connection would say so with a status event.
  const auto statuses = [&h] {
    size_t n = 0;
    for (const Event& e : h.events().all()) {
      n += e.name == "mud-status" && e.payload != "\"mxp-enabled\"" ? 1 : 0;
    }
    return n;
  };
  const size_t statuses_before = statuses();

  const std::string port = std::to_string(game.port());
  for (const std::string& host : {std::string("127.0.0.1\0.evil.example", 22), std::string("127.0.0.1\n"),
                                 std::string("127.0.0.1\t"), std::string("127.0.0.\x7f" "1")}) {
    SCOPED_TRACE(json::quote(host));
    const Answer answer = h.call("connect", "{\"host\":" + json::quote(host) + ",\"port\":" + port + "}");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, json::quote("Invalid host name: it holds a control character"));
  }
  // The open connection is the one from before, untouched and silent.
  const auto still = h.connection();
  ASSERT_TRUE(still);
  EXPECT_TRUE(*still == *open);
  EXPECT_FALSE(still->closed_locally());
  EXPECT_EQ(statuses(), statuses_before);
}

}  // namespace
}  // namespace korvath::testing
