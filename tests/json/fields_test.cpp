/*
 * Checks the JSON field readers and the record codec built on them. Text is parsed to a Node,
 * value readers turn a Node into a typed value or an error, and a RecordCodec uses a member table
 * to read and write a whole struct. The tests fix the exact wording of errors, the rules for
 * missing, null, repeated and unknown keys, and the two forms a record can take, object and array.
 * Most record tests share the Sample struct and its one table, so a change to either shifts many
 * expectations.
 */
#include "json/fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/reader.h"
#include "json/writer.h"

namespace korvath::json {
namespace {

// Bad text is reported as a test failure and gives an empty Node, so the caller can go on without
// dereferencing a failed result.
Node doc(std::string_view text) {
  auto r = parse_any(text);
  EXPECT_TRUE(r.ok()) << text << ": " << r.error();
  return r.ok() ? *r : Node{};
}

// Being a template, it brings results of different value types into one table of strings. An
// unexpected success shows up as "<ok>" in the mismatch.
template <class R>
std::string error_of(const R& r) {
  return r.ok() ? "<ok>" : r.error();
}

// A record with one member of each presence kind, read and written with a
// member table the way record codecs do.
struct Sample {
  std::string name;
  uint16_t port = 0;
  // The initial values of this and the next two members differ from what an absent key gives: no
  // note, enabled true and an empty list. A read that left a member untouched would therefore be
  // noticed.
  std::optional<std::string> note = "unset";
  bool enabled = false;
  std::vector<int32_t> values{99};
};

const RecordCodec<Sample>& sample_table() {
  // The order of the members is the order of elements in the array form and of keys when writing.
  // An optional member marked in_array(true) must have an element in the array form, though its
  // key may be missing from an object.
  static const RecordCodec<Sample> table("Sample", {
      member("name", &Sample::name),
      member("port", &Sample::port),
      optional_member("note", &Sample::note).in_array(true),
      defaulted_member("enabled", &Sample::enabled, true),
      defaulted_member("values", &Sample::values, {}),
  });
  return table;
}

Result<Sample> read_sample(const Node& n) { return sample_table().read(n); }

Result<Sample> read_sample(std::string_view text) { return read_sample(doc(text)); }

TEST(Fields, ValueReadersRejectWrongTypesAndRanges) {
  // A value of the wrong kind is an "invalid type"; an integer that does not fit is an "invalid
  // value". 1e2 counts as floating point although it equals 100. 9223372036854775808 is one above
  // the i64 maximum but still an integer, while 18446744073709551616, one above the u64 maximum,
  // has become a floating point number.
  const std::pair<std::string, const char*> cases[] = {
      {error_of(read_string(doc("5"))), "invalid type: integer `5`, expected a string"},
      {error_of(read_string(doc("null"))), "invalid type: null, expected a string"},
      {error_of(read_string(doc("[1]"))), "invalid type: sequence, expected a string"},
      {error_of(read_string(doc("{}"))), "invalid type: map, expected a string"},
      {error_of(read_bool(doc("\"true\""))), "invalid type: string \"true\", expected a boolean"},
      {error_of(read_bool(doc("\"a\\\"b\\n\\u0001\""))),
       "invalid type: string \"a\\\"b\\n\\u{1}\", expected a boolean"},
      {error_of(read_u16(doc("1.5"))), "invalid type: floating point `1.5`, expected u16"},
      {error_of(read_u16(doc("1e2"))), "invalid type: floating point `100.0`, expected u16"},
      {error_of(read_u16(doc("70000"))), "invalid value: integer `70000`, expected u16"},
      {error_of(read_u16(doc("-1"))), "invalid value: integer `-1`, expected u16"},
      {error_of(read_i32(doc("2147483648"))), "invalid value: integer `2147483648`, expected i32"},
      {error_of(read_i32(doc("-2147483649"))), "invalid value: integer `-2147483649`, expected i32"},
      {error_of(read_u32(doc("true"))), "invalid type: boolean `true`, expected u32"},
      {error_of(read_u32(doc("-1"))), "invalid value: integer `-1`, expected u32"},
      {error_of(read_i64(doc("9223372036854775808"))),
       "invalid value: integer `9223372036854775808`, expected i64"},
      {error_of(read_u64(doc("-5"))), "invalid value: integer `-5`, expected u64"},
      {error_of(read_u64(doc("18446744073709551616"))),
       "invalid type: floating point `1.8446744073709552e19`, expected u64"},
      {error_of(read_f64(doc("\"1\""))), "invalid type: string \"1\", expected f64"},
      {error_of(read_uuid(doc("7"))), "invalid type: integer `7`, expected a formatted UUID string"},
      {error_of(read_uuid(doc("\"abc\""))),
       "UUID parsing failed: invalid length: expected length 32 for simple format, found 3"},
      {error_of(read_list<std::string>(doc("{}"), read_string)), "invalid type: map, expected a sequence"},
      {error_of(read_list<std::string>(doc("[\"a\", 2]"), read_string)),
       "invalid type: integer `2`, expected a string"},
      {error_of(read_map<std::string>(doc("[]"), read_string)), "invalid type: sequence, expected a map"},
  };
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

TEST(Fields, ValueReadersAcceptBoundaries) {
  // These are the last values that fit; the table above holds several that are one step beyond,
  // such as 2147483648 for i32.
  EXPECT_EQ(*read_u16(doc("65535")), 65535);
  EXPECT_EQ(*read_u16(doc("0")), 0);
  EXPECT_EQ(*read_i32(doc("-2147483648")), INT32_MIN);
  EXPECT_EQ(*read_u32(doc("4294967295")), UINT32_MAX);
  EXPECT_EQ(*read_u64(doc("18446744073709551615")), UINT64_MAX);
  EXPECT_EQ(*read_i64(doc("-9223372036854775808")), INT64_MIN);
  EXPECT_DOUBLE_EQ(*read_f64(doc("7")), 7.0);
  EXPECT_DOUBLE_EQ(*read_f64(doc("-2.5e-3")), -0.0025);
  // Braces and capitals are accepted on reading, but the text form is lower case without braces.
  EXPECT_EQ(read_uuid(doc("\"{67E55044-10B1-426F-9247-BB680E5FE0C8}\""))->to_string(),
            "67e55044-10b1-426f-9247-bb680e5fe0c8");
  auto opt = read_optional<std::string>(doc("null"), read_string);
  ASSERT_TRUE(opt.ok());
  EXPECT_FALSE(opt->has_value());
  // The first dereference opens the result, the second the optional inside it.
  EXPECT_EQ(**read_optional<std::string>(doc("\"x\""), read_string), "x");
  // In a map a repeated key is no error and the last value wins, so b is "3". A record refuses a
  // repeated field instead.
  auto map = read_map<std::string>(doc(R"({"b":"1","a":"2","b":"3"})"), read_string);
  ASSERT_TRUE(map.ok());
  EXPECT_EQ(*map, (std::map<std::string, std::string>{{"a", "2"}, {"b", "3"}}));
  auto free = read_free_form(doc(R"({"k":[1,"x"]})"));
  ASSERT_TRUE(free.ok());
  EXPECT_EQ((*free)["k"][1], "x");
}

TEST(Fields, UnknownVariantWording) {
  const std::string_view none[] = {"x"};
  const std::string_view two[] = {"a", "b"};
  const std::string_view three[] = {"a", "b", "c"};
  // C++ has no arrays of length zero, so the empty list is a span of length 0 over a one-element
  // array.
  EXPECT_EQ(unknown_variant("z", std::span(none, 0)).text, "unknown variant `z`, there are no variants");
  EXPECT_EQ(unknown_variant("z", std::span(none, 1)).text, "unknown variant `z`, expected `x`");
  EXPECT_EQ(unknown_variant("z", two).text, "unknown variant `z`, expected `a` or `b`");
  EXPECT_EQ(unknown_variant("z", three).text, "unknown variant `z`, expected one of `a`, `b`, `c`");
}

TEST(Fields, RecordObjectFormAppliesPresenceRules) {
  // The keys stand in another order than in the table, which does not matter in the object form.
  auto full = read_sample(R"({"values":[1,-2],"port":23,"note":"n","name":"mud","enabled":false})");
  ASSERT_TRUE(full.ok()) << full.error();
  EXPECT_EQ(full->name, "mud");
  EXPECT_EQ(full->port, 23);
  EXPECT_EQ(full->note, "n");
  EXPECT_FALSE(full->enabled);
  EXPECT_EQ(full->values, (std::vector<int32_t>{1, -2}));

  // Optional: null and missing are both absent. Defaulted: missing takes the default.
  auto sparse = read_sample(R"({"name":"a","port":1,"note":null})");
  ASSERT_TRUE(sparse.ok()) << sparse.error();
  EXPECT_FALSE(sparse->note.has_value());
  EXPECT_TRUE(sparse->enabled);
  EXPECT_TRUE(sparse->values.empty());
  auto no_note = read_sample(R"({"name":"a","port":1})");
  ASSERT_TRUE(no_note.ok());
  EXPECT_FALSE(no_note->note.has_value());
}

TEST(Fields, RecordIgnoresUnknownKeysWhateverTheirValue) {
  // 1 (record) + 2 * 63 = 127 levels, the deepest a document may nest.
  std::string deep;
  // Each pass opens an object and an array, hence two levels, and the second loop closes them in
  // reverse.
  for (int i = 0; i < 63; ++i) deep += "{\"k\":[";
  deep += "1";
  for (int i = 0; i < 63; ++i) deep += "]}";
  // "Name" with a capital is an unknown key: its number is ignored and does not clash with the
  // string under "name".
  auto r = read_sample(R"({"Name":5,"extra":)" + deep + R"(,"name":"a","port":1,"x":[null,{}]})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->name, "a");
}

// Kept by the reader only in Overflow::Keep mode, which records use.
TEST(Fields, NumbersBeyondADoubleFailOnlyWhereAKnownKeyHoldsThem) {
  // 5000 nines are far above the largest double, about 1.8e308, without using an exponent.
  const std::string digits(5000, '9');
  auto kept = [](const std::string& text) {
    auto r = parse_any(text, kMaxDepth, Overflow::Keep);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? *r : Node{};
  };
  // The oversized numbers stand under unknown keys, directly and nested, and are skipped without
  // being converted.
  auto skipped = read_sample(kept(R"({"x":1e400,"y":[-1E+999,{"z":)" + digits + R"(}],"name":"a","port":1})"));
  ASSERT_TRUE(skipped.ok()) << skipped.error();
  EXPECT_EQ(skipped->name, "a");

  // The same numbers now stand under known keys. Under "name", where a string is expected, the
  // range error is reported and not a wrong type.
  for (const std::string& text : std::vector<std::string>{R"({"name":"a","port":1e400})", R"({"name":"a","port":)" + digits + "}",
                                  R"({"name":1e400,"port":1})", R"({"name":"a","port":1,"values":[1,-1e999]})"}) {
    // The trace is cut to 40 characters because one of the texts holds all 5000 digits.
    EXPECT_EQ(error_of(read_sample(kept(text))), "number out of range") << text.substr(0, 40);
  }
  EXPECT_EQ(error_of(read_f64(kept("1e400"))), "number out of range");
  // Free-form values have no unknown keys to skip, so an oversized number at any depth fails the
  // whole read.
  EXPECT_EQ(error_of(read_free_form(kept(R"({"a":[1,{"b":1e400}]})"))), "number out of range");
  // Small magnitudes are no fault: they read as zero.
  EXPECT_EQ(*read_f64(kept("1e-400")), 0.0);
}

TEST(Fields, RecordErrors) {
  // A field counts as repeated even if its first value was null, as the note row shows. In the
  // array form three to five elements are accepted: two leave out the note, which must have an
  // element, and six are more than the table has members.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"name":"a","port":1,"name":"b"})", "duplicate field `name`"},
      {R"({"note":null,"name":"a","port":1,"note":"x"})", "duplicate field `note`"},
      // Values are decoded in document order: the first fault met wins.
      {R"({"name":"a","name":"b","port":"bad"})", "duplicate field `name`"},
      {R"({"port":"bad","name":"a","name":"b"})", "invalid type: string \"bad\", expected u16"},
      {R"({"note":"x"})", "missing field `name`"},
      {R"({"name":"a"})", "missing field `port`"},
      {R"({"name":"a","port":70000})", "invalid value: integer `70000`, expected u16"},
      {R"({"name":"a","port":1.0})", "invalid type: floating point `1.0`, expected u16"},
      {R"({"name":null,"port":1})", "invalid type: null, expected a string"},
      {R"({"name":"a","port":1,"enabled":null})", "invalid type: null, expected a boolean"},
      {R"({"name":"a","port":1,"values":[1,"2"]})", "invalid type: string \"2\", expected i32"},
      {R"({"name":"a","port":1,"note":3})", "invalid type: integer `3`, expected a string"},
      {R"("x")", "invalid type: string \"x\", expected struct Sample"},
      {"null", "invalid type: null, expected struct Sample"},
      {"2.5", "invalid type: floating point `2.5`, expected struct Sample"},
      {R"(["a",1])", "invalid length 2, expected struct Sample with 5 elements"},
      {"[]", "invalid length 0, expected struct Sample with 5 elements"},
      {R"(["a",1,null,true,[],"extra"])", "invalid length 6, expected fewer elements in array"},
      {R"(["a",-1,null])", "invalid value: integer `-1`, expected u16"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(error_of(read_sample(text)), expected) << text;
}

TEST(Fields, RecordArrayFormDefaultsTrailingOptionalFields) {
  // The third element is the null note, the last one required. The missing fourth and fifth take
  // their defaults, true and an empty list.
  auto three = read_sample(R"(["a",1,null])");
  ASSERT_TRUE(three.ok()) << three.error();
  EXPECT_EQ(three->name, "a");
  EXPECT_FALSE(three->note.has_value());
  EXPECT_TRUE(three->enabled);
  EXPECT_TRUE(three->values.empty());

  auto five = read_sample(R"(["b",2,"n",false,[3]])");
  ASSERT_TRUE(five.ok()) << five.error();
  EXPECT_EQ(five->note, "n");
  EXPECT_FALSE(five->enabled);
  EXPECT_EQ(five->values, std::vector<int32_t>{3});
}

TEST(Fields, RecordWritesEveryKeyInTableOrderInBothForms) {
  // The values are given by position, so they follow the order of the struct's members. The quotes
  // in the name test escaping, and the absent note must be written as null and not left out.
  Sample s{"mud \"x\"", 4000, std::nullopt, true, {1, -2}};
  Writer compact(false);
  sample_table().write(compact, s);
  EXPECT_EQ(compact.text(), R"({"name":"mud \"x\"","port":4000,"note":null,"enabled":true,"values":[1,-2]})");

  // The record is changed so that the second pass covers what the first did not: a note that is
  // present and an empty list, which stays on one line even in the pretty form.
  s.note = "n";
  s.values.clear();
  Writer pretty(true);
  sample_table().write(pretty, s);
  EXPECT_EQ(pretty.text(),
            "{\n  \"name\": \"mud \\\"x\\\"\",\n  \"port\": 4000,\n  \"note\": \"n\",\n  \"enabled\": true,\n"
            "  \"values\": []\n}");

  // What is written reads back as the same record.
  auto again = read_sample(pretty.text());
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->name, s.name);
  EXPECT_EQ(again->note, "n");
  EXPECT_TRUE(again->values.empty());
}

TEST(Fields, ObjectOnlyRecordRefusesTheArrayForm) {
  // The array would fit this one-member table, so the refusal comes from ObjectOnly alone. The
  // error is the one for a wrong type, not for a wrong length.
  static const RecordCodec<Sample> table("Sample", {member("name", &Sample::name)}, RecordForm::ObjectOnly);
  EXPECT_EQ(error_of(table.read(doc(R"(["a"])"))), "invalid type: sequence, expected struct Sample");
  EXPECT_EQ(table.read(doc(R"({"name":"a"})"))->name, "a");
}

}  // namespace
}  // namespace korvath::json
