#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace korvath {
namespace {

TEST(Utf8Decoder, TakesWellFormedSequencesAndTheLongestBrokenPrefix) {
  struct Case {
    std::string text;
    char32_t code_point;
    size_t length;
    bool valid;
  };
  const Case cases[] = {
      {"A", U'A', 1, true},
      {"\xc3\xa9x", U'\u00e9', 2, true},
      {"\xe2\x82\xac", U'\u20ac', 3, true},
      {"\xf0\x9f\x98\x80", U'\U0001F600', 4, true},
      {"\xf4\x8f\xbf\xbf", U'\U0010FFFF', 4, true},
      {"\xc0\xa0", 0xFFFD, 1, false},      // overlong space
      {"\xe0\x9f\xbf", 0xFFFD, 1, false},  // overlong, three bytes
      {"\xed\xa0\x80", 0xFFFD, 1, false},  // surrogate
      {"\xf4\x90\x80\x80", 0xFFFD, 1, false},  // above U+10FFFF
      {"\xe2\x82" "A", 0xFFFD, 2, false},  // cut short inside the text
      {"\xf0\x9f\x98", 0xFFFD, 3, false},  // cut short at the end
      {"\x80", 0xFFFD, 1, false},          // stray continuation byte
  };
  for (const Case& c : cases) {
    const Utf8Char got = decode_utf8_at(c.text, 0);
    EXPECT_EQ(got.code_point, c.code_point) << c.text;
    EXPECT_EQ(got.length, c.length) << c.text;
    EXPECT_EQ(got.valid, c.valid) << c.text;
  }
}

TEST(Utf8Decoder, LossyDecodingReplacesEachInvalidSequence) {
  const std::string r = "\xef\xbf\xbd";
  const std::vector<std::pair<std::string, std::string>> table = {
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"a\xff" "b", "a" + r + "b"},
      {"\xc0\x80", r + r},                  // overlong
      {"\xe0\x80\x80", r + r + r},          // overlong, three bytes
      {"\xed\xa0\x80", r + r + r},          // surrogate
      {"\xe2\x82" "A", r + "A"},            // truncated, one replacement
      {"\xe2\x82", r},                      // truncated at the end
      {"\xf4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\x80\x80", r + r},                  // stray continuation bytes
  };
  for (const auto& [in, expected] : table) EXPECT_EQ(decode_utf8_lossy(in), expected) << in;
}

}  // namespace
}  // namespace korvath
