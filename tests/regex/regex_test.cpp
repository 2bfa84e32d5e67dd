#include "regex/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace korvath {
namespace {

Regex compiled(std::string_view pattern) {
  std::optional<Regex> r = Regex::compile(pattern);
  EXPECT_TRUE(r) << pattern;
  return r ? std::move(*r) : *Regex::compile("(?!)");
}

TEST(Regex, DialectTable) {
  struct Case {
    const char* pattern;
    std::string text;
    std::optional<std::string> whole;  // nullopt: no match
  };
  const Case cases[] = {
      {"hp", "HP 100", std::nullopt},
      {"(?i)hp", "Your HP: 100", "HP"},
      {"(?i)straße", "STRASSE strasse STRAßE", "STRAßE"},
      {"\\d+", "score \xd9\xa3\xd9\xa4!", "\xd9\xa3\xd9\xa4"},  // Arabic-Indic digits
      {"\\w+", "Gr\xc3\xbc\xc3\x9f" "e!", "Gr\xc3\xbc\xc3\x9f" "e"},
      {"\\bcat\\b", "concat cat", "cat"},
      {"\\s", "a\xc2\xa0" "b", "\xc2\xa0"},  // no-break space is white space
      {"^foo", "a\nfoo", std::nullopt},
      {"foo$", "foo\n", std::nullopt},
      {"foo$", "a foo", "foo"},
      {"a.b", "a\nb", std::nullopt},
      {"a.b", "a\rb", "a\rb"},
      {"a|ab", "ab", "a"},  // leftmost-first, not longest
      {"^(?=.*\\bsword\\b)(?=.*\\bshield\\b).*", "a shield and a sword", "a shield and a sword"},
      {"^(?=.*\\bsword\\b)(?=.*\\bshield\\b).*", "a shield and a swordfish", std::nullopt},
      {"^(?!.*\\bfriend\\b).*attacks", "The orc attacks you", "The orc attacks"},
      {"^(?!.*\\bfriend\\b).*attacks", "Your friend attacks", std::nullopt},
      {"(?<=\\$)\\d+", "costs $25", "25"},
      {"", "anything", ""},
      {"(*UCP)\\w+", "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
      {"abc", "\xff abc", "abc"},  // a malformed byte in the text does not stop the search
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + c.text);
    Regex r = compiled(c.pattern);
    Match m;
    ASSERT_EQ(r.search(c.text, &m), c.whole.has_value());
    if (c.whole) {
      EXPECT_EQ(m.text(0), *c.whole);
    }
  }
}

TEST(Regex, InvalidPatternsDoNotCompileAndSayWhy) {
  for (const char* pattern : {"(", "a{2,1}", "[z-a]", "\\", "(?<=a+)b", "a\\Cb", "(?P<n>a)(?P<n>b)", "*a"}) {
    EXPECT_FALSE(Regex::compile(pattern)) << pattern;
    EXPECT_TRUE(Regex::compile_error(pattern)) << pattern;
  }
  for (const char* pattern : {"", "hp", "(?i)^You (\\w+)$", "^(?!.*\\bfriend\\b).*attacks", "(*UCP)\\w+"}) {
    EXPECT_EQ(Regex::compile_error(pattern), std::nullopt) << pattern;
  }
  // The engine's own words, at the offset in the pattern as written (leading
  // verbs included).
  EXPECT_EQ(Regex::compile_error("You (stub"), "missing closing parenthesis at offset 9");
  EXPECT_EQ(Regex::compile_error("([unclosed"), "missing terminating ] for character class at offset 10");
  EXPECT_EQ(Regex::compile_error("(*UCP)a)"), "unmatched closing parenthesis at offset 7");
  EXPECT_EQ(Regex::compile_error("a)"), "unmatched closing parenthesis at offset 1");
}

TEST(Regex, GroupsReportSpansAndAbsence) {
  Regex r = compiled("(?<who>\\w+) tells you '(.*)'|(\\w+) says");
  EXPECT_EQ(r.group_count(), 3u);
  const std::string line = "\xc3\x89lan tells you 'hi'";
  Match m;
  ASSERT_TRUE(r.search(line, &m));
  EXPECT_EQ(m.group_count(), 3u);
  EXPECT_EQ(m.span(0), (Span{0, line.size()}));
  EXPECT_EQ(m.text(1), "\xc3\x89lan");
  EXPECT_EQ(m.span(2), (Span{17, 19}));
  EXPECT_EQ(m.text(2), "hi");
  EXPECT_EQ(m.text(3), std::nullopt);   // took no part
  EXPECT_EQ(m.text(4), std::nullopt);   // the pattern has no group 4
  EXPECT_EQ(m.span(99), std::nullopt);

  Regex optional_group = compiled("x(y)?z");
  ASSERT_TRUE(optional_group.search("xz", &m));
  EXPECT_EQ(m.text(0), "xz");
  EXPECT_EQ(m.text(1), std::nullopt);
  ASSERT_TRUE(optional_group.search("xyz", &m));
  EXPECT_EQ(m.text(1), "y");
  Regex empty_group = compiled("a()b");
  ASSERT_TRUE(empty_group.search("ab", &m));
  EXPECT_EQ(m.text(1), "");  // took part, matched nothing
}

TEST(Regex, EmptyTextAndEmptyViews) {
  Regex any = compiled("x*");
  Match m;
  ASSERT_TRUE(any.search(std::string_view(), &m));
  EXPECT_EQ(m.span(0), (Span{0, 0}));
  EXPECT_FALSE(compiled("x").search(""));
}

// Backtracking blow-ups: a pattern RE2 can run is searched in linear time and
// finds its match; one that needs PCRE2 (look-around, back-references) ends as
// no match once PCRE2's per-attempt limits or the search budget stop it.
TEST(Regex, CatastrophicPatternsEndOrMatch) {
  const std::string letters(100'000, 'a');
  const std::string e_acute = "\xc3\xa9";
  struct Case {
    const char* pattern;
    std::string text;
    std::optional<Span> whole;  // nullopt: no match
  };
  const Case cases[] = {
      {"^(a+)+$", letters + "b", std::nullopt},
      {"(a+)+b", std::string(40, 'a') + "c ab", Span{42, 44}},
      {"(a+)+b", e_acute + std::string(40, 'a') + "c ab", Span{44, 46}},
      {"\\w{1,300}\\w{1,300}-", letters + "b-", Span{99'401, 100'002}},
      // Every attempt explodes under the look-ahead: PCRE2's limits end it.
      {"^(a|aa)+(?=b)", std::string(60, 'a') + "c", std::nullopt},
      // Every start position costs ~10^5 steps: only the search budget ends it.
      {"\\w{1,300}\\w{1,300}(?=-)", letters + "b-", std::nullopt},
      {"(\\w{1,300})\\1\\.x", letters + ".x", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    Match m;
    ASSERT_EQ(compiled(c.pattern).search(c.text, &m), c.whole.has_value());
    if (c.whole) {
      EXPECT_EQ(m.span(0), *c.whole);
    }
  }
}

// A budget is shared by the searches made with it: once one search has spent
// it, later ones find nothing, even where a match is at hand.
TEST(Regex, SpentBudgetEndsLaterSearches) {
  const std::string letters(100'000, 'a');
  SearchBudget budget(std::chrono::milliseconds(5));
  EXPECT_FALSE(compiled("\\w{1,300}\\w{1,300}(?=-)").search(letters + "b-", nullptr, budget));
  EXPECT_TRUE(budget.spent());
  EXPECT_FALSE(compiled("(?=b)b").search("b", nullptr, budget));
  EXPECT_TRUE(compiled("b").search("b", nullptr, budget));  // RE2 needs no budget
  SearchBudget fresh(std::chrono::milliseconds(5));
  EXPECT_TRUE(compiled("(?=b)b").search("b", nullptr, fresh));
}

// A pattern that keeps running into its backtracking limit gets a far smaller
// one, so a flood of lines it can't settle costs little; searches that end by
// themselves give it its full limit back. The probe line needs more than the
// small limit and less than the full one to find its match.
TEST(Regex, PatternThatKeepsHittingItsLimitSearchesWithASmallerOne) {
  Regex r = compiled("^(?:(?:a|a)*c|a+(?=x))");
  const std::string probe = std::string(16, 'a') + "x";
  const std::string hopeless = std::string(24, 'a') + "x";
  ASSERT_TRUE(r.search(probe));
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(r.search(hopeless));
  EXPECT_FALSE(r.search(probe));
  EXPECT_TRUE(r.search("ax"));  // a search within the small limit still matches
  for (int i = 0; i < 200; ++i) EXPECT_TRUE(r.search("ax"));
  EXPECT_TRUE(r.search(probe));
  // Strain belongs to the pattern, not to the text or to other patterns.
  EXPECT_TRUE(compiled("^(?:(?:a|a)*c|a+(?=x))").search(probe));
}

TEST(Regex, OrdinaryPatternsStillMatchOnLongLines) {
  std::string prose;
  while (prose.size() < 100'000) prose += "the quick brown fox jumps over the lazy dog ";
  Match m;
  const std::string says = "Bob says '" + prose + "'";
  ASSERT_TRUE(compiled("^(\\w+) says '(.*)'$").search(says, &m));
  EXPECT_EQ(m.text(1), "Bob");
  EXPECT_EQ(m.text(2)->size(), prose.size());
  const std::string tail = prose + "orc attacks you";
  ASSERT_TRUE(compiled("(\\w+) attacks (\\w+)$").search(tail, &m));
  EXPECT_EQ(m.text(1), "orc");
  EXPECT_TRUE(compiled("(?i)LAZY DOG\\s*$").search(prose));
  EXPECT_FALSE(compiled("\\b(\\w+) tells you\\b").search(prose));
}

TEST(Regex, ConcurrentSearchesAgree) {
  Regex r = compiled("(\\d+)/(\\d+) hp");
  std::vector<std::thread> threads;
  std::vector<int> correct(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        std::string line = "You have " + std::to_string(i) + "/" + std::to_string(t) + " hp";
        Match m;
        if (r.search(line, &m) && m.text(1) == std::to_string(i) && m.text(2) == std::to_string(t)) {
          ++correct[t];
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(correct[t], 2000);
}

TEST(Regex, MovedRegexKeepsWorking) {
  Regex a = compiled("(b+)");
  Regex b = std::move(a);
  Match m;
  ASSERT_TRUE(b.search("abbbc", &m));
  EXPECT_EQ(m.text(1), "bbb");
  EXPECT_EQ(b.pattern(), "(b+)");
}

}  // namespace
}  // namespace korvath
