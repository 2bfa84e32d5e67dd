/*
 * Checks the JSON text exchanged with the page: calls parsed from it, replies and events written
 * as envelopes, and queued messages packed into arrays under a byte bound. Expected values are
 * mostly exact bytes, so a change of key order or spacing fails them. The batching cases pass
 * message_batch a list and an index it advances, so the next call goes on where the last array
 * ended. The last case drives route_command with small handlers and records what reaches the
 * responder.
 */
#include "shell/bridge_message.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "telnet/connection_event.h"

namespace korvath::shell {
namespace {

TEST(BridgeMessage, ReadsCallsWithArgumentsNoneOrBytes) {
  auto call = parse_bridge_call(R"({"id":7,"cmd":"connect","args":{"host":"h","port":23}})");
  // Asserted, because the lines below dereference the result and need a call in it.
  ASSERT_TRUE(call.ok()) << call.error();
  EXPECT_EQ(call->id, 7u);
  EXPECT_EQ(call->cmd, "connect");
  ASSERT_TRUE(call->args.is_object());
  EXPECT_EQ(call->args.find("host")->text, "h");
  EXPECT_FALSE(call->bytes_payload);

  // The order of the keys is free here, and a call without "args" is valid: its arguments are
  // null, not an empty object.
  auto bare = parse_bridge_call(R"({"cmd":"get_app_version","id":1})");
  ASSERT_TRUE(bare.ok());
  EXPECT_TRUE(bare->args.is_null());

  auto bytes = parse_bridge_call(R"({"id":2,"cmd":"install_plugin","bytes":true})");
  ASSERT_TRUE(bytes.ok());
  EXPECT_TRUE(bytes->bytes_payload);
  EXPECT_TRUE(bytes->args.is_null());
}

TEST(BridgeMessage, RefusesMessagesThatAreNoCall) {
  // Each text breaks one rule: the id must be present, whole and not negative, "cmd" a string, and
  // "args" an object when given.
  for (std::string_view text : {"", "not json", "[1]", R"({"cmd":"x"})", R"({"id":-1,"cmd":"x"})",
                                R"({"id":1.5,"cmd":"x"})", R"({"id":1})", R"({"id":1,"cmd":3})",
                                R"({"id":1,"cmd":"x","args":[1]})", R"({"id":1,"cmd":"x","args":"a"})"}) {
    EXPECT_FALSE(parse_bridge_call(text).ok()) << text;
  }
}

TEST(BridgeMessage, IdOfAnUnreadableCallIsRecoveredFromTheShellsLayout) {
  // The text breaks off inside the arrays, so a full parse fails, yet the id in front can still be
  // read and the error sent to the right call.
  EXPECT_EQ(leading_call_id(R"({"id":42,"cmd":"x","args":{"v":[[[)"), 42u);
  // Nothing is recovered when the id is not at the very start, is negative, has no digits, is too
  // large for 64 bits, or ends the text, where more digits might have followed.
  for (std::string_view text : {R"({"cmd":"x","id":4})", R"({"id":-4,"cmd":"x"})", R"({"id":4)", R"({"id":,)",
                                R"( {"id":4,)", R"({"id":99999999999999999999999,)"}) {
    EXPECT_EQ(leading_call_id(text), std::nullopt) << text;
  }
}

TEST(BridgeMessage, ArgumentsMayNestToTheRecordLimit) {
  // The envelope and the argument object sit above a value nested 127 deep.
  auto nested = [](int depth) {
    // nested(2) gives "args":{"v":[[]]}. The brackets balance, so only the depth can make the
    // parse fail.
    return R"({"id":1,"cmd":"x","args":{"v":)" + std::string(depth, '[') + std::string(depth, ']') + "}}";
  };
  // With the two objects around it, 127 makes 129 levels, the deepest accepted; one more is
  // refused.
  EXPECT_TRUE(parse_bridge_call(nested(127)).ok());
  EXPECT_FALSE(parse_bridge_call(nested(128)).ok());
}

TEST(BridgeMessage, RepliesAndEventsAreCompactEnvelopes) {
  // The payload is JSON text already and goes in unchanged; the flag only chooses between the keys
  // "ok" and "err".
  EXPECT_EQ(reply_message(3, true, R"({"a":1})"), R"({"id":3,"ok":{"a":1}})");
  EXPECT_EQ(reply_message(4, false, R"("bad")"), R"({"id":4,"err":"bad"})");
  EXPECT_EQ(event_message("mud-output", "null"), R"({"event":"mud-output","payload":null})");
  // The name, unlike the payload, is plain text and is escaped on the way in.
  EXPECT_EQ(event_message("a\"b", "1"), R"({"event":"a\"b","payload":1})");
}

TEST(BridgeMessage, BatchesJoinMessagesInOrderWithinTheSizeBound) {
  const std::vector<PageMessage> messages = {PageMessage::whole("1"), PageMessage::whole("{\"a\":2}"),
                                             PageMessage::whole(std::string(40, '7')), PageMessage::whole("4")};
  std::size_t next = 0;
  // "[1,{"a":2}]" is 11 bytes; the 40-byte message would pass 20 and starts the next array.
  EXPECT_EQ(message_batch(messages, next, 20), R"([1,{"a":2}])");
  // A comma and the 40-byte message would have made 52 bytes, so the index stops at that message.
  EXPECT_EQ(next, 2u);
  // A message larger than the bound still leaves, alone.
  EXPECT_EQ(message_batch(messages, next, 20), "[" + std::string(40, '7') + "]");
  EXPECT_EQ(message_batch(messages, next, 20), "[4]");
  EXPECT_EQ(next, messages.size());
  // With nothing left the result is an empty array, still valid JSON.
  EXPECT_EQ(message_batch(messages, next, 20), "[]");

  next = 0;
  EXPECT_EQ(message_batch(messages, next, SIZE_MAX), "[1,{\"a\":2}," + std::string(40, '7') + ",4]");
}

// Events of one name next to each other leave as one message; anything between them, a reply
// or another event, ends the run, so the order is the order produced.
TEST(BridgeMessage, BatchesJoinNeighbouringEventsOfOneName) {
  const std::vector<PageMessage> messages = {
      {"line", "1"}, {"line", "2"}, {"line", "3"}, {"match", "{\"line\":3}"}, {"line", "4"},
      {"line", "5"}, PageMessage::whole(R"({"id":7,"ok":null})"), {"line", "6"}, {"a\"b", "[]"}, {"a\"b", "{}"}};
  std::size_t next = 0;
  // A run of two or more uses "payloads" with an array; a run of one keeps "payload" with the bare
  // value, as for 6.
  EXPECT_EQ(message_batch(messages, next, SIZE_MAX),
            R"([{"event":"line","payloads":[1,2,3]},{"event":"match","payload":{"line":3}},)"
            R"({"event":"line","payloads":[4,5]},{"id":7,"ok":null},{"event":"line","payload":6},)"
            R"({"event":"a\"b","payloads":[[],{}]}])");
  EXPECT_EQ(next, messages.size());

  // The size bound splits a run; each part is a whole message that fits.
  std::vector<PageMessage> run;
  for (int i = 0; i < 10; ++i) run.push_back({"line", std::to_string(100 + i)});
  std::vector<std::string> parts;
  // Only message_batch advances the index, so the loop ends because each call takes at least one
  // message.
  for (next = 0; next < run.size();) {
    parts.push_back(message_batch(run, next, 60));
    EXPECT_LE(parts.back().size(), 60u) << parts.back();
  }
  // The frame takes 32 bytes and n three-digit payloads take 4n - 1: seven make 59, an eighth
  // would make 63.
  EXPECT_EQ(parts, (std::vector<std::string>{R"([{"event":"line","payloads":[100,101,102,103,104,105,106]}])",
                                             R"([{"event":"line","payloads":[107,108,109]}])"}));
}

