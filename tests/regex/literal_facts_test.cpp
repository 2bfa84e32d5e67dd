/*
 * Holds pattern facts to the promise that whoever skips a search because of them relies on: if a
 * pattern matches a line, the folded line contains at least one string of each clause. Clauses are
 * therefore joined by "and", the strings within one by "or". Fixed tables pin the clauses and the
 * folding for chosen inputs. Two broader tests then let Regex itself be the judge, one over the
 * non-ASCII code points and one over random lines. Both sides must fold alike, because the clauses
 * are searched for in folded text, not in the line as received.
 */
#include "regex/literal_facts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "regex/regex.h"
#include "regex/re2_translation.h"

namespace korvath {
namespace {

std::string utf8(char32_t c) {
  std::string out;
  append_code_point(out, c);
  return out;
}

// Starts from a new buffer on each call, so the result holds this text alone.
std::string folded(std::string_view text) {
  std::string out;
  fold_for_literals(text, out);
  return out;
}

// The expected strings are lower case even for case-sensitive patterns such as "You are hungry",
// since they are looked up in folded lines. An empty list means that nothing is known, so the
// pattern can't be ruled out by its text.
TEST(RequiredLiterals, ReadsWhatEveryMatchContains) {
  struct Case {
    std::string pattern;
    LiteralClauses expected;
  };
  // The article pattern shows how choices multiply when they are joined: 3 articles, 2 creatures
  // and 2 verbs give 12 strings in a single clause. Keeping them as three clauses would say less,
  // as "a" alone is just one byte.
  const Case cases[] = {
      {"You are hungry", {{"you are hungry"}}},
      {"(?i)\\bdragon\\b", {{"dragon"}}},
      {"^(\\w+) tells you: (.*)$", {{" tells you: "}}},
      {"You have (\\d+) gold", {{"you have "}, {" gold"}}},
      // Small alternations and options join into exact strings.
      {"^(?:a|an|the) (orc|troll) (arrives|leaves)",
       {{"a orc arrives", "a orc leaves", "a troll arrives", "a troll leaves", "an orc arrives",
         "an orc leaves", "an troll arrives", "an troll leaves", "the orc arrives",
         "the orc leaves", "the troll arrives", "the troll leaves"}}},
      {"(big )?wolf", {{"big wolf", "wolf"}}},
      {"[Tt]he end", {{"the end"}}},
      // Look-ahead and look-behind text is in the line too; negative is not.
      {"^(?=.*\\braid\\b)(?=.*\\btank\\b).*$", {{"raid"}, {"tank"}}},
      {"^(?!.*\\bfriend\\b).*\\battacks you\\b", {{"attacks you"}}},
      {"(?<=hits )you", {{"hits "}, {"you"}}},
      // A repeat keeps one copy; an optional or starred part says nothing.
      {"(?:ab|cd)+xyz", {{"xyz"}, {"ab", "cd"}}},
      {"(?:abcd)*x", {}},
      // Single bytes tell nothing; two short ones together do.
      {"^\\[(\\w+)\\] (\\w+): (.*)$", {{": "}, {"] "}}},
      {"a.b", {}},
      // Non-ASCII text is not followed, nor classes with non-ASCII members.
      {"caf\xc3\xa9 au lait", {{" au lait"}, {"caf"}}},
      {"[a\xc3\xa9]bcd", {{"bcd"}}},
      {"\\hwest", {{"west"}}},
      // No facts for what has no translation.
      {"(?x) a b c d", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(required_literals(c.pattern), c.expected) << c.pattern;
}

TEST(FoldForLiterals, LowerCasesAndFoldsCasePartnersOfAsciiLetters) {
  EXPECT_EQ(folded("HeLLo World"), "hello world");
  // The Kelvin sign takes three bytes and the long s two, yet each folds to one ASCII byte. Folded
  // text can thus be shorter than its source, and offsets in one don't apply to the other.
  EXPECT_EQ(folded("dar\xe2\x84\xaa \xc5\xbfword"), "dark sword");  // KELVIN SIGN, LONG S
  // The capital É keeps its case because its partner is not ASCII. The stray 0xff and the cut-off
  // sequence at the end come through byte for byte, so malformed input neither stops the folding
  // nor loses text.
  EXPECT_EQ(folded("Caf\xc3\x89 \xff\xe2\x84"), "caf\xc3\x89 \xff\xe2\x84");
  EXPECT_EQ(folded(""), "");
}

// The folding must know every non-ASCII character that a case-insensitive
// ASCII character matches; the regular-expression engine is the judge.
TEST(FoldForLiterals, CoversEveryCasePartnerTheEngineKnows) {
  // The anchors make the whole text one character. As the loop below feeds it only characters from
  // U+0080 up, a hit can come only from case-insensitive matching with an ASCII character.
  const std::optional<Regex> any_ascii = Regex::compile("(?i)^[\\x{0}-\\x{7f}]$");
  ASSERT_TRUE(any_ascii);
  std::vector<char32_t> partners;
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    // Surrogates have no valid UTF-8 form, so there is no text to test for them.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (any_ascii->search(utf8(c))) partners.push_back(c);
  }
  // With no partners the loop below would pass without checking anything.
  EXPECT_FALSE(partners.empty());
  for (char32_t c : partners) {
    const std::string text = utf8(c);
    const std::string fold = folded(text);
    // One byte is the proof of folding, since every partner takes at least two bytes in UTF-8.
    // This stops the test on failure because the next step uses the result as a pattern.
    ASSERT_EQ(fold.size(), 1u) << "U+" << std::hex << static_cast<uint32_t>(c) << " is not folded";
    // Size alone would accept the wrong letter, so the folded byte, read as a case-insensitive
    // pattern, must match the original character.
    const std::optional<Regex> same = Regex::compile(std::string("(?i)^") + fold + "$");
    EXPECT_TRUE(same && same->search(text)) << "U+" << std::hex << static_cast<uint32_t>(c);
  }
}

// Whenever a pattern matches a line, the folded line holds a string of every
// clause.
TEST(RequiredLiterals, HoldForEveryMatchingLine) {
  const std::vector<std::string> patterns = {
      "You are hungry\\.", "(?i)\\bkeen (sword|spear)s?\\b",
      "(?i)STORM|calm",    "^(?=.*\\bsword\\b)(?=.*\\bshield\\b)",
      "(?<=Kelvin )is",    "[ks]{2}word",
      "(?i)[ks]word",      "(?i:A)b(?-i)C",
      "\\Qa.b\\E c",       "x(?:yz)?+zz",
      "(ab|cd){2,3}ef",    "(?i)sk(?:y|ies)",
      "w\\x{e9}st|east",   "(?i)caf\\x{c9}s",
  };
  // Whole phrases sit beside fragments that form matches only when they land next to each other,
  // such as "k", "s" and "word". The space is listed twice to be drawn twice as often, which gives
  // word boundaries more chances.
  const std::vector<std::string> pieces = {"You are hungry.",
                                           "keen",
                                           "KEEN",
                                           "sword",
                                           "Sword",
                                           "spear",
                                           " ",
                                           " ",
                                           "storm",
                                           "Calm",
                                           "shield",
                                           "Kelvin ",
                                           "is",
                                           "k",
                                           "s",
                                           "K",
                                           "S",
                                           "\xe2\x84\xaa",
                                           "\xc5\xbf",
                                           "word",
                                           "A",
                                           "a",
                                           "b",
                                           "C",
                                           "a.b",
                                           "c",
                                           "x",
                                           "yz",
                                           "zz",
                                           "ab",
                                           "cd",
                                           "ef",
                                           "sky",
                                           "SKIES",
                                           "w\xc3\xa9st",
                                           "east",
                                           "caf\xc3\xa9s",
                                           "CAF\xc3\x89S",
                                           "\xff"};
  // Both vectors run parallel to patterns: index p means the same pattern in all three. The
  // assertion in the loop is what allows the later searches to dereference each entry unchecked.
  std::vector<std::optional<Regex>> regexes;
  std::vector<LiteralClauses> facts;
  for (const std::string& p : patterns) {
    regexes.push_back(Regex::compile(p));
    ASSERT_TRUE(regexes.back()) << p;
    facts.push_back(required_literals(p));
  }
  std::mt19937 rng(4711);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  int matches = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string line;
    // The remainder is 0 to 6 and the loop includes zero, so a line has 1 to 7 pieces and is never
    // empty.
    for (int n = static_cast<int>(rng() % 7); n >= 0; --n) line += pieces[pick(rng)];
    const std::string fold = folded(line);
    for (size_t p = 0; p < patterns.size(); ++p) {
      // The promise runs one way only. A line may hold all the strings and still not match, so
      // lines without a match prove nothing here.
      if (!regexes[p]->search(line)) continue;
      ++matches;
      for (const std::vector<std::string>& clause : facts[p]) {
        EXPECT_TRUE(
            std::any_of(clause.begin(), clause.end(),
                        [&](const std::string& s) { return fold.find(s) != std::string::npos; }))
            << patterns[p] << " matches \"" << line << "\" without " << clause.front();
      }
    }
  }
  // Counts pairs of pattern and line, out of 20000 lines times 14 patterns. The floor fails the
  // test if changed pieces or patterns leave too few matches for it to mean much.
  EXPECT_GT(matches, 5000);
}

}  // namespace
}  // namespace korvath
