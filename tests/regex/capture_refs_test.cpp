#include "regex/capture_refs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvath {
namespace {

TEST(CaptureRefs, OneSweepOverTheRuleText) {
  struct Case {
    const char* pattern;
    const char* line;
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"(a)|(b)", "b", "[$1][$2]", "[][b]"},  // a group that took no part
      {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)", "abcdefghijkl", "$12|$1 2|$123", "l|a 2|l3"},
      {"(x)", "x", "$05|$0|$00", "x5|x|x0"},  // a leading 0 ends the reference
      {"(x)", "x", "$$1|$x|$|$*$", "$x|$x|$|x$"},
      {"(x)", "x", "$10|$99", "|"},  // groups the pattern does not have
      // Text put in stays as it is, whatever references it holds or forms.
      {"=(.*)=", "=$*=", "<$1>", "<$*>"},
      {"(.)(..)", "x$1", "<$2>", "<$1>"},
      {"(.)(.*)", "$1", "$1$2", "$1"},
      {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)", "abcdefghijkl", "$1$991", "a1"},
  };
  for (const Case& c : cases) {
    auto re = Regex::compile(c.pattern);
    ASSERT_TRUE(re.has_value()) << c.pattern;
    Match m;
    ASSERT_TRUE(re->search(c.line, &m)) << c.pattern;
    EXPECT_EQ(expand_capture_refs(c.text, m), c.expected) << c.pattern << " " << c.text;
  }
}

TEST(CaptureRefs, MarksWhereGroupTextWent) {
  auto re = Regex::compile("(\\w+) gives (\\w*) to (\\w+)");
  ASSERT_TRUE(re);
  Match m;
  ASSERT_TRUE(re->search("Ann gives  to Bob", &m));
  std::vector<TextRange> inserted;
  EXPECT_EQ(expand_capture_refs("thank $1$3 for $2$*", m, &inserted), "thank AnnBob for Ann gives  to Bob");
  // Adjacent insertions join; an empty group leaves no range.
  EXPECT_EQ(inserted, (std::vector<TextRange>{{6, 12}, {17, 34}}));
}

TEST(CaptureRefs, NeverGrowsBeyondTheBound) {
  auto re = Regex::compile("=(.*)=");
  ASSERT_TRUE(re);
  const std::string line = "=" + std::string(300'000, 'x') + "=";
  Match m;
  ASSERT_TRUE(re->search(line, &m));
  const std::string out = expand_capture_refs("<$1$1$1$1$1>", m);
  EXPECT_EQ(out, "<" + std::string(900'000, 'x') + ">");
  EXPECT_LE(out.size(), kMaxExpandedBytes);
}

}  // namespace
}  // namespace korvath
