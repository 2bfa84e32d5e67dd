/*
 * Checks that PatternPrefilter narrows a list of regex patterns for a line without losing one that
 * matches. The filter hands out literal strings; a LiteralMatcher built from them scans the folded
 * line and reports which strings occur, and the filter turns these reports into a sorted list of
 * pattern indexes. A candidate is only a possible match, so the large test runs each real regex on
 * each line and requires that every match was among the candidates.
 */
#include "trigger/pattern_prefilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "regex/literal_facts.h"
#include "regex/regex.h"
#include "trigger/literal_matcher.h"

namespace korvath {
namespace {

// The patterns differ in how they yield literals: look-around, alternation, character classes,
// case folding, quoted text, a back-reference and, with the empty pattern, no literal at all.
const std::vector<std::string> kPatterns = {
    "^You are hungry\\.$",
    "^(\\w+) tells you '(.*)'$",
    "(\\d+)/(\\d+) hp",
    "(?i)^\\s*HP:\\s*(\\d+)",
    "(?i)\\b(orc|goblin|troll)s?\\b",
    "^(?=.*\\bsword\\b)(?=.*\\bshield\\b)",
    "^(?!.*\\bfriend\\b).*\\battacks you\\b",
    "You receive (\\d+) gold coins?\\.",
    "^\\[(\\w+)\\] (.+)$",
    "(?<who>[A-Z][a-z]+) arrives from the (north|south|east|west)\\.",
    "(?i)dar[ks] (s|k)ky",
    "(?i)\\bsKy\\b",
    "(?<=Kelvin )\\w+",
    "[Ss]word|[Ss]pear",
    "caf\\x{e9} (au|du) lait",
    "(?i)CAF\\x{c9}",
    "\\Qa.b\\E (?:c|d)+",
    "(a)\\1 abc",
    "\\hnorth",
    "x{,3}",
    "(?x) a b c",
    "",
};

// The candidates for a text whose folded form is scanned for the filter's strings.
std::vector<size_t> candidates_of(const PatternPrefilter& filter, std::string_view text) {
  // The scanner must be built from strings() in the order given, because the index it reports is
  // passed straight to found.
  const LiteralMatcher scanner(filter.strings());
  std::string folded;
  fold_for_literals(text, folded);
  std::vector<size_t> out{99};  // emptied first
  // The filter gets the line as it is and the scanner gets the folded copy. Only the string's
  // index is passed on; where it ended does not matter.
  filter.matching(text, [&](auto found) {
    scanner.for_each_occurrence(folded, [&](size_t string, size_t) { found(string); });
  }, out);
  return out;
}

std::vector<std::string> sample_lines() {
  const std::vector<std::string> pieces = {
      "You are hungry.", "Bob", " tells you '", "hi", "'", "25/100 hp", "  hp: 42", "HP:", "orc",
      "Goblins", "TROLL", "sword", "shield", "friend", " attacks you", "You receive ",
      "1 gold coin.", "[gossip] ", "Alice", " arrives from the ", "north.", "dark ", "DARS ",
      "sky", "SKY", "s", "k", "\xe2\x84\xaa", "\xc5\xbf", "Kelvin ", "Sword", "pear", "caf\xc3\xa9",
      " au lait", "CAF\xc3\x89", "a.b", " c", "d", "aa abc", "\xc2\xa0north", "\tnorth", "x{,3}",
      "abc", " ", " ", "\xff", "e", "dar", "ky", "y"};
  std::vector<std::string> lines;
  std::mt19937 rng(20240605);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  for (int i = 0; i < 20000; ++i) {
    std::string line;
    // n runs from its start value down to 0, so a line has one to six pieces. Joining them at
    // random puts words side by side without a space, which tests word boundaries.
    for (int n = static_cast<int>(rng() % 6); n >= 0; --n) line += pieces[pick(rng)];
    lines.push_back(line);
  }
  return lines;
}

TEST(PatternPrefilter, CandidatesIncludeEveryPatternThatMatches) {
  const PatternPrefilter filter(kPatterns);
  ASSERT_EQ(filter.size(), kPatterns.size());
  std::vector<std::optional<Regex>> regexes;
  // A pattern that does not compile keeps its empty place, so that index i means the same pattern
  // here and in the filter.
  for (const std::string& p : kPatterns) regexes.push_back(Regex::compile(p));

  int confirmed = 0;
  size_t offered = 0;
  const std::vector<std::string> lines = sample_lines();
  for (const std::string& line : lines) {
    const std::vector<size_t> candidates = candidates_of(filter, line);
    // The binary search below needs this order.
    ASSERT_TRUE(std::is_sorted(candidates.begin(), candidates.end()));
    offered += candidates.size();
    for (size_t i = 0; i < kPatterns.size(); ++i) {
      if (!regexes[i] || !regexes[i]->search(line)) continue;
      ++confirmed;
      EXPECT_TRUE(std::binary_search(candidates.begin(), candidates.end(), i))
          << "pattern " << kPatterns[i] << " matches \"" << line << "\" but is no candidate";
    }
  }
  // The empty pattern matches each of the 20000 lines by itself, so a higher count shows that
  // other patterns matched too.
  EXPECT_GT(confirmed, 20000);
  // Filtering, not offering everything.
  EXPECT_LT(offered, lines.size() * kPatterns.size() / 3);
}

TEST(PatternPrefilter, NamesOnlyPatternsWhoseLiteralsOccur) {
  const std::vector<std::string> patterns = {
      "^(?=.*\\bsword\\b)(?=.*\\bshield\\b)",  // 0: both words needed
      "(?i)\\bdragon\\b",                      // 1
      "You have (\\d+) gold",                  // 2: both parts needed
      "(\\d+)/(\\d+)",                         // 3: no telling literals, the set decides
      "(?i)dark",                              // 4
  };
  const PatternPrefilter filter(patterns);
  EXPECT_EQ(candidates_of(filter, "a sword and a shield"), std::vector<size_t>{0});
  EXPECT_EQ(candidates_of(filter, "a sword alone"), std::vector<size_t>{});
  EXPECT_EQ(candidates_of(filter, "The DRAGON roars"), std::vector<size_t>{1});
  // Pattern 3 is not offered although the line has digits, because there is no slash.
  EXPECT_EQ(candidates_of(filter, "You have 12 gold"), std::vector<size_t>{2});
  // The regex itself would not match here, as no digits follow "You have ". Both literals occur,
  // though, and that is all the filter asks.
  EXPECT_EQ(candidates_of(filter, "You have no gold"), std::vector<size_t>{2});
  EXPECT_EQ(candidates_of(filter, "hp 10/20"), std::vector<size_t>{3});
  // A literal met with a non-ASCII case partner of one of its letters.
  EXPECT_EQ(candidates_of(filter, "DAR\xe2\x84\xaa sky"), std::vector<size_t>{4});
}

// Also shows that the placeholder 99 in candidates_of is cleared when there are no patterns.
TEST(PatternPrefilter, EmptyList) {
  const PatternPrefilter filter(std::vector<std::string>{});
  EXPECT_EQ(filter.size(), 0u);
  EXPECT_TRUE(candidates_of(filter, "anything").empty());
}

}  // namespace
}  // namespace korvath