// The short form of a line as the page takes it apart (web/shell/core.js): the payload the
// stream wrote, key for key and in the same order.
nlohmann::ordered_json line_from_short_form(const std::string& text) {
  const auto line = nlohmann::ordered_json::parse(text);
  nlohmann::ordered_json payload{{"type", "line"}, {"line_id", line[0]}, {"segments", nlohmann::ordered_json::array()}};
  for (const auto& s : line[1]) {
    // A segment is [text, fg, bg, flags] with an optional fifth element. Flags add up 1 for bold,
    // 2 for italic and 4 for underline, so 6 is italic and underlined.
    const int flags = s[3].get<int>();
    nlohmann::ordered_json segment{{"text", s[0]}, {"fg", s[1]}, {"bg", s[2]}, {"bold", (flags & 1) != 0},
                                   {"italic", (flags & 2) != 0}, {"underline", (flags & 4) != 0}};
    // The key is left out, not set to null, when a segment has no link; the comparison of dumps
    // depends on it.
    if (s.size() > 4) segment["interactable"] = s[4];
    payload["segments"].push_back(segment);
  }
  return payload;
}

TEST(BridgeMessage, LinesTakeTheirShortFormAndComeBackWhole) {
  using telnet::ConnectionEvent;
  using telnet::StyledSegment;
  // Quotes, a lone brace, a lone bracket and a backslash sit inside strings here, so code that
  // took them for structure would break the line.
  StyledSegment link{"look \"here\"", "#00aa00", std::nullopt, false, false, true,
                     telnet::Interactable{"send", "lo{o}k", {{"Look", "look"}, {"Re]ad \\ it", "read"}}}};
  const std::vector<ConnectionEvent::Line> lines = {
      {7, {}},
      {8, {{"plain", std::nullopt, std::nullopt, false, false, false, std::nullopt}}},
      {123456789, {{"a\tb\u00e9\\\"", "#aa0000", "#1c1c1c", true, false, false, std::nullopt},
                   {"", std::nullopt, "#000000", false, true, true, std::nullopt},
                   link,
                   {" \u2603 end", std::nullopt, std::nullopt, true, true, true, std::nullopt}}},
  };
  for (const auto& line : lines) {
    const ConnectionEvent event{line};
    const telnet::LineForPage received(event);
    const std::string payload = received.payload_json();
    const std::string short_form = received.short_json();
    EXPECT_LT(short_form.size(), payload.size());
    // Comparing dumps of ordered JSON checks the order of the keys too; parsing the payload first
    // evens out spacing and escapes.
    EXPECT_EQ(line_from_short_form(short_form).dump(), nlohmann::ordered_json::parse(payload).dump()) << short_form;
  }
  EXPECT_EQ(telnet::short_json(lines[1]), R"([8,[["plain",null,null,0]]])");
}

