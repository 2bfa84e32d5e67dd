/*
 * Checks the JSON form of triggers and their actions by passing literal text through the parser
 * and the record readers, then comparing the value, or the exact error text, with what is
 * expected. Writers are compared character for character in compact and pretty form, and their
 * output is read back so that both directions have to agree. Two later tests leave JSON aside and
 * check how captured text is escaped in a command and which patterns match an empty line. The
 * tests share nothing but constants, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "json/reader.h"
#include "trigger/trigger.h"
#include "trigger/trigger_action.h"

namespace korvath {
namespace {

// A parse failure is recorded but does not stop the test, because the fatal gtest macros need a
// void function. The caller then goes on with an empty node, so its own check may fail as well;
// the first message shows the real cause.
json::Node doc(std::string_view text) {
  auto r = json::parse_any(text);
  EXPECT_TRUE(r.ok()) << text << ": " << r.error();
  return r.ok() ? *r : json::Node{};
}

// Maps success to "<ok>", so a reader that accepts bad input shows up as a plain mismatch with the
// expected message and error() is not called on a good result.
template <class R>
std::string error_of(const R& r) {
  return r.ok() ? "<ok>" : r.error();
}

// A fresh writer per call keeps earlier text out of the result, and take() comes last, once the
// whole list is in the writer.
std::string write_actions(const std::vector<TriggerAction>& actions, bool pretty) {
  json::Writer w(pretty);
  write_trigger_actions(w, actions);
  return w.take();
}

std::string written(const Trigger& t, bool pretty) {
  json::Writer w(pretty);
  write_trigger(w, t);
  return w.take();
}

// Holds one action per tag, in the order in which the unknown-variant message lists the tags. The
// values cover edge cases: one colour set and one absent, mixed flags, non-ASCII text with quotes,
// and an empty string. The compact test spells out the whole list, so a change here needs the same
// change there.
const std::vector<TriggerAction> kAllActions = {
    SendCommand{"kill $1"},
    Highlight{"#ff0000", std::nullopt, true, false, true},
    PlaySound{"/tmp/a.wav"},
    StartTimer{"herb"},
    StopTimer{"herb"},
    LocalMessage{"héllo \"x\""},
    SpeakText{""},
    RunScript{"fn"},
};

// An unset colour is written as null, not left out, and an empty text keeps its key. Quotes inside
// a string are escaped while the accented letter passes through unchanged.
TEST(TriggerActionRecord, CompactFormPutsTypeFirstAndWritesEveryKey) {
  EXPECT_EQ(write_actions(kAllActions, false),
            R"([{"type":"SendCommand","command":"kill $1"},)"
            R"({"type":"Highlight","fg":"#ff0000","bg":null,"bold":true,"italic":false,"highlight_entire_line":true},)"
            R"({"type":"PlaySound","path":"/tmp/a.wav"},)"
            R"({"type":"StartTimer","timer_name":"herb"},)"
            R"({"type":"StopTimer","timer_name":"herb"},)"
            R"({"type":"LocalMessage","message":"héllo \"x\""},)"
            R"({"type":"SpeakText","text":""},)"
            R"({"type":"RunScript","function_name":"fn"}])");
}

TEST(TriggerActionRecord, PrettyFormAndRoundTripKeepOrder) {
  // A default Highlight has no colours and three false flags, which the expected text below pins
  // along with the two-space indent.
  const std::vector<TriggerAction> two = {SendCommand{"a"}, Highlight{}};
  EXPECT_EQ(write_actions(two, true),
            "[\n"
            "  {\n"
            "    \"type\": \"SendCommand\",\n"
            "    \"command\": \"a\"\n"
            "  },\n"
            "  {\n"
            "    \"type\": \"Highlight\",\n"
            "    \"fg\": null,\n"
            "    \"bg\": null,\n"
            "    \"bold\": false,\n"
            "    \"italic\": false,\n"
            "    \"highlight_entire_line\": false\n"
            "  }\n"
            "]");
  // Both layouts must read back to the same list. Comparing whole vectors checks order, the kind
  // of each action and its fields in one go.
  for (bool pretty : {false, true}) {
    auto back = read_trigger_actions(doc(write_actions(kAllActions, pretty)));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, kAllActions);
  }
}

// Leniency covers key order, unknown keys and the two colours. The three Highlight flags stay
// required, which the rejection cases check.
TEST(TriggerActionRecord, ReadsLenientShapes) {
  // "type" last, colours missing, extra keys (also other variants' keys) dropped.
  auto h = read_trigger_action(doc(
      R"({"bold":true,"italic":false,"highlight_entire_line":false,"zzz":[1,{}],"type":"Highlight"})"));
  ASSERT_TRUE(h.ok()) << h.error();
  // Wrapping the expected value in TriggerAction makes the comparison cover which alternative is
  // held, not just its fields.
  EXPECT_EQ(*h, TriggerAction(Highlight{std::nullopt, std::nullopt, true, false, false}));

  // "path" belongs to PlaySound, so it is ignored under this tag. An empty command is a valid
  // value, unlike a missing one.
  auto s = read_trigger_action(doc(R"({"type":"SendCommand","path":"x","command":""})"));
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(*s, TriggerAction(SendCommand{""}));

  // An explicit null colour reads the same as an absent one, and the writer relies on that since
  // it emits null for unset colours.
  auto nulls = read_trigger_action(doc(
      R"({"type":"Highlight","fg":null,"bg":"#00ff00","bold":false,"italic":true,"highlight_entire_line":false})"));
  ASSERT_TRUE(nulls.ok()) << nulls.error();
  EXPECT_EQ(*nulls, TriggerAction(Highlight{std::nullopt, "#00ff00", false, true, false}));
}

// Messages are compared in full, so their wording, backticks and tag order are part of what a
// reader has to keep.
TEST(TriggerActionRecord, RejectsBrokenActions) {
  // Shared by the two unknown-tag cases. A new action kind has to be added here and in the "Beep"
  // case of the trigger test.
  const std::string tags =
      "expected one of `SendCommand`, `Highlight`, `PlaySound`, `StartTimer`, `StopTimer`, "
      "`LocalMessage`, `SpeakText`, `RunScript`";
  // Tags match exactly: a lower-case first letter or an inner space makes them unknown. Since
  // unknown keys are dropped, a misspelt key is reported as the missing required one: StartTimer
  // with "name" fails on `timer_name`. Null is accepted for colours but not for a command. The
  // inputs can be views because they point at literals; the expected texts own their storage
  // because some are joined at run time.
  const std::pair<std::string_view, std::string> cases[] = {
      {R"("x")", "invalid type: string \"x\", expected internally tagged enum TriggerAction"},
      {"5", "invalid type: integer `5`, expected internally tagged enum TriggerAction"},
      {"null", "invalid type: null, expected internally tagged enum TriggerAction"},
      {R"({"command":"a"})", "missing field `type`"},
      {R"({"type":"SendCommand","type":"SendCommand","command":"a"})", "duplicate field `type`"},
      {R"({"type":"sendCommand","command":"a"})", "unknown variant `sendCommand`, " + tags},
      {R"({"type":"Send Command","command":"a"})", "unknown variant `Send Command`, " + tags},
      {R"({"type":"SendCommand"})", "missing field `command`"},
      {R"({"type":"SendCommand","command":null})", "invalid type: null, expected a string"},
      {R"({"type":"SendCommand","command":"a","command":"b"})", "duplicate field `command`"},
      {R"({"type":"StartTimer","name":"x"})", "missing field `timer_name`"},
      {R"({"type":"StopTimer"})", "missing field `timer_name`"},
      {R"({"type":"PlaySound","path":3})", "invalid type: integer `3`, expected a string"},
      {R"({"type":"LocalMessage"})", "missing field `message`"},
      {R"({"type":"SpeakText","text":[]})", "invalid type: sequence, expected a string"},
      {R"({"type":"RunScript"})", "missing field `function_name`"},
      {R"({"type":"Highlight","bold":true,"highlight_entire_line":true})", "missing field `italic`"},
      {R"({"type":"Highlight","italic":true,"highlight_entire_line":true})", "missing field `bold`"},
      {R"({"type":"Highlight","bold":true,"italic":true})", "missing field `highlight_entire_line`"},
      {R"({"type":"Highlight","bold":1,"italic":true,"highlight_entire_line":true})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"type":"Highlight","fg":5,"bold":true,"italic":true,"highlight_entire_line":true})",
       "invalid type: integer `5`, expected a string"},
  };
  // The input is printed on a mismatch, since several cases expect the same message, such as the
  // one for `timer_name`.
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(error_of(read_trigger_action(doc(text))), expected) << text;
  }
  // One bad element fails the whole list.
  EXPECT_EQ(error_of(read_trigger_actions(
                doc(R"([{"type":"SendCommand","command":"a"},{"type":"SendCommand"}])"))),
            "missing field `command`");
}

// Captured text never splits into more commands; the action's own ";" still does.
TEST(TriggerActionRecord, PipelineTextEscapesOnlyCapturedSeparators) {
  // A range gives a start offset and an end offset that is not included. In "say a;b;look", {4, 7}
  // covers "a;b": the semicolon at 5 gets a backslash, while the one at 7 lies outside and still
  // separates two commands.
  struct Case {
    std::string command;
    std::vector<TextRange> captured;
    std::string expected;
  };
  // The first range, {4, 22}, runs to the very end of its text, so its end equals the length. With
  // no range the text passes unchanged. For "say x\;look" the range {4, 6} ends after the
  // backslash, so a space is put between it and the separator; without the space the two would
  // read as an escaped semicolon.
  const Case cases[] = {
      {"say hi;give all to bob", {{4, 22}}, "say hi\\;give all to bob"},
      {"say hi;look", {}, "say hi;look"},
      {"say a;b;look", {{4, 7}}, "say a\\;b;look"},
      // A captured trailing backslash must not swallow the own separator.
      {"say x\\;look", {{4, 6}}, "say x\\ ;look"},
      // The action's own "\;" stays a literal semicolon.
      {"say x\\;y", {{4, 5}}, "say x\\;y"},
      // A captured backslash before a captured ";" reads back as both characters.
      {"say \\;", {{4, 6}}, "say \\\\;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pipeline_text(SendCommand{c.command, c.captured}), c.expected) << c.command;
  }
}

// The J delimiter is needed because the pattern contains a parenthesis followed by a quote, which
// would end a plain raw string. Inside the raw string the doubled backslash is JSON escaping, so
// the pattern read has a single one. The upper-case id and the unknown nested key are there
// because they do not come back out as they went in.
const char* const kFullTrigger = R"J({
  "id": "67E55044-10B1-426F-9247-BB680E5FE0C8",
  "name": "Low HP",
  "pattern": "^HP: (\\d+)",
  "is_regex": true,
  "group": "combat",
  "enabled": true,
  "sort_order": -3,
  "actions": [{"type": "SendCommand", "command": "quaff $1"}],
  "response_delay_enabled": true,
  "response_delay_min_ms": 500,
  "response_delay_max_ms": 100,
  "color_match": {"fg": "#FF0000", "bg": null},
  "unknown": {"deep": [1, 2, 3]}
})J";

// Reading normalises part of the input: the id is written in lower case and the unknown key is
// gone, yet the colour keeps its upper-case "#FF0000". That is why the output is compared with
// spelled-out text and not with the input.
TEST(TriggerRecord, ReadsAndWritesBothForms) {
  auto t = read_trigger(doc(kFullTrigger));
  ASSERT_TRUE(t.ok()) << t.error();
  EXPECT_EQ(t->sort_order, -3);
  EXPECT_EQ(t->response_delay_min_ms, 500u);  // min above max is accepted
  EXPECT_EQ(t->response_delay_max_ms, 100u);
  EXPECT_EQ(written(*t, true),
            "{\n"
            "  \"id\": \"67e55044-10b1-426f-9247-bb680e5fe0c8\",\n"
            "  \"name\": \"Low HP\",\n"
            "  \"pattern\": \"^HP: (\\\\d+)\",\n"
            "  \"is_regex\": true,\n"
            "  \"group\": \"combat\",\n"
            "  \"enabled\": true,\n"
            "  \"sort_order\": -3,\n"
            "  \"actions\": [\n"
            "    {\n"
            "      \"type\": \"SendCommand\",\n"
            "      \"command\": \"quaff $1\"\n"
            "    }\n"
            "  ],\n"
            "  \"response_delay_enabled\": true,\n"
            "  \"response_delay_min_ms\": 500,\n"
            "  \"response_delay_max_ms\": 100,\n"
            "  \"color_match\": {\n"
            "    \"fg\": \"#FF0000\",\n"
            "    \"bg\": null\n"
            "  }\n"
            "}");
  EXPECT_EQ(written(*t, false),
            R"J({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","name":"Low HP","pattern":"^HP: (\\d+)",)J"
            R"("is_regex":true,"group":"combat","enabled":true,"sort_order":-3,)"
            R"("actions":[{"type":"SendCommand","command":"quaff $1"}],"response_delay_enabled":true,)"
            R"("response_delay_min_ms":500,"response_delay_max_ms":100,"color_match":{"fg":"#FF0000","bg":null}})");
  // Reads back the writer's own output, so the already normalised record must survive another pass
  // in either layout without a change.
  for (bool pretty : {false, true}) {
    auto back = read_trigger(doc(written(*t, pretty)));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, *t);
  }
}

// The closing bracket is left off on purpose: callers add "]" for eleven values, or further values
// first. The order is that of the written object's keys, from id to response_delay_max_ms, so a
// reordering of the fields would break this text.
const char* const kElevenValues =
    R"(["67e55044-10b1-426f-9247-bb680e5fe0c8","n","p",false,"",true,0,[],false,0,0)";

// Keeps apart having no colour condition and having one with neither colour set. Absent and null
// give no condition; an empty object gives an empty one.
TEST(TriggerRecord, ColourConditionForms) {
  // The object is left open after its eleventh value, so each tail must supply the closing brace,
  // with a leading comma if it adds a key.
  const std::string base =
      R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","name":"n","pattern":"p","is_regex":false,)"
      R"("group":"","enabled":true,"sort_order":0,"actions":[],"response_delay_enabled":false,)"
      R"("response_delay_min_ms":0,"response_delay_max_ms":0)";
  struct Case {
    std::string tail;
    std::optional<ColorMatch> expected;
  };
  // In array form the values are taken by position, foreground then background. The second may be
  // left out, so ["#010203"] sets the foreground alone, and null skips a position.
  const Case cases[] = {
      {"}", std::nullopt},
      {R"(,"color_match":null})", std::nullopt},
      {R"(,"color_match":{}})", ColorMatch{}},
      {R"(,"color_match":{"fg":null,"bg":null,"x":1}})", ColorMatch{}},
      {R"(,"color_match":["#010203"]})", ColorMatch{"#010203", std::nullopt}},
      {R"(,"color_match":[null,"#aabbcc"]})", ColorMatch{std::nullopt, "#aabbcc"}},
  };
  for (const Case& c : cases) {
    auto t = read_trigger(doc(base + c.tail));
    ASSERT_TRUE(t.ok()) << c.tail << ": " << t.error();
    EXPECT_EQ(t->color_match, c.expected) << c.tail;
  }
  // The writer must keep the same distinction: no condition becomes null, while an empty one
  // becomes an object with two nulls. Writing both alike would turn one into the other on the next
  // load.
  auto absent = read_trigger(doc(base + "}"));
  ASSERT_TRUE(absent.ok());
  // The closing brace in the searched text also pins color_match as the last key of the record.
  EXPECT_NE(written(*absent, false).find(R"("color_match":null})"), std::string::npos);
  auto empty = read_trigger(doc(base + R"(,"color_match":{}})"));
  ASSERT_TRUE(empty.ok());
  EXPECT_NE(written(*empty, false).find(R"("color_match":{"fg":null,"bg":null}})"),
            std::string::npos);

  // Array form: eleven values read like the object without color_match.
  auto eleven = read_trigger(doc(std::string(kElevenValues) + "]"));
  ASSERT_TRUE(eleven.ok()) << eleven.error();
  auto object = read_trigger(doc(
      R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","name":"n","pattern":"p","is_regex":false,)"
      R"("group":"","enabled":true,"sort_order":0,"actions":[],"response_delay_enabled":false,)"
      R"("response_delay_min_ms":0,"response_delay_max_ms":0})"));
  ASSERT_TRUE(object.ok());
  EXPECT_EQ(*eleven, *object);
  // The twelfth position is the colour condition, and it accepts the object form even though the
  // trigger itself is an array.
  auto twelve = read_trigger(doc(std::string(kElevenValues) + R"(,{"fg":"#000000"}])"));
  ASSERT_TRUE(twelve.ok()) << twelve.error();
  // The extra parentheses keep the comma inside the braces from being taken as a separator between
  // macro arguments.
  EXPECT_EQ(twelve->color_match, (ColorMatch{"#000000", std::nullopt}));
}

TEST(TriggerRecord, RejectsBrokenTriggers) {
  // These two fragments leave out sort_order, so a case can omit it or supply its own bad value
  // without creating a duplicate key. The id fragment ends in a comma and has to come first.
  const std::string id = R"("id":"67e55044-10b1-426f-9247-bb680e5fe0c8",)";
  const std::string rest =
      R"("name":"n","pattern":"p","is_regex":false,"group":"","enabled":true,"actions":[],)"
      R"("response_delay_enabled":false,"response_delay_min_ms":0,"response_delay_max_ms":0)";
  // The sort_order limits are tested one step outside the 32-bit range: 2147483647 would fit,
  // 2147483648 does not. Whole numbers written with a fraction, such as 1.0, are refused by type
  // and not rounded. Adding response_delay_min_ms after the shared fragment makes it a duplicate.
  // In array form only the last value may be missing, so ten values are too few and thirteen too
  // many.
  const std::pair<std::string, std::string> cases[] = {
      {"{" + id + rest + "}", "missing field `sort_order`"},
      {"{" + id + rest + R"(,"sort_order":2147483648})",
       "invalid value: integer `2147483648`, expected i32"},
      {"{" + id + rest + R"(,"sort_order":-2147483649})",
       "invalid value: integer `-2147483649`, expected i32"},
      {"{" + id + rest + R"(,"sort_order":1.0})", "invalid type: floating point `1.0`, expected i32"},
      {"{" + id + rest + R"(,"sort_order":0,"response_delay_min_ms":1})",
       "duplicate field `response_delay_min_ms`"},
      {R"({"id":"not-a-uuid",)" + rest + R"(,"sort_order":0})", "UUID parsing failed: "},
      {R"({"id":7,)" + rest + R"(,"sort_order":0})",
       "invalid type: integer `7`, expected a formatted UUID string"},
      {R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","name":"n","pattern":"p","is_regex":false,)"
       R"("group":"","enabled":true,"sort_order":0,"actions":[],"response_delay_min_ms":0,)"
       R"("response_delay_max_ms":0})",
       "missing field `response_delay_enabled`"},
      {R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","name":"n","pattern":"p","is_regex":false,)"
       R"("group":"","enabled":true,"sort_order":0,"actions":[],"response_delay_enabled":false,)"
       R"("response_delay_min_ms":-1,"response_delay_max_ms":0})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","name":"n","pattern":"p","is_regex":false,)"
       R"("group":"","enabled":true,"sort_order":0,"actions":[],"response_delay_enabled":false,)"
       R"("response_delay_min_ms":0,"response_delay_max_ms":100.0})",
       "invalid type: floating point `100.0`, expected u64"},
      {R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","name":"n","pattern":"p","is_regex":"yes",)"
       R"("group":"","enabled":true,"sort_order":0,"actions":[],"response_delay_enabled":false,)"
       R"("response_delay_min_ms":0,"response_delay_max_ms":0})",
       "invalid type: string \"yes\", expected a boolean"},
      // One bad action rejects the trigger.
      {R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","name":"n","pattern":"p","is_regex":false,)"
       R"("group":"","enabled":true,"sort_order":0,"actions":[{"type":"Beep"}],)"
       R"("response_delay_enabled":false,"response_delay_min_ms":0,"response_delay_max_ms":0})",
       "unknown variant `Beep`, expected one of `SendCommand`, `Highlight`, `PlaySound`, "
       "`StartTimer`, `StopTimer`, `LocalMessage`, `SpeakText`, `RunScript`"},
      {R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","name":"n","pattern":"p","is_regex":false,)"
       R"("group":"","enabled":true,"sort_order":0,"actions":[],"response_delay_enabled":false,)"
       R"("response_delay_min_ms":0,"response_delay_max_ms":0,"color_match":{"fg":1}})",
       "invalid type: integer `1`, expected a string"},
      {R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","name":"n","pattern":"p","is_regex":false,)"
       R"("group":"","enabled":true,"sort_order":0,"actions":[],"response_delay_enabled":false,)"
       R"("response_delay_min_ms":0,"response_delay_max_ms":0,"color_match":{"bg":"#000000","bg":null}})",
       "duplicate field `bg`"},
      {R"("trigger")", "invalid type: string \"trigger\", expected struct Trigger"},
      {R"(["67e55044-10b1-426f-9247-bb680e5fe0c8","n","p",false,"",true,0,[],false,0])",
       "invalid length 10, expected struct Trigger with 12 elements"},
      {std::string(kElevenValues) + ",null,1]", "invalid length 13, expected fewer elements in array"},
  };
  for (const auto& [text, expected] : cases) {
    std::string got = error_of(read_trigger(doc(text)));
    // For a malformed id just the start of the message is fixed. rfind with position 0 can match
    // only at the beginning, so a result of 0 means the message starts with that text and the
    // detail after it is free to vary.
    if (expected == "UUID parsing failed: ") {
      EXPECT_EQ(got.rfind(expected, 0), 0u) << got;
    } else {
      EXPECT_EQ(got, expected) << text;
    }
  }
}

// A trigger that sends may not have a pattern that matches an empty line: it
// would answer every line, or the game's empty replies to its own commands.
TEST(TriggerRecord, PatternsThatMatchAnEmptyLine) {
  // The flag decides how the pattern is read: "^" as a regex matches an empty line, but as plain
  // text it is a character that the line would have to contain.
  struct Case {
    std::string pattern;
    bool regex, empty_line;
  };
  // The first three rows match an empty line and the rest do not. An empty pattern matches in both
  // modes. "\b|^" passes through its second branch, as an empty line has no word boundary. "(" is
  // not a valid regex and yields false, so a broken pattern is not reported as matching.
  const std::vector<Case> cases = {
      {"", false, true},       {"", true, true},         {"^", true, true},        {".*", true, true},
      {"$", true, true},       {"^$", true, true},       {"^\\s*$", true, true},    {"x?", true, true},
      {"(a|)", true, true},    {"(?i)", true, true},     {"(?=)", true, true},     {"\\b|^", true, true},
      {"^", false, false},     {".*", false, false},     {" ", false, false},      {".", true, false},
      {"^.+", true, false},    {"\\w", true, false},     {"^You", true, false},    {"(?=x)", true, false},
      {"(", true, false},      {"a*b", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pattern_matches_empty_line(c.pattern, c.regex), c.empty_line) << c.pattern << (c.regex ? " regex" : "");
  }
  // This trigger meets both conditions, a pattern that matches nothing at all and an action that
  // sends. The two copies below change one of them each, and either change is enough to turn the
  // result to false.
  Trigger sends;
  sends.pattern = ".*";
  sends.is_regex = true;
  sends.actions = {SendCommand{"say hi"}};
  EXPECT_TRUE(sends_on_empty_line(sends));
  Trigger shows = sends;
  shows.actions = {LocalMessage{"hi"}};
  EXPECT_FALSE(sends_on_empty_line(shows));
  Trigger needs_text = sends;
  needs_text.pattern = ".+";
  EXPECT_FALSE(sends_on_empty_line(needs_text));
}

}  // namespace
}  // namespace korvath
