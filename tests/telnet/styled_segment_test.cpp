/*
 * Pins the exact JSON text of styled segments and connection events, including field order and
 * escaping, by comparing whole strings. Segments are built from a text and a style, and a link is
 * attached to them afterwards. Comparing text and not parsed values means that a reordered or
 * renamed field fails here.
 */
#include "telnet/styled_segment.h"

#include <gtest/gtest.h>

#include "telnet/connection_event.h"

namespace korvath::telnet {
namespace {

TEST(StyledSegmentTest, CompactJsonInFieldOrder) {
  // The style lists foreground, background, bold, italic and underline. The tab and the quotes
  // must be escaped in the JSON, while the two UTF-8 bytes of the last letter pass through
  // unchanged.
  StyledSegment plain = make_segment("HP:\t\"10\" \xc3\xa9", TextStyle{"#aa5500", std::nullopt, true, false, true});
  // The raw literal is interrupted for \xc3\xa9 because escapes are not read inside raw strings.
  EXPECT_EQ(to_json(plain),
            R"({"text":"HP:\t\"10\" )" "\xc3\xa9" R"(","fg":"#aa5500","bg":null,"bold":true,"italic":false,"underline":true})");

  StyledSegment link = make_segment("a lamp", TextStyle{});
  // The interactable key appears only on a segment that has a link; the plain one above has no
  // such key, not even as null.
  link.interactable = Interactable{"shopitem", "a lamp", {{"Buy", "buy a lamp"}, {"Value", "value a lamp"}}};
  EXPECT_EQ(to_json(link),
            R"({"text":"a lamp","fg":null,"bg":null,"bold":false,"italic":false,"underline":false,)"
            R"("interactable":{"kind":"shopitem","name":"a lamp","menu":[{"label":"Buy","command":"buy a lamp"},)"
            R"({"label":"Value","command":"value a lamp"}]}})");

  StyledSegment talker = make_segment("Bob", TextStyle{});
  // An empty menu is still written, as [], so a reader can count on the key.
  talker.interactable = Interactable{"player", "Bob", {}};
  EXPECT_EQ(to_json(talker),
            R"({"text":"Bob","fg":null,"bg":null,"bold":false,"italic":false,"underline":false,)"
            R"("interactable":{"kind":"player","name":"Bob","menu":[]}})");
}

TEST(StyledSegmentTest, PlainTextJoinsSegments) {
  // Pieces are joined without a separator and their styles play no part, so the space has to come
  // from the text itself.
  EXPECT_EQ(plain_text({make_segment("HP:", TextStyle{}), make_segment(" 10", TextStyle{"#ffffff", std::nullopt, false, false, false})}), "HP: 10");
  EXPECT_EQ(plain_text({}), "");
}

TEST(ConnectionEventTest, CompactJsonPerVariant) {
  // The largest 64-bit id must keep all its digits, which a detour through a double would lose.
  // GMCP data is JSON text carried inside a string, so its own quotes are escaped.
  const std::vector<std::pair<ConnectionEvent, std::string>> table = {
      {ConnectionEvent{ConnectionEvent::Line{7, {}}}, R"({"type":"line","line_id":7,"segments":[]})"},
      {ConnectionEvent{ConnectionEvent::Line{18446744073709551615u, {make_segment("x", TextStyle{})}}},
       R"({"type":"line","line_id":18446744073709551615,"segments":[{"text":"x","fg":null,"bg":null,"bold":false,"italic":false,"underline":false}]})"},
      {ConnectionEvent{ConnectionEvent::Gmcp{"Room.Info", R"({"num":1})"}},
       R"({"type":"gmcp","module":"Room.Info","data":"{\"num\":1}"})"},
      {ConnectionEvent{ConnectionEvent::EchoMode{false}}, R"({"type":"echo_mode","active":false})"},
      {ConnectionEvent{ConnectionEvent::Disconnected{}}, R"({"type":"disconnected"})"},
      {ConnectionEvent{ConnectionEvent::MxpEnabled{}}, R"({"type":"mxp_enabled"})"},
  };
  for (const auto& [event, json] : table) EXPECT_EQ(to_json(event), json);
}

}  // namespace
}  // namespace korvath::telnet
