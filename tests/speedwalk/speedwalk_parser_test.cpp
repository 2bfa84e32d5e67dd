/*
 * Checks how a compact path of counts and directions is expanded into single steps, and which
 * error text a faulty path gives. The path is trimmed and lowercased, then read from left to
 * right, with a limit on the total number of steps.
 */
#include "speedwalk/speedwalk_parser.h"

#include <gtest/gtest.h>

namespace korvath {
namespace {

using Steps = std::vector<std::string>;

TEST(SpeedwalkParser, PathsGiveSteps) {
  // Two-letter directions win over single letters: nsew reads as n, se, w, and in 2ne the count
  // repeats ne. A count of zero gives no steps but isn't an error while others follow. The last
  // case trims a non-breaking space.
  const std::pair<std::string, Steps> cases[] = {
      {"3N2e", {"n", "n", "n", "e", "e"}},
      {"nne", {"n", "ne"}},
      {"nsew", {"n", "se", "w"}},
      {"2ne", {"ne", "ne"}},
      {"03s", {"s", "s", "s"}},
      {"0n2e", {"e", "e"}},
      {"udUDNwSw", {"u", "d", "u", "d", "nw", "sw"}},
      {"  2n \xc2\xa0", {"n", "n"}},
  };
  for (const auto& [path, steps] : cases) {
    Result<Steps> r = parse_speedwalk(path);
    ASSERT_TRUE(r.ok()) << path << ": " << r.error();
    EXPECT_EQ(*r, steps) << path;
  }
}

TEST(SpeedwalkParser, ErrorTexts) {
  // Positions count from zero after trimming, so the comma in the padded n,e is at 1, and letters
  // are shown in lower case. The first huge count is 2 to the power of 64 and doesn't fit 64 bits;
  // one less is a valid count but over the step limit. Two such counts in a row must not wrap
  // around to a small total.
  const std::pair<std::string, std::string> cases[] = {
      {"", "Empty speedwalk path"},
      {"  \t ", "Empty speedwalk path"},
      {"0n", "No directions parsed from speedwalk"},
      {"0n00s", "No directions parsed from speedwalk"},
      {"5", "Speedwalk ends with a number but no direction"},
      {"e5", "Speedwalk ends with a number but no direction"},
      {"18446744073709551616n", "Invalid count in speedwalk"},
      {"3n 2e", "Unknown direction at position 2: ' '"},
      {"3X", "Unknown direction at position 1: 'x'"},
      {"up", "Unknown direction at position 1: 'p'"},
      {"  n,e", "Unknown direction at position 1: ','"},
      {"n;e", "Unknown direction at position 1: ';'"},
      {"2n\xc3\x84", "Unknown direction at position 2: '\xc3\xa4'"},
      {"\xc4\xb0", "Unknown direction at position 0: 'i'"},
      // The first fault in the path decides, whatever follows it.
      {"2nx99999999999999999999999n", "Unknown direction at position 2: 'x'"},
      {"99999999999n", "Speedwalk too long: more than 10000 steps"},
      {"18446744073709551615n", "Speedwalk too long: more than 10000 steps"},
      {"18446744073709551615n18446744073709551615s", "Speedwalk too long: more than 10000 steps"},
      {"5000n5001s", "Speedwalk too long: more than 10000 steps"},
  };
  for (const auto& [path, error] : cases) {
    Result<Steps> r = parse_speedwalk(path);
    ASSERT_FALSE(r.ok()) << path;
    EXPECT_EQ(r.error(), error) << path;
  }
}

TEST(SpeedwalkParser, StepLimitIsInclusive) {
  // 5000 and 5000 make exactly 10000 steps, which is allowed; the table above refuses one more.
  Result<Steps> r = parse_speedwalk("5000n5000s");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->size(), kMaxSpeedwalkSteps);
  EXPECT_EQ(r->front(), "n");
  EXPECT_EQ(r->back(), "s");
}

}  // namespace
}  // namespace korvath
