/*
 * Checks that a trigger rule survives the trip from JSON text to a VitalsTrigger record and back,
 * and that broken rules are refused with exact messages. Text goes through doc() into a
 * json::Node, read_vitals_trigger() turns that into a Result, and written() renders the record
 * again, compact or indented. Rules are accepted both as objects with named keys and as arrays
 * whose elements stand in a fixed order. The expected texts are compared in full, so a change to
 * key order, number format or error wording shows up here.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "json/reader.h"
#include "vitals/vitals_trigger.h"

namespace korvath {
namespace {

// A parse failure is recorded without ending the test, and a default Node is returned so the
// caller still has something to pass on. The reader's answer for that node is then reported as
// well, after the parse error that caused it.
json::Node doc(std::string_view text) {
  auto r = json::parse_any(text);
  EXPECT_TRUE(r.ok()) << text << ": " << r.error();
  return r.ok() ? *r : json::Node{};
}

std::string written(const VitalsTrigger& r, bool pretty) {
  json::Writer w(pretty);
  write_vitals_trigger(w, r);
  return w.take();
}

// The input differs from the written form on purpose: the id is in upper case, 30 has no fraction,
// the cooldown uses an exponent, and "tenth" is a key the record does not have.
const std::string kRule =
    R"({"id":"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE","name":"low","field":"HP","comparison":"LessThan",)"
    R"("value":30,"is_percentage":true,"enabled":true,"actions":[{"type":"SendCommand","command":"heal"}],)"
    R"("cooldown_secs":-1.5e1,"tenth":{"x":1}})";

TEST(VitalsTriggerRecord, ReadsAndWritesBothForms) {
  auto r = read_vitals_trigger(doc(kRule));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->value, 30.0);
  EXPECT_EQ(r->cooldown_secs, -15.0);
  // Writing normalises the rule: the id comes out in lower case, 30 becomes 30.0, -1.5e1 becomes
  // -15.0, and the unknown key "tenth" is gone.
  EXPECT_EQ(written(*r, false),
            R"({"id":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee","name":"low","field":"HP","comparison":"LessThan",)"
            R"("value":30.0,"is_percentage":true,"enabled":true,"actions":[{"type":"SendCommand","command":"heal"}],)"
            R"("cooldown_secs":-15.0})");
  EXPECT_EQ(written(*r, true),
            "{\n"
            "  \"id\": \"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee\",\n"
            "  \"name\": \"low\",\n"
            "  \"field\": \"HP\",\n"
            "  \"comparison\": \"LessThan\",\n"
            "  \"value\": 30.0,\n"
            "  \"is_percentage\": true,\n"
            "  \"enabled\": true,\n"
            "  \"actions\": [\n"
            "    {\n"
            "      \"type\": \"SendCommand\",\n"
            "      \"command\": \"heal\"\n"
            "    }\n"
            "  ],\n"
            "  \"cooldown_secs\": -15.0\n"
            "}");
  // Both layouts must read back to an equal record, so whitespace carries no meaning and no field
  // is lost in writing.
  for (bool pretty : {false, true}) {
    auto back = read_vitals_trigger(doc(written(*r, pretty)));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, *r);
  }
}

TEST(VitalsTriggerRecord, EveryVariantNameRoundTrips) {
  // Four fields times five comparisons gives 20 rules, each read and written once.
  for (std::string_view field : {"HP", "GP", "XP", "Burden"}) {
    for (std::string_view cmp :
         {"GreaterThanOrEqual", "LessThanOrEqual", "GreaterThan", "LessThan", "Equal"}) {
      // In the array form position decides the meaning: id, name, field, comparison, value,
      // is_percentage, enabled, actions, cooldown_secs. The last element is the integer 0, which
      // is accepted for a floating-point field.
      const std::string text = R"(["aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee","n",")" + std::string(field) +
                               R"(",")" + std::string(cmp) + R"(",0.5,false,false,[],0])";
      auto r = read_vitals_trigger(doc(text));
      ASSERT_TRUE(r.ok()) << text << ": " << r.error();
      const std::string out = written(*r, false);
      // The closing quote is part of the searched text, so GreaterThan cannot be satisfied by
      // GreaterThanOrEqual.
      EXPECT_NE(out.find(R"("field":")" + std::string(field) + R"(","comparison":")" +
                         std::string(cmp) + R"(")"),
                std::string::npos)
          << out;
    }
  }
}

TEST(VitalsTriggerRecord, RejectsBrokenRules) {
  // Each pair holds a rule and the full error expected for it. Variant names are case-sensitive,
  // so `hp` and `equal` fail. The second rule lacks both `field` and `actions`, and the error
  // names `field`. An array of 8 elements and one of 10 both miss the required 9, but are reported
  // with different wording.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"id":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee","name":"n","field":"HP","comparison":"Equal",)"
       R"("value":1,"is_percentage":false,"enabled":true,"actions":[]})",
       "missing field `cooldown_secs`"},
      {R"({"id":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee","name":"n","comparison":"Equal",)"
       R"("value":1,"is_percentage":false,"enabled":true,"cooldown_secs":0})",
       "missing field `field`"},
      {R"({"id":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee","name":"n","field":"hp","comparison":"Equal",)"
       R"("value":1,"is_percentage":false,"enabled":true,"actions":[],"cooldown_secs":0})",
       "unknown variant `hp`, expected one of `HP`, `GP`, `XP`, `Burden`"},
      {R"({"id":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee","name":"n","field":"HP","comparison":"equal",)"
       R"("value":1,"is_percentage":false,"enabled":true,"actions":[],"cooldown_secs":0})",
       "unknown variant `equal`, expected one of `GreaterThanOrEqual`, `LessThanOrEqual`, "
       "`GreaterThan`, `LessThan`, `Equal`"},
      {R"({"id":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee","name":"n","field":"HP","comparison":"Equal",)"
       R"("value":"30","is_percentage":false,"enabled":true,"actions":[],"cooldown_secs":0})",
       "invalid type: string \"30\", expected f64"},
      {R"({"id":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee","name":"n","field":"HP","comparison":"Equal",)"
       R"("value":null,"is_percentage":false,"enabled":true,"actions":[],"cooldown_secs":0})",
       "invalid type: null, expected f64"},
      {R"({"id":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee","name":"n","field":"HP","comparison":"Equal",)"
       R"("value":1,"is_percentage":false,"enabled":true,"actions":[],"cooldown_secs":true})",
       "invalid type: boolean `true`, expected f64"},
      {R"({"id":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee","name":"n","field":"HP","field":"GP",)"
       R"("comparison":"Equal","value":1,"is_percentage":false,"enabled":true,"actions":[],"cooldown_secs":0})",
       "duplicate field `field`"},
      {R"({"id":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee","name":"n","field":"HP","comparison":"Equal",)"
       R"("value":1,"is_percentage":false,"enabled":true,"actions":[{"type":"RunScript"}],"cooldown_secs":0})",
       "missing field `function_name`"},
      {R"(["aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee","n","HP","Equal",1,false,true,[]])",
       "invalid length 8, expected struct VitalsTrigger with 9 elements"},
      {R"(["aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee","n","HP","Equal",1,false,true,[],0,0])",
       "invalid length 10, expected fewer elements in array"},
  };
  for (const auto& [text, expected] : cases) {
    auto r = read_vitals_trigger(doc(text));
    // If a broken rule is accepted, "<ok>" takes the place of the error, so the comparison fails
    // with a readable message and r.error() is not called on a success.
    EXPECT_EQ(r.ok() ? "<ok>" : r.error(), expected) << text;
  }
}

}  // namespace
}  // namespace korvath
