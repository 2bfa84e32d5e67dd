/*
 * Checks what is kept of a session so that a page can be shown it again. Recorder sends each
 * message to the matching record call, and snapshot returns the result in a fixed order: command
 * history, output, the last message of each GMCP package, then the connection state marked as
 * replayed. Output and packages have budgets of their own, and the end of a connection clears
 * packages and state but leaves the output. Lines the page showed itself are placed among the
 * game's lines by the number of the line they followed.
 */
#include "shell/session_replay.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "json/reader.h"
#include "shell/bridge_message.h"
#include "telnet/connection_event.h"

namespace korvath::shell {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Received events as the stream makes them, encoded by the real encoders.
telnet::ConnectionEvent line_event(uint64_t id) {
  telnet::StyledSegment segment;
  segment.text = "line " + std::to_string(id);
  segment.bold = true;
  return {telnet::ConnectionEvent::Line{id, {segment}}};
}

// Goes through the same short encoding as a live line and is flagged as a line, which is what
// makes Recorder choose record_line.
PageMessage line(uint64_t id) { return PageMessage::line_of(telnet::LineForPage(line_event(id)).short_json()); }

PageMessage gmcp(std::string_view module, std::string_view data) {
  return {"mud-output", telnet::to_json({telnet::ConnectionEvent::Gmcp{std::string(module), std::string(data)}})};
}

PageMessage event(std::string_view name, std::string_view payload) { return {std::string(name), std::string(payload)}; }

// The payload is inserted as it stands, so it must already be valid JSON: a text needs its own
// quotes, while true does not.
PageMessage replayed(std::string_view name, std::string_view payload) {
  return PageMessage::whole(R"({"event":")" + std::string(name) + R"(","payload":)" + std::string(payload) +
                            R"(,"replayed":true})");
}

}  // namespace

// GoogleTest finds PrintTo through the namespace of the argument's type, so it stands outside the
// unnamed namespace, which is closed above and opened again below.
void PrintTo(const PageMessage& message, std::ostream* out) {
  *out << (message.line ? "line " : "") << message.event << " " << message.json;
}

namespace {

// Stands in for the sender of events: named events go to record, flagged lines to record_line, and
// other messages to record_gmcp.
struct Recorder {
  SessionReplay replay;
  void operator()(std::string_view name, std::string_view payload) { replay.record(name, payload); }
  void operator()(const PageMessage& message) {
    if (message.line) {
      replay.record_line(message);
    } else {
      // The package name is read back from the encoded message, so the name and the message stored
      // under it can't differ. A message without a module field would crash the test here.
      const std::string module = json::parse(message.json)->find("module")->text;
      replay.record_gmcp(module, message);
    }
  }
};

TEST(SessionReplay, KeepsTheOutputInOrderAndNothingWithEffectsOrSecrets) {
  Recorder emit;
  emit(line(1));
  emit("trigger-matches", R"({"line_id":1,"results":[]})");
  emit(gmcp("Room.Info", "{}"));
  emit("command-sent", R"("hunter2")");
  emit("local-echo", R"("note")");
  emit("local-message", R"("[Timer]")");
  // Events that would act again if replayed, such as a sound or a script, leave no trace in the
  // snapshot.
  for (const char* name : {"play-sound", "speak-text", "run-script", "timer-event", "speedwalk-progress",
                           "vitals-update", "shell:pick-folder", "plugin-changed"}) {
    emit(name, R"("x")");
  }
  // The sent command is missing as well, since it may hold a password. Room.Info was recorded
  // third but comes last, because packages are kept apart from the output.
  EXPECT_THAT(emit.replay.snapshot(),
              ElementsAre(line(1),
                          event("trigger-matches", R"({"line_id":1,"results":[]})"),
                          event("local-echo", R"("note")"), event("local-message", R"("[Timer]")"),
                          gmcp("Room.Info", "{}")));
}

TEST(SessionReplay, TheLastMessageOfEachGmcpPackageFollowsTheOutputAndPrecedesTheState) {
  const PageMessage room2 = gmcp("room.info", R"({\"num\":2})");
  const PageMessage vitals = gmcp("char.vitals", R"({\"hp\":9})");
  const PageMessage proto = gmcp("__proto__", "1");
  Recorder emit;
  emit("mud-status", R"("connected")");
  emit(gmcp("room.info", R"({\"num\":1})"));
  emit(gmcp("char.vitals", R"({\"hp\":9})"));
  emit(line(1));
  // This name is special in JavaScript objects; here it must behave like any other package name.
  emit(gmcp("__proto__", "1"));
  // The second room.info replaces the first and moves to the back: room, vitals, proto becomes
  // vitals, proto, room2.
  emit(gmcp("room.info", R"({\"num\":2})"));
  emit(line(2));
  // The package updated last comes last, as the game sent them.
  EXPECT_THAT(emit.replay.snapshot(),
              ElementsAre(line(1), line(2), vitals, proto, room2, replayed("mud-status", R"("connected")")));

  // Either kind of ending drops the packages and the earlier status. The ending itself isn't
  // replayed, so only the new connected status is left.
  for (const char* end : {R"("disconnected")", R"("connection-lost")"}) {
    Recorder after_end;
    after_end("mud-status", R"("connected")");
    after_end(gmcp("room.info", "{}"));
    after_end("mud-status", end);
    after_end("mud-status", R"("connected")");
    EXPECT_THAT(after_end.replay.snapshot(), ElementsAre(replayed("mud-status", R"("connected")"))) << end;
  }
}

TEST(SessionReplay, TheStateAsItStandsComesLastMarkedAsReplayed) {
  const PageMessage connected = replayed("mud-status", R"("connected")");
  const PageMessage mxp = replayed("mud-status", R"("mxp-enabled")");
  const PageMessage echo_off = replayed("echo-mode", "true");
  // The events are recorded after one line of output, and tail is what the snapshot must then hold
  // behind that line.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> events;
    std::vector<PageMessage> tail;
  };
  // Only what differs from the resting state is replayed: echo-mode false cancels the earlier true
  // and adds nothing. An ending clears status, markup and echo together, so connecting again
  // doesn't bring mxp-enabled back.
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
    emit(line(1));
    for (const auto& [name, payload] : c.events) emit(name, payload);
    std::vector<PageMessage> expected = {line(1)};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_THAT(emit.replay.snapshot(), ElementsAreArray(expected)) << c.name;
  }
  // The replayed form is put together as text, so make sure that it parses.
  EXPECT_TRUE(json::parse(connected.json).ok());
}

