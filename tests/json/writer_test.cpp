/*
 * Checks the JSON text produced by the streaming Writer, by the string and double formatters, and
 * by the conversion of a parsed tree into a free-form nlohmann value. One sample call sequence is
 * written both pretty and compact, so the two layouts are compared on the same content. Callers
 * supply keys, values and container ends, and the Writer places commas, line breaks and
 * indentation itself.
 */
#include "json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/reader.h"

namespace korvath::json {
namespace {

// {"name": "a", "list": [1, {}, [], {"x": null}], "empty": {}, "on": true, "n": 14.0}
void write_sample(Writer& w) {
  w.begin_object();
  w.key("name");
  w.string("a");
  w.key("list");
  w.begin_array();
  w.integer(1);
  w.begin_object();
  w.end_object();
  w.begin_array();
  w.end_array();
  w.begin_object();
  w.key("x");
  w.null();
  w.end_object();
  w.end_array();
  w.key("empty");
  w.begin_object();
  w.end_object();
  w.key("on");
  w.boolean(true);
  w.key("n");
  // Passed as a double, so it is written 14.0, where integer(1) gives a bare 1.
  w.number(14);
  w.end_object();
}

TEST(Writer, PrettyLayout) {
  Writer w(true);
  write_sample(w);
  EXPECT_EQ(w.text(),
            "{\n"
            "  \"name\": \"a\",\n"
            "  \"list\": [\n"
            "    1,\n"
            "    {},\n"
            "    [],\n"
            "    {\n"
            "      \"x\": null\n"
            "    }\n"
            "  ],\n"
            "  \"empty\": {},\n"
            "  \"on\": true,\n"
            "  \"n\": 14.0\n"
            "}");
}

TEST(Writer, CompactLayoutAndRawSplice) {
  Writer w(false);
  write_sample(w);
  EXPECT_EQ(w.take(), R"({"name":"a","list":[1,{},[],{"x":null}],"empty":{},"on":true,"n":14.0})");

  Writer r(false);
  r.begin_array();
  // Raw text is copied unchanged but still counts as an element, so the next value gets its comma.
  r.raw(R"({"id":1})");
  r.unsigned_integer(18446744073709551615ULL);
  r.integer(INT64_MIN);
  r.number(std::numeric_limits<double>::quiet_NaN());
  r.end_array();
  EXPECT_EQ(r.text(), R"([{"id":1},18446744073709551615,-9223372036854775808,null])");

  Writer top(true);
  top.begin_array();
  top.end_array();
  EXPECT_EQ(top.text(), "[]");
}

TEST(Writer, StringEscapes) {
  EXPECT_EQ(quote("plain"), "\"plain\"");
  EXPECT_EQ(quote("q\" b\\ /"), R"("q\" b\\ /")");
  EXPECT_EQ(quote("\b\t\n\f\r"), R"("\b\t\n\f\r")");
  // Control characters below 0x20 are escaped, but 0x7f passes through as it is. The explicit
  // length keeps the leading NUL in the string.
  EXPECT_EQ(quote(std::string("\x00\x01\x1f\x7f", 4)), "\"\\u0000\\u0001\\u001f\x7f\"");
  EXPECT_EQ(quote("\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80 \xE2\x80\xA8"),
            "\"\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80 \xE2\x80\xA8\"");
  std::string out = "x";
  append_escaped(out, "\x1b[0m");
  EXPECT_EQ(out, "x\"\\u001b[0m\"");
}

// A byte that needs escaping is found wherever it sits in a longer text, next to
// any other byte: long texts are scanned several bytes at a time.
TEST(Writer, EscapesAtEveryPositionOfALongText) {
  auto escaped_byte = [](unsigned char c) {  // alone, the text is too short to scan in blocks
    const std::string q = quote(std::string(1, static_cast<char>(c)));
    return q.substr(1, q.size() - 2);
  };
  // An int counter, since an unsigned char would wrap after 255 and the loop would not end. The
  // text is 19 bytes long, so at reaches each of them; overwriting half of the two-byte character
  // leaves invalid UTF-8, which quote must pass on byte by byte.
  for (int special = 0; special < 256; ++special) {
    for (size_t at = 0; at < 19; ++at) {
      std::string text = "abcdefgh\xc3\xa9ijklmnopq";
      text[at] = static_cast<char>(special);
      std::string expected = "\"";
      for (char c : text) expected += escaped_byte(static_cast<unsigned char>(c));
      expected += "\"";
      ASSERT_EQ(quote(text), expected) << special << " at " << at;
    }
  }
}

TEST(Writer, DoubleFormats) {
  // The rows bracket the switch between plain and exponent notation: 1e15 and 1e-5 are written
  // out, 1e16 and 1e-6 are not. 9007199254740993 is 2^53 + 1, which a double cannot hold, so the
  // literal itself already rounds to ...992.
  const std::pair<double, const char*> cases[] = {
      {14.0, "14.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {1e16, "1e16"},
      {1e15, "1000000000000000.0"},
      {9007199254740993.0, "9007199254740992.0"},
      {1.5e-7, "1.5e-7"},
      {1e-5, "0.00001"},
      {1.25e-5, "0.0000125"},
      {1e-6, "1e-6"},
      {123456.789, "123456.789"},
      {1.2345e20, "1.2345e20"},
      {0.30000000000000004, "0.30000000000000004"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(format_double(value), text) << text;
}

TEST(Writer, FreeFormSortsKeysKeepsLastDuplicateAndNumberKinds) {
  auto doc = parse(R"({"z": 1, "b": {"y": [3, -4, 1.0, 2e2], "a": 18446744073709551615, "y": 7},
                       "\u00e9": 0, "B": -9223372036854775808, "big": 18446744073709551616, "f": 0.5})");
  ASSERT_TRUE(doc.ok()) << doc.error();
  nlohmann::json v = to_free_form(*doc);
  EXPECT_TRUE(v["z"].is_number_unsigned());
  EXPECT_TRUE(v["B"].is_number_integer());
  EXPECT_TRUE(v["big"].is_number_float());
  EXPECT_TRUE(v["f"].is_number_float());
  // Keys sort by byte value, so B comes before b and the two-byte key comes after z. The second y
  // replaces the array under the first one, and 2^64, too large for an unsigned integer, has
  // become a double.
  EXPECT_EQ(compact(v),
            "{\"B\":-9223372036854775808,\"b\":{\"a\":18446744073709551615,\"y\":7},"
            "\"big\":1.8446744073709552e19,\"f\":0.5,\"z\":1,\"\xC3\xA9\":0}");

  // The spelling decides the number kind: 2e2 has an exponent, so it becomes a double and prints
  // as 200.0, while -1 stays an integer.
  auto arr = parse(R"([1.0, 2e2, -1, {"b": 1, "a": [true, null, "s"]}])");
  ASSERT_TRUE(arr.ok());
  Writer w(true);
  w.free_form(to_free_form(*arr));
  EXPECT_EQ(w.text(),
            "[\n  1.0,\n  200.0,\n  -1,\n  {\n    \"a\": [\n      true,\n      null,\n      \"s\"\n"
            "    ],\n    \"b\": 1\n  }\n]");
}

}  // namespace
}  // namespace korvath::json
