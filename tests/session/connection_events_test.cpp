// The connection event dispatcher's page events, and the clean-up after a server
// close, which must leave a newer connection alone.
#include "app/connection_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session_harness.h"

namespace korvath::testing {
namespace {

using telnet::ConnectionEvent;

// Only the text is set. Colours and style flags keep their defaults, which the expected JSON
// further down shows as null and false.
telnet::StyledSegment segment(std::string text) {
  telnet::StyledSegment s;
  s.text = std::move(text);
  return s;
}

// One harness serves every case, so the event log grows from case to case and each round looks
// only at what its own dispatch added.
TEST(ConnectionEventsTest, EachEventBecomesItsPageEvent) {
  SessionHarness h;
  const CommandEnv env = h.env();
  const telnet::ConnectionHandle connection = telnet::new_connection_handle(real_clock());
  const auto backlog = std::make_shared<ReceivedBacklog>(env.runtime->executor(), env.app.events, env.clock);
  struct Case {
    ConnectionEvent event;
    std::string name;
    std::string payload;
  };
  // The GMCP data travels as a JSON string, not as nested JSON: {"hp":5} comes out with its quotes
  // escaped, and a lone space stays a lone space.
  const std::vector<Case> cases = {
      {{ConnectionEvent::Line{7, {}}}, "mud-output", R"({"type":"line","line_id":7,"segments":[]})"},
      {{ConnectionEvent::Line{8, {segment("HP:"), segment(" 10")}}},
       "mud-output",
       R"({"type":"line","line_id":8,"segments":[{"text":"HP:","fg":null,"bg":null,"bold":false,"italic":false,"underline":false},{"text":" 10","fg":null,"bg":null,"bold":false,"italic":false,"underline":false}]})"},
      {{ConnectionEvent::Gmcp{"char.vitals", R"({"hp":5})"}},
       "mud-output",
       R"({"type":"gmcp","module":"char.vitals","data":"{\"hp\":5}"})"},
      {{ConnectionEvent::Gmcp{"Room.Info", " "}}, "mud-output", R"({"type":"gmcp","module":"Room.Info","data":" "})"},
      {{ConnectionEvent::EchoMode{true}}, "echo-mode", "true"},
      {{ConnectionEvent::EchoMode{false}}, "echo-mode", "false"},
      {{ConnectionEvent::MxpEnabled{}}, "mud-status", "\"mxp-enabled\""},
  };
  for (const Case& c : cases) {
    const size_t before = h.events().size();
    dispatch_connection_events(env, connection, backlog, {c.event});
    // What the dispatcher emitted itself; the vitals task of a "char.vitals" message
    // reports on its own time.
    std::vector<Event> emitted = h.events().all();
    // Drops what earlier cases logged: with before = 3, indices 0 to 2 go and the new events start
    // at index 0.
    emitted.erase(emitted.begin(), emitted.begin() + static_cast<std::ptrdiff_t>(before));
    std::erase_if(emitted, [](const Event& e) { return e.name == "vitals-update"; });
    // Fatal rather than EXPECT, because the next two checks read emitted[0].
    ASSERT_EQ(emitted.size(), 1u) << c.payload;
    EXPECT_EQ(emitted[0].name, c.name);
    EXPECT_EQ(emitted[0].payload, c.payload);
  }
}

// Runs the clean-up twice against the same state: first for a handle that is no longer the current
// one, then for the one that is.
TEST(ConnectionEventsTest, ConnectionLostClearsOnlyTheConnectionItBelongsTo) {
  SessionHarness h;
  const telnet::ConnectionHandle lost = telnet::new_connection_handle(real_clock());
  const telnet::ConnectionHandle newer = telnet::new_connection_handle(real_clock());
  h.with_state([&](AppState& s) {
    s.mud_connection = newer;
    return 0;
  });

  // A connect replaced the lost connection before the clean-up ran.
  auto stale = connection_lost_task(h.env(), lost);
  // get() waits for the clean-up to finish, so the checks below see its final effect and not a
  // moment before it.
  h.start(std::move(stale)).get();
  EXPECT_EQ(h.connection(), newer);
  EXPECT_EQ(h.events().size(), 0u);

  // The server closed the connection that is open.
  const CommandEnv env = h.env();
  const auto backlog = std::make_shared<ReceivedBacklog>(env.runtime->executor(), env.app.events, env.clock);
  // This time the handle passed in equals the one in the state, so the state must be cleared and
  // the page told.
  dispatch_connection_events(env, newer, backlog, {ConnectionEvent{ConnectionEvent::Disconnected{}}});
  ASSERT_TRUE(h.events().wait_for(is_status("connection-lost")));
  // Counts both halves of the test: the stale clean-up added nothing, so the single event is the
  // status just awaited.
  EXPECT_EQ(h.events().size(), 1u);
  EXPECT_FALSE(h.connection());
}

}  // namespace
}  // namespace korvath::testing
