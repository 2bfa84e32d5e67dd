/*
 * Checks that timers read from JSON hold the expected values, and that they are written back in
 * one exact form. Each test builds JSON text, parses it with doc, hands the node to read_timer and
 * looks at the timer or the error text; written goes the other way. kRequired is the shared base,
 * to which tests add tail keys or in which they swap one part, adding the braces around it. Output
 * is compared as whole strings, so key order, spacing and number format all count.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "json/reader.h"
#include "timer/timer.h"

namespace korvath {
namespace {

// A failed parse is recorded but does not stop the test; the default node returned then keeps the
// failed result from being dereferenced.
json::Node doc(std::string_view text) {
  auto r = json::parse_any(text);
  EXPECT_TRUE(r.ok()) << text << ": " << r.error();
  return r.ok() ? *r : json::Node{};
}

std::string written(const Timer& t, bool pretty) {
  json::Writer w(pretty);
  write_timer(w, t);
  return w.take();
}

// The fifteen required keys, in key order, with `duration_secs` as an integer.
const std::string kRequired =
    R"("id":"0A0B0C0D-1111-2222-3333-444455556666","name":"herb","group":"g","enabled":true,)"
    R"("sort_order":-7,"duration_secs":10,"is_random_duration":false,"min_duration_secs":20,)"
    R"("max_duration_secs":5,"is_repeating":true,"max_repeat_count":3,"auto_start_on_connect":false,)"
    R"("actions":[{"type":"SendCommand","command":"eat herb"}],"warning_enabled":true,)"
    R"("warning_offset_secs":2.5)";

// The id goes in with upper-case letters and comes out in lower case, and duration_secs goes in as
// 10 and comes out as 10.0, while sort_order stays the integer -7. The unknown key `extra` is
// accepted and not written back.
TEST(TimerRecord, MissingTailKeysTakeDefaultsAndAllKeysAreWritten) {
  auto t = read_timer(doc("{" + kRequired + R"(,"extra":{"a":[null]}})"));
  ASSERT_TRUE(t.ok()) << t.error();
  EXPECT_EQ(t->duration_secs, 10.0);
  EXPECT_EQ(t->min_duration_secs, 20.0);  // reversed bounds are accepted
  EXPECT_TRUE(t->warning_actions.empty());
  EXPECT_EQ(t->warning_message, "");
  EXPECT_EQ(t->warning_sound, std::nullopt);
  EXPECT_EQ(written(*t, false),
            R"({"id":"0a0b0c0d-1111-2222-3333-444455556666","name":"herb","group":"g","enabled":true,)"
            R"("sort_order":-7,"duration_secs":10.0,"is_random_duration":false,"min_duration_secs":20.0,)"
            R"("max_duration_secs":5.0,"is_repeating":true,"max_repeat_count":3,"auto_start_on_connect":false,)"
            R"("actions":[{"type":"SendCommand","command":"eat herb"}],"warning_enabled":true,)"
            R"("warning_offset_secs":2.5,"warning_actions":[],"warning_message":"","warning_sound":null})");
  EXPECT_EQ(written(*t, true),
            "{\n"
            "  \"id\": \"0a0b0c0d-1111-2222-3333-444455556666\",\n"
            "  \"name\": \"herb\",\n"
            "  \"group\": \"g\",\n"
            "  \"enabled\": true,\n"
            "  \"sort_order\": -7,\n"
            "  \"duration_secs\": 10.0,\n"
            "  \"is_random_duration\": false,\n"
            "  \"min_duration_secs\": 20.0,\n"
            "  \"max_duration_secs\": 5.0,\n"
            "  \"is_repeating\": true,\n"
            "  \"max_repeat_count\": 3,\n"
            "  \"auto_start_on_connect\": false,\n"
            "  \"actions\": [\n"
            "    {\n"
            "      \"type\": \"SendCommand\",\n"
            "      \"command\": \"eat herb\"\n"
            "    }\n"
            "  ],\n"
            "  \"warning_enabled\": true,\n"
            "  \"warning_offset_secs\": 2.5,\n"
            "  \"warning_actions\": [],\n"
            "  \"warning_message\": \"\",\n"
            "  \"warning_sound\": null\n"
            "}");
}

TEST(TimerRecord, CarriedWarningFieldsSurviveRoundTrips) {
  auto t = read_timer(doc("{" + kRequired +
                          R"(,"warning_actions":[{"type":"LocalMessage","message":"soon"}],)"
                          R"("warning_message":"3 s left","warning_sound":"/s/ding.wav"})"));
  ASSERT_TRUE(t.ok()) << t.error();
  EXPECT_EQ(t->warning_message, "3 s left");
  EXPECT_EQ(t->warning_sound, "/s/ding.wav");
  for (bool pretty : {false, true}) {
    // The compact and the indented text must both read back to an equal timer.
    auto back = read_timer(doc(written(*t, pretty)));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, *t);
  }
}

TEST(TimerRecord, ArrayFormNeedsExactlyEighteenValues) {
  // The closing bracket is left off so that each case below can add its own ending: `,null]` makes
  // 18 values, `]` leaves 17, and one more value after the null makes 19.
  const std::string seventeen =
      R"(["0a0b0c0d-1111-2222-3333-444455556666","herb","g",true,-7,10,false,20,5,true,3,false,)"
      R"([{"type":"SendCommand","command":"eat herb"}],true,2.5,[],"")";
  auto array = read_timer(doc(seventeen + ",null]"));
  ASSERT_TRUE(array.ok()) << array.error();
  auto object = read_timer(doc("{" + kRequired + "}"));
  ASSERT_TRUE(object.ok());
  EXPECT_EQ(*array, *object);
  // Defaults for missing tail keys belong to the object form; in the array form even a missing
  // last value is an error.
  auto short_form = read_timer(doc(seventeen + "]"));
  ASSERT_FALSE(short_form.ok());
  EXPECT_EQ(short_form.error(), "invalid length 17, expected struct Timer with 18 elements");
  EXPECT_FALSE(read_timer(doc(seventeen + R"(,null,"x"])")).ok());
}

TEST(TimerRecord, RejectsBrokenTimers) {
  // Takes the text by value, so kRequired stays whole for the next case, and changes the first
  // occurrence of `from` only. That text must occur, or find returns npos and std::string::replace
  // throws.
  auto replace = [](std::string text, std::string_view from, std::string_view to) {
    text.replace(text.find(from), from.size(), to);
    return "{" + text + "}";
  };
  // 4294967296 is 2^32, one above the largest u32. A negative integer counts as a wrong value, but
  // 2.5 as a wrong type. A null is not treated like a missing key for warning_actions or
  // warning_message. The repeated key gets through the parse in doc and is refused by read_timer.
  const std::pair<std::string, std::string> cases[] = {
      {replace(kRequired, R"(,"warning_offset_secs":2.5)", ""), "missing field `warning_offset_secs`"},
      {replace(kRequired, R"("max_repeat_count":3)", R"("max_repeat_count":-1)"),
       "invalid value: integer `-1`, expected u32"},
      {replace(kRequired, R"("max_repeat_count":3)", R"("max_repeat_count":2.5)"),
       "invalid type: floating point `2.5`, expected u32"},
      {replace(kRequired, R"("max_repeat_count":3)", R"("max_repeat_count":4294967296)"),
       "invalid value: integer `4294967296`, expected u32"},
      {replace(kRequired, R"("duration_secs":10)", R"("duration_secs":"10")"),
       "invalid type: string \"10\", expected f64"},
      {replace(kRequired, R"("name":"herb")", R"("name":"herb","name":"x")"), "duplicate field `name`"},
      {"{" + kRequired + R"(,"warning_actions":null})", "invalid type: null, expected a sequence"},
      {"{" + kRequired + R"(,"warning_message":null})", "invalid type: null, expected a string"},
      {"{" + kRequired + R"(,"warning_actions":[{"type":"PlaySound"}]})", "missing field `path`"},
      {replace(kRequired, R"("command":"eat herb")", R"("command":false)"),
       "invalid type: boolean `false`, expected a string"},
  };
  for (const auto& [text, expected] : cases) {
    auto r = read_timer(doc(text));
    EXPECT_EQ(r.ok() ? "<ok>" : r.error(), expected) << text;
  }
}

}  // namespace
}  // namespace korvath
