// The live connection against the sample game server on loopback, through the
// connect and disconnect commands, with the real clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game_process.h"
#include "loopback.h"
#include "session_harness.h"

namespace korvath::testing {
namespace {

// Payloads are kept as JSON text with their quotes, so callers compare with "\"connected\"" and
// not with the bare word.
std::vector<std::string> statuses_of(const std::vector<Event>& events) {
  std::vector<std::string> out;
  for (const Event& e : events) {
    if (e.name == "mud-status") out.push_back(e.payload);
  }
  return out;
}

// Line numbers of the lines after `from` run 1, 2, 3 ... without gaps.
void expect_numbered_from_one(const std::vector<Event>& events, size_t from = 0) {
  // `from` is an index into the event log, not a line number. Events that are not lines may lie in
  // between and do not disturb the numbering.
  const std::vector<Event> tail(events.begin() + static_cast<std::ptrdiff_t>(from), events.end());
  const std::vector<OutputLine> lines = lines_of(tail);
  // Without this an empty tail would pass, since the loop would have nothing to check.
  ASSERT_FALSE(lines.empty());
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].id, i + 1) << lines[i].text;
}

// Connects and waits for the name prompt, which the processor flushes as a
// line after 30 quiet ticks.
void connect_to(SessionHarness& h, const GameProcess& game) {
  // Taken before the connect, so that on a reconnect the name prompt of the earlier connection
  // cannot satisfy the wait below.
  const size_t from = h.events().size();
  const Answer answer = h.call("connect", game.connect_args());
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, "null");
  ASSERT_TRUE(h.events().wait_for(is_line(kGameNamePrompt), from));
}

// Needs a connection that is waiting at the name prompt, as connect_to leaves it. A failed ASSERT
// in here only leaves this helper; the calling test goes on.
void log_in(SessionHarness& h) {
  EventLog& log = h.events();
  const size_t from = log.size();
  h.send("Tester");
  ASSERT_TRUE(log.wait_for(is_line("Password: "), from));
  h.send("secret");
  ASSERT_TRUE(log.wait_for(is_line(kPrompt), from));
}

// Each wait returns the index of the event it found, and later waits start from that index. This
// checks the order of events as well as their presence.
TEST(ConnectionTest, LoginPromptsEchoModeAndNumberedLines) {
  GameProcess game;
  SessionHarness h;
  EventLog& log = h.events();
  connect_to(h, game);

  h.send("Tester");
  const auto echo_on = log.wait_for(is_event("echo-mode", "true"));
  ASSERT_TRUE(echo_on);
  ASSERT_TRUE(log.wait_for(is_line("Password: "), *echo_on));
  h.send("secret");
  // Searching from echo_on ties the two switches together: on before the password prompt, off
  // again once the password has been sent.
  const auto echo_off = log.wait_for(is_event("echo-mode", "false"), *echo_on);
  ASSERT_TRUE(echo_off);
  ASSERT_TRUE(log.wait_for(is_line("Welcome to Korvath Village, Tester!"), *echo_off));
  ASSERT_TRUE(log.wait_for(is_gmcp("char.vitals"), *echo_off));
  ASSERT_TRUE(log.wait_for(is_line(kPrompt), *echo_off));

  // A line, then the prompt left without a line end; a prompt of our own; another line.
  const size_t from = log.size();
  // A prompt has no line end, so each one is awaited before the next command goes out. Otherwise
  // the next output could arrive before the prompt was flushed as a line of its own.
  h.send("echo alpha");
  ASSERT_TRUE(log.wait_for(is_line(kPrompt), from));
  h.send("prompt Ready? ");
  ASSERT_TRUE(log.wait_for(is_line("Ready? "), from));
  h.send("echo omega");
  const auto last = log.wait_for(is_line("omega"), from);
  ASSERT_TRUE(last);
  // Starts at "omega" and not at `from`, because the prompt that followed "alpha" would already
  // match there and the last prompt might still be missing from the snapshot below.
  ASSERT_TRUE(log.wait_for(is_line(kPrompt), *last));

  const std::vector<Event> events = log.all();
  std::vector<std::string> texts;
  for (const OutputLine& line : lines_of({events.begin() + static_cast<std::ptrdiff_t>(from), events.end()})) {
    texts.push_back(line.text);
  }
  // Compares the whole list, so an extra line, a missing one or a prompt glued to its neighbour
  // all fail.
  EXPECT_EQ(texts, (std::vector<std::string>{"alpha", kPrompt, "Ready? ", "omega", kPrompt}));
  expect_numbered_from_one(events);
  EXPECT_EQ(events.front().name, "mud-status");
  EXPECT_EQ(events.front().payload, "\"connected\"");
  // The MXP notice shares the "mud-status" event name, so it belongs in the list of statuses too.
  EXPECT_EQ(statuses_of(events), (std::vector<std::string>{"\"connected\"", "\"mxp-enabled\""}));
  // GMCP messages keep their JSON text unparsed.
  const auto vitals = log.find(is_gmcp("char.vitals"));
  EXPECT_EQ(events[*vitals].payload,
            R"({"type":"gmcp","module":"char.vitals","data":"{\"hp\":100,\"maxhp\":100,\"gp\":50,\"maxgp\":50,\"xp\":0,\"burden\":0.0}"})");
}

