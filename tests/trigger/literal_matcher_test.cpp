/*
 * Compares LiteralMatcher with plain substring searches, which serve as the reference. The tests
 * build a matcher from a list of patterns and run texts through find_leftmost, which gives one
 * start per pattern in list order, or for_each_occurrence, which calls back with a pattern index
 * and an end offset. The random tests use fixed seeds, so a failing round comes up again when the
 * same build is run again.
 */
#include "trigger/literal_matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace korvath {
namespace {

// Gives one entry per pattern, with the matcher's own npos for an absent one, so that the two
// vectors can be compared directly.
std::vector<size_t> brute_force(const std::vector<std::string>& patterns, std::string_view text) {
  std::vector<size_t> out;
  for (const std::string& p : patterns) {
    const size_t at = text.find(p);
    out.push_back(at == std::string_view::npos ? LiteralMatcher::npos : at);
  }
  return out;
}

// Patterns that nest or overlap must each be reported: in "ushers", "she" starts at 1 and both
// "he" and "hers" start at 2. Strings holding a NUL byte are built with a length, since a C string
// would end there.
TEST(LiteralMatcher, FindsLeftmostOccurrenceOfEveryPattern) {
  const std::vector<std::string> patterns = {"he", "she", "his", "hers", "a", "aa", "aaa",
                                             "héllo", std::string("\0\xff", 2), "x"};
  const LiteralMatcher matcher(patterns);
  const std::string texts[] = {
      "ushers",
      "aaaa she said his hers",
      "no match here? h-e",
      "héllo wörld aa",
      std::string("bin\0\xff\0\xff", 7),
      "",
  };
  // One vector serves all texts, so find_leftmost must leave nothing in it from the text before.
  std::vector<size_t> starts;
  for (const std::string& text : texts) {
    matcher.find_leftmost(text, starts);
    EXPECT_EQ(starts, brute_force(patterns, text)) << text;
  }
}

// Random patterns over a small alphabet overlap and nest heavily.
TEST(LiteralMatcher, AgreesWithSubstringSearchOnRandomInput) {
  std::mt19937 rng(12345);
  auto random_text = [&](size_t max_len) {
    std::string s(std::uniform_int_distribution<size_t>(0, max_len)(rng), ' ');
    // The two bytes of é are drawn one by one, so invalid UTF-8 occurs in patterns and texts as
    // well.
    for (char& c : s) c = "abcab\xc3\xa9"[std::uniform_int_distribution<int>(0, 6)(rng)];
    return s;
  };
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> patterns;
    for (int i = 0; i < 12; ++i) {
      std::string p = random_text(5);
      if (!p.empty() && std::find(patterns.begin(), patterns.end(), p) == patterns.end()) {
        patterns.push_back(p);
      }
    }
    const LiteralMatcher matcher(patterns);
    for (int j = 0; j < 10; ++j) {
      const std::string text = random_text(40);
      std::vector<size_t> starts;
      matcher.find_leftmost(text, starts);
      ASSERT_EQ(starts, brute_force(patterns, text)) << "round " << round << " text " << text;
    }
  }
}

// Long patterns reach states past the full rows, which fall back along
// failure links; every occurrence is reported, in order of its end.
TEST(LiteralMatcher, ReportsEveryOccurrenceOfLongOverlappingPatterns) {
  std::mt19937 rng(777);
  auto random_text = [&](size_t min_len, size_t max_len) {
    std::string s(std::uniform_int_distribution<size_t>(min_len, max_len)(rng), ' ');
    for (char& c : s) c = "aab"[std::uniform_int_distribution<int>(0, 2)(rng)];
    return s;
  };
  for (int round = 0; round < 100; ++round) {
    std::vector<std::string> patterns;
    for (int i = 0; i < 20; ++i) {
      std::string p = random_text(1, 24);
      if (std::find(patterns.begin(), patterns.end(), p) == patterns.end()) patterns.push_back(p);
    }
    const LiteralMatcher matcher(patterns);
    for (int j = 0; j < 10; ++j) {
      const std::string text = random_text(0, 200);
      std::vector<std::pair<size_t, size_t>> expected;  // (end, id)
      for (size_t id = 0; id < patterns.size(); ++id) {
        // Going on by one byte, not by the pattern's length, counts overlaps too: "aa" in "aaa"
        // ends at 2 and at 3.
        for (size_t at = text.find(patterns[id]); at != std::string::npos;
             at = text.find(patterns[id], at + 1)) {
          expected.emplace_back(at + patterns[id].size(), id);
        }
      }
      std::vector<std::pair<size_t, size_t>> reported;
      matcher.for_each_occurrence(text,
                                  [&](size_t id, size_t end) { reported.emplace_back(end, id); });
      // The order has to be checked before the sorts below destroy it. Patterns that end at the
      // same offset may come in either order, so only ends are compared here.
      ASSERT_TRUE(std::is_sorted(reported.begin(), reported.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; }));
      std::sort(expected.begin(), expected.end());
      std::sort(reported.begin(), reported.end());
      ASSERT_EQ(reported, expected) << "round " << round << " text " << text;
      std::vector<size_t> starts;
      matcher.find_leftmost(text, starts);
      ASSERT_EQ(starts, brute_force(patterns, text));
    }
  }
}

TEST(LiteralMatcher, HandlesEveryByteValue) {
  std::vector<std::string> patterns;
  for (int b = 0; b < 256; ++b) patterns.push_back(std::string(1, static_cast<char>(b)) + "z");
  const LiteralMatcher matcher(patterns);
  std::string text;
  // The pair for byte b starts at 2 * (255 - b). For 'z' that is 266, yet "zz" is first found at
  // 265, because the z that closes the pair before it joins on.
  for (int b = 255; b >= 0; --b) text += std::string(1, static_cast<char>(b)) + "z";
  std::vector<size_t> starts;
  matcher.find_leftmost(text, starts);
  EXPECT_EQ(starts, brute_force(patterns, text));
}

}  // namespace
}  // namespace korvath