// Lines in their short form leave as runs of their own, a lone one too; other events of the
// same name between them end a run.
TEST(BridgeMessage, BatchesKeepLinesInRunsOfTheirOwn) {
  const std::vector<PageMessage> messages = {
      {"mud-output", "[1,[]]", true}, {"mud-output", "[2,[]]", true}, {"mud-output", R"({"type":"gmcp"})"},
      {"mud-output", "[3,[]]", true}, {"trigger-matches", "{}"}};
  std::size_t next = 0;
  // Short lines go under "lines", always as an array, even [3,[]] alone. The gmcp event has the
  // same name but is no line, so it splits the run.
  EXPECT_EQ(message_batch(messages, next, SIZE_MAX),
            R"([{"event":"mud-output","lines":[[1,[]],[2,[]]]},{"event":"mud-output","payload":{"type":"gmcp"}},)"
            R"({"event":"mud-output","lines":[[3,[]]]},{"event":"trigger-matches","payload":{}}])");
}

TEST(BridgeMessage, DeclinedNamesAreRejectedAsNotFound) {
  std::vector<std::pair<bool, std::string>> answers;
  Responder respond = [&](bool ok, std::string json) { answers.emplace_back(ok, std::move(json)); };
  // Returns false without responding, which leaves the answer to route_command.
  CallHandler decline = [](CommandCall) { return false; };
  CallHandler accept = [](CommandCall call) {
    call.respond(true, call.args.find("n")->text);
    return true;
  };
  route_command(decline, *parse_bridge_call(R"({"id":1,"cmd":"no_such"})"), respond);
  route_command(accept, *parse_bridge_call(R"({"id":2,"cmd":"get","args":{"n":5}})"), respond);
  // Exactly two: an accepted call must not get a second answer from route_command.
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], std::make_pair(false, std::string(R"("Command no_such not found")")));
  EXPECT_EQ(answers[1], std::make_pair(true, std::string("5")));
}

}  // namespace
}  // namespace korvath::shell