TEST(ConnectionTest, DisconnectEndsWithDisconnectedAndSilencesTheConnection) {
  GameProcess game;
  SessionHarness h;
  connect_to(h, game);
  log_in(h);
  // Output still arriving when the player disconnects is never shown.
  const size_t from = h.events().size();
  // Waiting for the first flood line makes sure output is already under way when the disconnect
  // comes. The search is for a part of the text, so whatever else the line holds does not matter.
  h.send("flood 20000");
  ASSERT_TRUE(h.events().wait_for(
      [](const Event& e) {
        auto line = as_line(e);
        return line && line->text.find("Flood line ") != std::string::npos;
      },
      from));

  const Answer answer = h.call("disconnect");
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.json, "null");
  EXPECT_FALSE(h.connection());
  // Counted as soon as the disconnect has answered. Silence can only be shown by waiting, so
  // anything that slips out in the next 300 ms makes the log longer than this.
  const size_t at_disconnect = h.events().size();
  std::this_thread::sleep_for(300ms);
  const std::vector<Event> events = h.events().all();
  EXPECT_EQ(events.size(), at_disconnect);
  EXPECT_EQ(events.back().name, "mud-status");
  EXPECT_EQ(events.back().payload, "\"disconnected\"");
  const auto statuses = statuses_of(events);
  // Closing from this side must not also be reported as a close by the server.
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "\"connection-lost\""), 0);

  // Without a connection: still "disconnected", and the resend has nothing to write to.
  EXPECT_EQ(h.call("disconnect").json, "null");
  EXPECT_EQ(h.events().all().back().payload, "\"disconnected\"");
  const Answer resend = h.call("resend_gmcp_registration");
  EXPECT_FALSE(resend.ok);
  EXPECT_EQ(resend.json, "\"Not connected\"");
}

TEST(ConnectionTest, ServerCloseEndsWithConnectionLostAfterEveryLineThenReconnects) {
  GameProcess game;
  SessionHarness h;
  EventLog& log = h.events();
  connect_to(h, game);
  log_in(h);

  const size_t from = log.size();
  h.send("quit");
  const auto lost = log.wait_for(is_status("connection-lost"), from);
  ASSERT_TRUE(lost);
  // A plain find is enough here: the farewell has to be in the log before the status that was just
  // awaited, and the index comparison below checks that.
  const auto goodbye = log.find(is_line("Goodbye, Tester. Come back soon!"), from);
  ASSERT_TRUE(goodbye);
  EXPECT_LT(*goodbye, *lost);
  EXPECT_FALSE(h.connection());
  EXPECT_FALSE(log.find(is_status("disconnected")));
  std::this_thread::sleep_for(100ms);
  // The status must stay the last event: found at index 40, it leaves a log of 41 entries even
  // after the pause.
  EXPECT_EQ(log.size(), *lost + 1);

  // A new connection numbers its lines from 1 again.
  const size_t reconnect_from = log.size();
  connect_to(h, game);
  const std::vector<Event> events = log.all();
  EXPECT_EQ(events[reconnect_from].payload, "\"connected\"");
  expect_numbered_from_one(events, reconnect_from);
}

// A page far behind holds the reading: nothing more arrives until it catches up, and
// then every line does, in order.
TEST(ConnectionTest, APageFarBehindHoldsTheReadingAndLosesNothing) {
  GameProcess game;
  SessionHarness h;
  EventLog& log = h.events();
  connect_to(h, game);
  log_in(h);

  const size_t from = log.size();
  // One above the limit, so the page counts as too far behind before the flood is asked for.
  log.backlog = kMaxEventBacklog + 1;
  h.send("flood 3000");
  std::this_thread::sleep_for(300ms);
  // Not even the first flood line may show up while the backlog stands above the limit.
  EXPECT_EQ(log.size(), from);
  log.backlog = 0;
  ASSERT_TRUE(log.wait_for([](const Event& e) {
    const auto line = as_line(e);
    return line && line->text.find("Flood line 3000 of 3000") != std::string::npos;
  }, from));
  const std::vector<Event> events = log.all();
  const std::vector<Event> tail(events.begin() + static_cast<std::ptrdiff_t>(from), events.end());
  std::vector<std::string> flood;
  for (const OutputLine& line : lines_of(tail)) {
    // Cuts off anything in front of the flood text, so the comparison below can start at the
    // beginning of the string.
    if (auto at = line.text.find("Flood line "); at != std::string::npos) flood.push_back(line.text.substr(at));
  }
  // The count and the numbered loop work together: 3000 entries, with entry i reading "Flood line
  // i+1 of 3000", leave no room for a lost, repeated or swapped line.
  ASSERT_EQ(flood.size(), 3000u);
  for (size_t i = 0; i < flood.size(); ++i) {
    ASSERT_TRUE(flood[i].starts_with("Flood line " + std::to_string(i + 1) + " of 3000")) << flood[i];
  }
}

