/*
 * Checks RegexSet as a first filter in front of Regex: given a line, it returns the indices of the
 * patterns that might match. Extra candidates cost only a wasted search, but a missing one would
 * lose a match, so the main test compares the set with individual searches over many lines. The
 * other tests pin how sharp the filter is and when it falls back to offering a pattern regardless
 * of the text. Indices refer to the order of the vector given to the constructor, so the expected
 * numbers depend on the order of the lists here.
 */
#include "regex/regex_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "regex/regex.h"

namespace korvath {
namespace {

// Realistic rule patterns first, then ones that stress the translation.
const std::vector<std::string> kRealistic = {
    "^You are hungry\\.$",
    "^(\\w+) tells you '(.*)'$",
    "(\\d+)/(\\d+) hp",
    "(?i)^\\s*HP:\\s*(\\d+)",
    "\\b(orc|goblin|troll)s?\\b",
    "^(?=.*\\bsword\\b)(?=.*\\bshield\\b)",
    "^(?!.*\\bfriend\\b).*\\battacks you\\b",
    "You receive (\\d+) gold coins?\\.",
    "^\\[(\\w+)\\] (.+)$",
    "\\$(\\d{1,3}(?:,\\d{3})*)",
    "(?<who>[A-Z][a-z]+) arrives from the (north|south|east|west)\\.",
    "^l (\\w+)$",
};
// An entry need not compile as a Regex. The comparison below skips those that don't, but they
// still take up an index in the set.
const std::vector<std::string> kTricky = {
    "",
    "(?i)k",
    "(?i)[k-m]x",
    "(?i)caf\xc3\xa9",
    "[^a-z]{2}",
    "[^\\W\\d]+q",
    "[[:alpha:]]+[[:digit:]]",
    "[[:^space:]]{3}",
    "\\p{Lu}\\p{Ll}+",
    "[\\p{Greek}]",
    "(a)\\1",
    "(?<x>ab)\\k<x>",
    "\\x{e9}|\\x41|\\101|\\o{102}",
    "a{2}b{1,}c{0,3}",
    "x{,3}",
    "a{ 2}",
    "\\Qa.b*\\E+c",
    "(?:a|b)*+c",
    "(?>ab|a)c",
    "(?|(a)|(b))\\1",
    "\\Aab\\z",
    "a\\Kb",
    "\\R\\h\\v",
    "\\X",
    "(?i:A)b(?-i)C",
    "(a(?i)b|c)d",
    "(?x) a b # comment",
    "(a)(?1)",
    "(?(1)a|b)",
    "(*COMMIT)a",
    "(?C1)a",
    "(?#note)z",
    "\\cA|\\e|\\t",
    "[]a]|[^]a]",
    "[\\]\\\\-]",
    "[a\\-z]",
    "\\N+",
    "(?s).x",
};

std::vector<std::string> all_patterns() {
  std::vector<std::string> all = kRealistic;
  all.insert(all.end(), kTricky.begin(), kTricky.end());
  return all;
}

std::vector<std::string> sample_lines() {
  // Some literals are split, as in the one ending in "AB", because a hex escape swallows every hex
  // digit after it: unsplit, A and B would become part of the escape.
  std::vector<std::string> lines = {
      "You are hungry.",
      "Bob tells you 'meet me at the inn'",
      "Health 25/100 hp",
      "  hp: 42",
      "An orc attacks you with a sword and shield",
      "Your friend attacks you",
      "You receive 1 gold coin.",
      "[gossip] hello all",
      "It costs $1,250 today",
      "Alice arrives from the north.",
      "l ring",
      "\xe2\x84\xaa" "x",  // KELVIN SIGN
      "\xc5\xbf",          // LONG S
      "CAF\xc3\x89",
      "\xce\xa3\xcf\x89 \xce\x91",
      "aa abab",
      "\xc3\xa9" "AB",
      "a.b*c",
      "aab bbc",
      "a\r\n \x0b",
      "\xcc\x81" "e",
      "AbC Abc abC",
      "abd cd CD",
      "a b",
      "\xf0\x9f\x98\x80 emoji",
      "\x01 \x1b \t",
      "]a ^a",
      "] - \\",
      "x{,3} a{ 2}",
      "",
      "\xff\xfe broken",
  };
  // Random lines over an alphabet tuned to the patterns above.
  const std::vector<std::string> alphabet = {
      "a", "b", "c", "d", "k", "K", "q", "x", "z", "A", "B", "C", "1", "2", "0", "/", " ", " ",
      ".", "$", ",", "'", "[", "]", "-", "\\", "\t", "\r", "\n", "hp", "orc", "you", "sword",
      "\xc3\xa9", "\xc3\x89", "\xe2\x84\xaa", "\xc5\xbf", "\xd9\xa3", "\xc2\xa0", "\xce\xa3", "{", "}"};
  // The fixed seed repeats the same lines on each run, so a failure can be reproduced.
  std::mt19937 rng(20240517);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  // Counts alphabet entries, not bytes, with both ends included: 0 gives an empty line, and 24
  // entries can be far longer than 24 bytes.
  std::uniform_int_distribution<int> length(0, 24);
  for (int i = 0; i < 3000; ++i) {
    std::string line;
    for (int n = length(rng); n > 0; --n) line += alphabet[pick(rng)];
    lines.push_back(line);
  }
  return lines;
}

TEST(RegexSet, CandidatesIncludeEveryPatternThatMatches) {
  const std::vector<std::string> patterns = all_patterns();
  RegexSet set(patterns);
  // Patterns the set can't translate must count too, otherwise the indices after them would shift
  // away from the caller's.
  ASSERT_EQ(set.size(), patterns.size());
  std::vector<std::optional<Regex>> regexes;
  // Kept parallel to patterns, with nullopt where one doesn't compile, so that i names the same
  // pattern here and among the candidates.
  for (const std::string& p : patterns) regexes.push_back(Regex::compile(p));

  int confirmed = 0;
  for (const std::string& line : sample_lines()) {
    std::vector<size_t> candidates = set.matching(line);
    // The binary search below gives meaningful answers only on ascending indices, hence the hard
    // stop.
    ASSERT_TRUE(std::is_sorted(candidates.begin(), candidates.end()));
    for (size_t i = 0; i < patterns.size(); ++i) {
      // Candidates that turn out not to match are passed over, since the set may offer too many
      // but never too few.
      if (!regexes[i] || !regexes[i]->search(line)) continue;
      ++confirmed;
      EXPECT_TRUE(std::binary_search(candidates.begin(), candidates.end(), i))
          << "pattern " << patterns[i] << " matches \"" << line << "\" but is no candidate";
    }
  }
  // The sample must exercise real matches, not only misses.
  EXPECT_GT(confirmed, 3000);
}

// Being offered for every line is not the same as being an always-candidate. Pattern 5 was
// translated, but without its look-aheads only "^" is left, which any line satisfies.
TEST(RegexSet, RealisticPatternsAreFilteredNotAlwaysOffered) {
  RegexSet set(kRealistic);
  for (size_t i = 0; i < kRealistic.size(); ++i) EXPECT_FALSE(set.always_candidate(i)) << kRealistic[i];
  // Look-ahead is dropped, so the pattern made only of look-aheads (5) is a
  // candidate everywhere; every other pattern is filtered by its own text.
  EXPECT_EQ(set.matching("You are hungry."), (std::vector<size_t>{0, 5}));
  EXPECT_EQ(set.matching("Nothing to see here"), std::vector<size_t>{5});
  // Pattern 4 is offered for the word "orc" and pattern 6 for "attacks you".
  EXPECT_EQ(set.matching("An orc attacks you"), (std::vector<size_t>{4, 5, 6}));
  EXPECT_EQ(set.matching("Alice arrives from the north."), (std::vector<size_t>{5, 10}));
}

// The last pattern is the control: an ordinary one among the untranslatable, which must still be
// filtered. So the loop stops one short of the end, and index 7 appears for "hungry" but not for
// "zzz".
TEST(RegexSet, UntranslatablePatternsAreAlwaysCandidates) {
  const std::vector<std::string> patterns = {"(?x) a b", "(a)(?1)", "(?(1)a|b)", "(*COMMIT)a",
                                             "(a)\\g<1>", "x{,3}", "((((((a{9}){9}){9}){9}){9}){9})",
                                             "hungry"};
  RegexSet set(patterns);
  for (size_t i = 0; i + 1 < patterns.size(); ++i) EXPECT_TRUE(set.always_candidate(i)) << patterns[i];
  EXPECT_FALSE(set.always_candidate(patterns.size() - 1));
  EXPECT_EQ(set.matching("zzz"), (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(set.matching("hungry"), (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

// The text is a lead byte without its continuation byte. Regex can still find matches in malformed
// text, so an empty answer here could hide one; offering all the patterns leaves the decision to
// the individual searches.
TEST(RegexSet, MalformedTextOffersEverything) {
  RegexSet set(kRealistic);
  EXPECT_EQ(set.matching("\xc3").size(), kRealistic.size());
}

// Having no patterns is a valid state: the set can be built and searched, and it offers nothing.
TEST(RegexSet, EmptySet) {
  RegexSet set(std::vector<std::string>{});
  EXPECT_EQ(set.size(), 0u);
  EXPECT_TRUE(set.matching("anything").empty());
}

}  // namespace
}  // namespace korvath
