/*
 * Checks the ANSI escape parser at three levels: whole lines turned into styled segments, lists of
 * SGR numbers applied to a style, and 256-colour indexes turned into hex strings. Lines go through
 * parse(), which flattens the segments to strings so that a table row can state its result whole.
 * The TextStyle is both input and output: the tables start afresh for each row, while the
 * carry-over test passes one style through successive lines.
 */
#include "telnet/ansi_parser.h"

#include <gtest/gtest.h>

#include "output_text.h"

namespace korvath::telnet {
namespace {

// A described segment reads text|foreground|background|flags, with - for an unset colour and B, I,
// U for bold, italic and underline.
std::vector<std::string> parse(std::string_view line, TextStyle& style) {
  return test::describe_segments(parse_ansi_line(line, style));
}

TEST(AnsiParserTest, LinesToSegments) {
  struct Case {
    const char* line;
    std::vector<std::string> segments;
  };
  // Codes apply from left to right: 1;36 gives the bright #55ffff because bold is already on,
  // while 36;1 keeps #00aaaa. An empty parameter before another is skipped, not read as 0, so [;1m
  // leaves the red in place, yet a bare [m resets. Colour parts aren't clamped: 300 is 0x12c,
  // hence #12c0000.
  const std::vector<Case> table = {
      {"", {}},
      {"\x1b[1m\x1b[0m", {}},
      {"plain", {"plain|-|-|"}},
      {"ab\x1b[0m" "cd", {"ab|-|-|", "cd|-|-|"}},
      {"\x1b[1;36mx", {"x|#55ffff|-|B"}},
      {"\x1b[36;1mx", {"x|#00aaaa|-|B"}},
      {"\x1b[1mA\x1b[36mB", {"A|-|-|B", "B|#55ffff|-|B"}},
      {"\x1b[44;1mx", {"x|-|#0000aa|B"}},
      {"\x1b[104mx", {"x|-|#5555ff|"}},
      {"\x1b[38;5;196mx", {"x|#ff0000|-|"}},
      {"\x1b[48;5;232mx", {"x|-|#080808|"}},
      {"\x1b[38;5;9mx", {"x|#ff5555|-|"}},
      {"\x1b[38;2;255;128;0mx", {"x|#ff8000|-|"}},
      {"\x1b[38;2;300;0;0mx", {"x|#12c0000|-|"}},
      {"\x1b[31;3;4mA\x1b[mB", {"A|#aa0000|-|IU", "B|-|-|"}},
      {"\x1b[31m\x1b[;1mx", {"x|#aa0000|-|B"}},
      {"a\x1b[2Jb", {"a|-|-|", "b|-|-|"}},
      {"\x1b[?25hx", {"25hx|-|-|"}},
      {"lone \x1b" "esc", {"lone \x1b" "esc|-|-|"}},
      {"cut \x1b[1;3", {"cut |-|-|"}},
      {"<send href=\"x\">&amp;</send>", {"<send href=\"x\">&amp;</send>|-|-|"}},
      {"caf\xe9 \xff", {"caf\xc3\xa9 \xc3\xbf|-|-|"}},
  };
  for (const Case& c : table) {
    TextStyle style;
    EXPECT_EQ(parse(c.line, style), c.segments) << c.line;
  }
}

TEST(AnsiParserTest, SgrCodes) {
  struct Case {
    std::vector<uint16_t> params;
    TextStyle expected;
  };
  // Both colours and all three flags are set, so a code that wrongly clears something shows up as
  // well as one that does nothing.
  const TextStyle start{"#aa0000", "#00aa00", true, true, true};
  const std::vector<Case> table = {
      {{0}, TextStyle{}},
      {{22, 23, 24}, {"#aa0000", "#00aa00", false, false, false}},
      {{39, 49}, {std::nullopt, std::nullopt, true, true, true}},
      {{32}, {"#55ff55", "#00aa00", true, true, true}},  // bold brightens 30-37
      {{22, 32}, {"#00aa00", "#00aa00", false, true, true}},
      {{32, 22}, {"#55ff55", "#00aa00", false, true, true}},  // later bold-off does not re-colour
      {{47}, {"#aa0000", "#aaaaaa", true, true, true}},        // bold never brightens a background
      {{90}, {"#555555", "#00aa00", true, true, true}},
      {{107}, {"#aa0000", "#ffffff", true, true, true}},
      {{2, 5, 7, 8, 9, 21, 25, 27, 28, 29, 65535}, start},
      {{38}, start},                                           // nothing follows
      {{38, 1}, start},                                        // only 38 consumed, then bold on
      {{38, 5}, start},                                        // the 5 is then ignored
      {{38, 2, 255, 0}, TextStyle{}},                          // 2 and 255 ignored, then reset
      {{48, 5, 21, 3}, {"#aa0000", "#0000ff", true, true, true}},
      {{38, 2, 1, 2, 3, 4}, {"#010203", "#00aa00", true, true, true}},  // then 4: underline (already on)
  };
  for (const Case& c : table) {
    TextStyle style = start;
    apply_sgr(style, c.params);
    EXPECT_EQ(style, c.expected) << testing::PrintToString(c.params);
  }
}

TEST(AnsiParserTest, Ansi256Colours) {
  // From 16 to 231 the index is a 6x6x6 cube in steps of 51: 100 - 16 = 84 = 2*36 + 2*6 + 0,
  // giving 66, 66, 00. From 232 on it is grey, 8 + 10 * (index - 232), with no stop at 255: 300
  // gives 688 = 0x2b0, and 65535 gives 0x9f6ee, of which the low 16 bits remain.
  const std::vector<std::pair<uint16_t, std::string>> table = {
      {0, "#000000"},   {3, "#aa5500"},   {8, "#555555"},   {15, "#ffffff"},       {16, "#000000"},
      {100, "#666600"}, {196, "#ff0000"}, {231, "#ffffff"}, {232, "#080808"},      {244, "#808080"},
      {255, "#eeeeee"}, {256, "#f8f8f8"}, {300, "#2b02b02b0"}, {65535, "#f6eef6eef6ee"},
  };
  for (const auto& [index, hex] : table) EXPECT_EQ(ansi256_to_hex(index), hex) << index;
}

TEST(AnsiParserTest, StyleCarriesToTheNextLine) {
  TextStyle style;
  EXPECT_EQ(parse("\x1b[1;31mred", style), (std::vector<std::string>{"red|#ff5555|-|B"}));
  EXPECT_EQ(parse("still red", style), (std::vector<std::string>{"still red|#ff5555|-|B"}));
  EXPECT_EQ(parse("\x1b[0mplain", style), (std::vector<std::string>{"plain|-|-|"}));
}

TEST(AnsiParserTest, SequencesWithManyParameters) {
  std::string params;
  for (int i = 0; i < 100; ++i) params += "1;";
  // 99999 doesn't fit the uint16_t parameters and must change nothing, while the 4 after it, the
  // 102nd parameter, must still switch underline on.
  params += "99999;4";
  TextStyle style;
  EXPECT_EQ(parse("\x1b[" + params + "mx", style), (std::vector<std::string>{"x|-|-|BU"}));
}

}  // namespace
}  // namespace korvath::telnet