TEST(SessionReplay, OldestOutputGivesWayToTheLineAndByteBudgets) {
  // The line budget counts only game lines, not the messages between them.
  Recorder by_lines{SessionReplay({.lines = 3, .bytes = 1 << 20})};
  const PageMessage one = line(1);
  // The ids below have one digit each, so every line has the size of this one and the budget
  // equals exactly three lines.
  Recorder by_bytes{SessionReplay({.lines = 5000, .bytes = 3 * one.size()})};
  for (Recorder* emit : {&by_lines, &by_bytes}) {
    for (int id = 1; id <= 9; ++id) {
      (*emit)(line(id));
      (*emit)("trigger-matches", R"({"line_id":1,"results":[]})");
    }
  }
  const PageMessage matches = event("trigger-matches", R"({"line_id":1,"results":[]})");
  EXPECT_THAT(by_lines.replay.snapshot(), ElementsAre(matches, line(7), matches, line(8), matches, line(9), matches));
  std::vector<PageMessage> kept = by_bytes.replay.snapshot();
  std::size_t bytes = 0;
  for (const PageMessage& message : kept) bytes += message.size();
  // How many messages fit depends on the size of the matches, so only the limit and the newest two
  // entries are checked.
  EXPECT_LE(bytes, 3 * one.size());
  EXPECT_EQ(kept.back(), matches);
  EXPECT_EQ(kept[kept.size() - 2], line(9));
}

TEST(SessionReplay, GmcpPackagesStayWithinTheirCountAndByteBudgets) {
  const PageMessage a = gmcp("a", "1");
  // With room for two, a and b are stored, the second a moves behind b, and c then pushes out b.
  // Ordering by first arrival would have lost a instead.
  Recorder by_count{SessionReplay({.gmcp_packages = 2})};
  // One-letter names give messages of equal size, so two of them fill this budget and the outcome
  // is the same.
  Recorder by_bytes{SessionReplay({.gmcp_bytes = 2 * a.size()})};
  for (Recorder* emit : {&by_count, &by_bytes}) {
    for (const char* module : {"a", "b", "a", "c"}) (*emit)(gmcp(module, "1"));
    EXPECT_THAT(emit->replay.snapshot(), ElementsAre(a, gmcp("c", "1")));
  }
}

TEST(SessionReplay, TheCommandHistoryComesFirstNewestFirstWithinItsBudgets) {
  Recorder emit{SessionReplay({.history_lines = 3, .history_bytes = 64})};
  // An empty history adds no event at all, not one with an empty list.
  EXPECT_THAT(emit.replay.snapshot(), ElementsAre());
  for (const char* typed : {"north", "", "look", "look", "say \"hi\"", "north", "east"}) {
    emit.replay.remember_command(typed);
  }
  emit(line(1));
  // Three commands fit, so the two before east are north and say, and look is gone. The quotes
  // typed in the command come out escaped.
  EXPECT_THAT(emit.replay.snapshot(),
              ElementsAre(PageMessage::whole(event_message(kCommandHistoryEvent, R"(["east","north","say \"hi\""])")),
                          line(1)));

  // The limit of 64 bytes is inclusive and counts the typed text without JSON quotes: 60 for this
  // command and 4 for east fit exactly, while north would make 69.
  emit.replay.remember_command(std::string(60, 'x'));
  EXPECT_EQ(emit.replay.snapshot().front(),
            PageMessage::whole(event_message(kCommandHistoryEvent, "[\"" + std::string(60, 'x') + "\",\"east\"]")));
}