TEST(ConnectionTest, ConnectReplacesTheOpenConnectionWithoutAStatusForIt) {
  GameProcess game;
  SessionHarness h;
  EventLog& log = h.events();
  connect_to(h, game);
  // This handle is kept past the replacement, so the test can still ask the old connection whether
  // it was closed from this side.
  const auto first = h.connection();

  const size_t from = log.size();
  connect_to(h, game);
  const auto second = h.connection();
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(*first == *second);
  EXPECT_TRUE(first->closed_locally());
  const std::vector<Event> events = log.all();
  const std::vector<Event> since(events.begin() + static_cast<std::ptrdiff_t>(from), events.end());
  // The first status after `from` must already belong to the new connection; a farewell for the
  // old one would come before it.
  EXPECT_EQ(statuses_of(since).front(), "\"connected\"");
  for (const std::string& status : statuses_of(since)) {
    EXPECT_NE(status, "\"disconnected\"");
    EXPECT_NE(status, "\"connection-lost\"");
  }
  // A late line from the old connection would carry on the old numbering and break the run from 1.
  expect_numbered_from_one(events, from);

  // A failed attempt closes the open connection too, silently.
  const size_t before_failure = log.size();
  // The .invalid domain is reserved and never resolves, so the attempt fails at the name lookup,
  // before there is a new connection to put in place.
  const Answer failed = h.call("connect", R"({"host":"no-such-host.invalid","port":4000})");
  EXPECT_FALSE(failed.ok);
  EXPECT_TRUE(second->closed_locally());
  EXPECT_FALSE(h.connection());
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(log.size(), before_failure);
}

TEST(ConnectionTest, SendLineWritesUtf8WithCrLfAndConcurrentLinesArriveWhole) {
  GameProcess game;
  SessionHarness h;
  connect_to(h, game);

  h.send("caf\u00e9");
  // 1 << 20 is 1,048,576 bytes per line, far more than a short command, which gives two concurrent
  // sends a real chance to mix if nothing kept them apart.
  const std::string first(1 << 20, 'a');
  const std::string second(1 << 20, 'b');
  auto handle = h.connection();
  ASSERT_TRUE(handle);
  auto send_first = telnet::send_line(*handle, first);
  auto send_second = telnet::send_line(*handle, second);
  // Both sends are started before either is awaited; waiting for the first in between would make
  // them run one after the other and prove nothing.
  auto one = h.start(std::move(send_first));
  auto two = h.start(std::move(send_second));
  one.get();
  two.get();

  std::string record;
  // The server writes its record at its own pace, so the file is read again up to 200 times, 50 ms
  // apart, about 10 s in all.
  for (int i = 0; i < 200; ++i) {
    record = game.record();
    if (record.size() >= 2 * (first.size() + 2)) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_NE(record.find("caf\xc3\xa9\r\n"), std::string::npos);
  // A single byte of the other line, or an early CR LF, inside the run of a's would make this
  // search fail.
  EXPECT_NE(record.find(first + "\r\n"), std::string::npos);
  EXPECT_NE(record.find(second + "\r\n"), std::string::npos);
}

TEST(ConnectionTest, ConnectFailuresAnswerTheSystemsTextAndEmitNothing) {
  SessionHarness h;
  // The port was bound and closed again without ever listening, so a connect to it is refused at
  // once instead of timing out.
  const std::string refused_port = std::to_string(closed_port());
  struct Case {
    std::string args;
    std::string answer_start;  // the resolver's text depends on how the name server answers
  };
  const Case cases[] = {
      {R"({"host":"127.0.0.1","port":)" + refused_port + "}", "\"Connection refused\""},
      {R"({"host":"no-such-host.invalid","port":4000})", "\"Host not found ("},
      // An empty name is not taken for the local host.
      {R"({"host":"","port":4000})", "\"Host not found (authoritative)\""},
  };
  for (const Case& c : cases) {
    const Answer answer = h.call("connect", c.args);
    EXPECT_FALSE(answer.ok) << c.args;
    // Only the start is compared. An entry that ends with the closing quote therefore pins the
    // whole answer, while "Host not found (" leaves the rest open.
    EXPECT_EQ(answer.json.substr(0, c.answer_start.size()), c.answer_start) << c.args << " " << answer.json;
  }
  EXPECT_FALSE(h.connection());
  // Gives an event that comes late, after the failed answers, time to reach the log before it is
  // counted.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(h.events().size(), 0u);
}

}  // namespace
}  // namespace korvath::testing
