/*
 * Checks what the JSON reader accepts, what it keeps and how it words a refusal. Literal texts go
 * through parse, which wants an object or array at the top, or parse_any, which also takes a
 * scalar. The outcome is either a Node tree to inspect or an error whose text and position are
 * compared in full. Numbers keep their source spelling in the tree, so numeric checks go through
 * conversions such as as_u64 and as_double.
 */
#include "json/reader.h"

#include <gtest/gtest.h>

#include <string>

namespace korvath::json {
namespace {

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

struct RejectCase {
  std::string text;
  std::string error;
};

TEST(Reader, RejectsNonStrictInputWithPositionedErrors) {
  const RejectCase cases[] = {
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{} // note", "trailing characters at line 1 column 4"},
      {"{/* c */}", "key must be a string at line 1 column 2"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{'a':1}", "key must be a string at line 1 column 2"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"[\"\\x\"]", "invalid escape at line 1 column 4"},
      {"[\"\\u12G4\"]", "invalid escape at line 1 column 7"},
      {"[\"\\uD800\"]", "lone leading surrogate in hex escape at line 1 column 9"},
      {"[\"\\uD800\\u0041\"]", "invalid unicode code point at line 1 column 14"},
      {"[\"\\uDC00\"]", "invalid unicode code point at line 1 column 8"},
      {"[\"\xC3\x28\"]", "invalid unicode code point at line 1 column 3"},
      {"[\"\xED\xA0\x80\"]", "invalid unicode code point at line 1 column 3"},
      {"[\"\xC0\xAF\"]", "invalid unicode code point at line 1 column 3"},
      {"[\"a\tb\"]", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
      {"[01]", "invalid number at line 1 column 3"},
      {"[1.]", "invalid number at line 1 column 4"},
      {"[-]", "invalid number at line 1 column 3"},
      {"[+1]", "expected value at line 1 column 2"},
      {"[1e400]", "number out of range at line 1 column 6"},
      {"[tru]", "expected ident at line 1 column 5"},
      {"[NaN]", "expected value at line 1 column 2"},
      {"{}\n{}", "trailing characters at line 2 column 1"},
      {"[1,\n  2", "EOF while parsing a list at line 2 column 3"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"[\"abc", "EOF while parsing a string at line 1 column 5"},
      {"\"text\"", "invalid type: string \"text\", expected an object or an array at line 1 column 6"},
      {"5", "invalid type: integer `5`, expected an object or an array at line 1 column 1"},
  };
  for (const auto& c : cases) {
    auto r = parse(c.text);
    // Ends the test at the first text that parses, since there is no error to compare then; a
    // wrong message fails just its own row.
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

TEST(Reader, ParsesValuesKeepingOrderDuplicatesAndLiterals) {
  auto r = parse(" \r\n\t{\"b\": [true, false, null], \"a\": -12.50e+1, \"b\": \"x\\u00e9\\uD83D\\uDE00\\/\\n\", \"\": {}}  \n");
  ASSERT_TRUE(r.ok()) << r.error();
  const Node& n = *r;
  ASSERT_TRUE(n.is_object());
  ASSERT_EQ(n.members.size(), 4u);
  EXPECT_EQ(n.members[0].first, "b");
  ASSERT_TRUE(n.members[0].second.is_array());
  ASSERT_EQ(n.members[0].second.items.size(), 3u);
  EXPECT_TRUE(n.members[0].second.items[0].boolean);
  EXPECT_TRUE(n.members[0].second.items[1].is_bool());
  EXPECT_FALSE(n.members[0].second.items[1].boolean);
  EXPECT_TRUE(n.members[0].second.items[2].is_null());
  EXPECT_EQ(n.members[1].second.text, "-12.50e+1");
  EXPECT_DOUBLE_EQ(n.members[1].second.as_double(), -125.0);
  EXPECT_FALSE(n.members[1].second.is_integer_literal());
  // find returns the last duplicate: members[0] holds the array, yet b gives the string. D83D and
  // DE00 join into one code point, 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, stored as four UTF-8
  // bytes.
  EXPECT_EQ(n.find("b")->text, "x\xC3\xA9\xF0\x9F\x98\x80/\n");
  EXPECT_TRUE(n.find("")->is_object());
  EXPECT_EQ(n.find("c"), nullptr);
}

TEST(Reader, RawUtf8AndNulEscapeAreKept) {
  auto r = parse("[\"\xE2\x80\x94\xF0\x9F\x98\x80\", \"a\\u0000b\"]");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->items[0].text, "\xE2\x80\x94\xF0\x9F\x98\x80");
  // The length is explicit because a plain C string would end at the NUL.
  EXPECT_EQ(r->items[1].text, std::string("a\0b", 3));
}

TEST(Reader, IntegerLiteralsAndRanges) {
  // 2^64 - 1 fits as_u64, while 2^64 fits neither integer type but still converts to double.
  // Underflow is tolerated, 1e-400 reading as 0.0, whereas overflow such as 1e400 is a parse
  // error.
  auto r = parse("[18446744073709551615, 18446744073709551616, -9223372036854775808, -0, 1e-400]");
  ASSERT_TRUE(r.ok()) << r.error();
  const auto& items = r->items;
  EXPECT_EQ(items[0].as_u64(), 18446744073709551615ULL);
  EXPECT_FALSE(items[1].as_u64().has_value());
  EXPECT_FALSE(items[1].as_i64().has_value());
  EXPECT_DOUBLE_EQ(items[1].as_double(), 18446744073709551616.0);
  EXPECT_EQ(items[2].as_i64(), INT64_MIN);
  EXPECT_FALSE(items[2].as_u64().has_value());
  EXPECT_EQ(items[3].as_i64(), 0);
  EXPECT_EQ(items[4].as_double(), 0.0);
}

TEST(Reader, DepthLimitCountsTopContainerAsOne) {
  EXPECT_TRUE(parse(nested(127)).ok());
  auto deep = parse(nested(128));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error(), "recursion limit exceeded at line 1 column 128");
  std::string objects;
  // 127 objects around a scalar fit the default limit; the [] put in its place is container 128
  // and fails, so objects and arrays share one count.
  for (int i = 0; i < 127; ++i) objects += "{\"k\":";
  EXPECT_TRUE(parse(objects + "1" + std::string(127, '}')).ok());
  EXPECT_FALSE(parse(objects + "[]" + std::string(127, '}')).ok());
  EXPECT_FALSE(parse("[[[]]]", 2).ok());
  EXPECT_TRUE(parse("[[]]", 2).ok());
}

TEST(Reader, ParseAnyAcceptsScalarTopValues) {
  auto s = parse_any(" \"hi\" ");
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(s->text, "hi");
  auto n = parse_any("-3");
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(n->as_i64(), -3);
  EXPECT_TRUE(parse_any("null").ok());
  EXPECT_FALSE(parse_any("1 2").ok());
}

}  // namespace
}  // namespace korvath::json