TEST(SessionReplay, LinesThePageShowedItselfKeepTheirPlaceAmongTheGamesLines) {
  auto args = [](std::string_view text) { return *json::parse(text); };
  Recorder emit;
  emit(line(1));
  // The colour of an echo is kept, and the unknown field extra is dropped.
  EXPECT_TRUE(emit.replay.record_shown(args(R"({"kind":"echo","text":"look","color":"#ff0","extra":1})")));
  emit(line(2));
  // For a system line the colour is dropped too.
  EXPECT_TRUE(emit.replay.record_shown(args(R"({"kind":"system","text":"Trigger created","color":"#ff0"})")));
  // While the game hides what is typed, an echo is never kept.
  emit("echo-mode", "true");
  // True means that the arguments were well formed, not that the line was kept; this one is absent
  // from the snapshot.
  EXPECT_TRUE(emit.replay.record_shown(args(R"({"kind":"echo","text":"hunter2"})")));
  emit("echo-mode", "false");
  // Refused are a missing text, an unknown kind and a text that is a number.
  for (const char* wrong : {R"({"kind":"echo"})", R"({"kind":"other","text":"x"})", R"({"kind":"system","text":7})"}) {
    EXPECT_FALSE(emit.replay.record_shown(args(wrong))) << wrong;
  }
  EXPECT_THAT(emit.replay.snapshot(),
              ElementsAre(line(1), event("shown-line", R"({"kind":"echo","text":"look","color":"#ff0"})"), line(2),
                          event("shown-line", R"({"kind":"system","text":"Trigger created"})")));
}

// The page's call reaches the back end after the lines the game sent meanwhile; it names the
// line of the connection the page had shown last, and its line is kept where the page showed it.
TEST(SessionReplay, AShownLineKeepsThePlaceThePageShowedItIn) {
  // The second argument is a raw piece of JSON with its leading comma, or nothing when no place is
  // named.
  auto shown = [](std::string_view text, std::string_view after) {
    return *json::parse(R"({"kind":"system","text":")" + std::string(text) + R"(")" + std::string(after) + "}");
  };
  // The after number serves only to find the place and isn't part of the stored message.
  auto kept = [](std::string_view text) {
    return event("shown-line", R"({"kind":"system","text":")" + std::string(text) + R"("})");
  };
  Recorder emit;
  emit("mud-status", R"("connected")");
  emit(line(1));
  emit(line(2));
  // Zero means before the first line of the current connection, even though two lines have already
  // arrived.
  ASSERT_TRUE(emit.replay.record_shown(shown("Connected.", R"(,"after":0)")));
  ASSERT_TRUE(emit.replay.record_shown(shown("first after 1", R"(,"after":1)")));
  ASSERT_TRUE(emit.replay.record_shown(shown("second after 1", R"(,"after":1)")));
  emit(line(3));
  // A line no longer kept, an unreadable one or none named: at the end.
  ASSERT_TRUE(emit.replay.record_shown(shown("after 99", R"(,"after":99)")));
  ASSERT_TRUE(emit.replay.record_shown(shown("after -1", R"(,"after":-1)")));
  ASSERT_TRUE(emit.replay.record_shown(shown("unplaced", "")));
  // A new connection numbers its lines from 1 again: its own line 1 is meant, not the first one's.
  emit("mud-status", R"("disconnected")");
  emit("mud-status", R"("connected")");
  emit(line(1));
  emit(line(2));
  // Here zero lands behind everything from the first connection, whose output is still kept.
  ASSERT_TRUE(emit.replay.record_shown(shown("Connected again.", R"(,"after":0)")));
  ASSERT_TRUE(emit.replay.record_shown(shown("after the new 1", R"(,"after":1)")));
  EXPECT_THAT(emit.replay.snapshot(),
              ElementsAre(kept("Connected."), line(1), kept("first after 1"), kept("second after 1"), line(2),
                          line(3), kept("after 99"), kept("after -1"), kept("unplaced"), kept("Connected again."),
                          line(1), kept("after the new 1"), line(2), replayed("mud-status", R"("connected")")));
}

// A number or a missing field gives no command, so the caller can tell a bad request from a typed
// line.
TEST(SessionReplay, RememberedLineTakesOnlyATextLine) {
  auto args = [](std::string_view text) { return *json::parse(text); };
  EXPECT_EQ(remembered_line(args(R"({"line":"kill rat"})")), "kill rat");
  EXPECT_EQ(remembered_line(args(R"({"line":7})")), std::nullopt);
  EXPECT_EQ(remembered_line(args("{}")), std::nullopt);
}

}  // namespace
}  // namespace korvath::shell
