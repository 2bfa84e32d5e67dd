// Regex answers as PCRE2 does with the rule patterns' options, whichever engine
// searches: the same match and the same group spans, for generated patterns and
// texts mixing ASCII, non-ASCII letters, digits and spaces, and for every code
// point under the Unicode classes and case-insensitive letters.
#include <gtest/gtest.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "regex/regex.h"

namespace korvath {
namespace {

using Spans = std::optional<std::vector<std::optional<Span>>>;  // nullopt: no match

// The reference: PCRE2 with the dialect's options and no time limits.
class Reference {
 public:
  explicit Reference(const std::string& pattern) {
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(context, PCRE2_NEWLINE_LF);
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                              PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | PCRE2_DOLLAR_ENDONLY |
                                  PCRE2_NEVER_BACKSLASH_C,
                              &error, &offset, context));
    pcre2_compile_context_free(context);
    if (code_) data_.reset(pcre2_match_data_create_from_pattern(code_.get(), nullptr));
  }
  bool compiled() const { return code_ != nullptr; }

  // nullopt when the search hit a limit.
  std::optional<Spans> search(const std::string& text) const {
    const int rc = pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0,
                               data_.get(), context_.get());
    if (rc == PCRE2_ERROR_NOMATCH) return Spans();
    if (rc < 0) return std::nullopt;
    uint32_t groups = 0;
    pcre2_pattern_info(code_.get(), PCRE2_INFO_CAPTURECOUNT, &groups);
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_.get());
    std::vector<std::optional<Span>> out;
    for (size_t g = 0; g <= groups; ++g) {
      if (g >= static_cast<size_t>(rc) || ovector[2 * g] == PCRE2_UNSET) {
        out.push_back(std::nullopt);
      } else {
        out.push_back(Span{ovector[2 * g], ovector[2 * g + 1]});
      }
    }
    return Spans(std::move(out));
  }

 private:
  std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)> code_{nullptr, &pcre2_code_free};
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data_{nullptr, &pcre2_match_data_free};
  // The engine's own per-attempt limits: where PCRE2 searches, it gives up where
  // this does.
  std::unique_ptr<pcre2_match_context, decltype(&pcre2_match_context_free)> context_{
      [] {
        pcre2_match_context* context = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(context, 1'000'000);
        pcre2_set_depth_limit(context, 1'000'000);
        pcre2_set_heap_limit(context, 64 * 1024);
        return context;
      }(),
      &pcre2_match_context_free};
};

Spans search(const Regex& regex, const std::string& text) {
  Match m;
  if (!regex.search(text, &m)) return std::nullopt;
  std::vector<std::optional<Span>> out;
  for (size_t g = 0; g <= regex.group_count(); ++g) out.push_back(m.span(g));
  return out;
}

// Characters of the generated texts: ASCII letters and their non-ASCII case
// partners, letters with case outside ASCII, digits of two scripts, spaces.
const std::vector<std::string> kTextChars = {
    "a", "b", "c", "k", "s", "A", "B", "K", "S", "1", "2", "_", " ", "-", "!", "\n", "\t",
    "\xc3\xa9",      // é
    "\xc3\x89",      // É
    "\xc3\x9f",      // ß
    "\xc5\xbf",      // long s
    "\xe2\x84\xaa",  // Kelvin sign
    "\xcf\x83",      // σ
    "\xce\xa3",      // Σ
    "\xd9\xa3",      // Arabic-Indic three
    "\xc2\xa0",      // no-break space
    "\xe2\x80\x83",  // em space
};

class PatternMaker {
 public:
  explicit PatternMaker(uint32_t seed) : rng_(seed) {}

  std::string pattern() {
    names_ = 0;
    return alternation(0);
  }

  std::string text() {
    std::string out;
    const int length = pick(12);
    for (int i = 0; i < length; ++i) out += kTextChars[static_cast<size_t>(pick(static_cast<int>(kTextChars.size())))];
    return out;
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  std::string alternation(int depth) {
    std::string out = sequence(depth);
    while (pick(4) == 0) out += "|" + sequence(depth);
    return out;
  }

  std::string sequence(int depth) {
    std::string out;
    const int items = 1 + pick(4);
    for (int i = 0; i < items; ++i) out += item(depth);
    return out;
  }

  std::string item(int depth) {
    bool quantifiable = true;
    std::string atom = this->atom(depth, quantifiable);
    if (!quantifiable || pick(3) != 0) return atom;
    static const char* const kQuantifiers[] = {"*", "+", "?", "{0,2}", "{1,3}", "{2}", "{2,}"};
    std::string q = kQuantifiers[pick(7)];
    if (pick(3) == 0) q += "?";
    return atom + q;
  }

  std::string atom(int depth, bool& quantifiable) {
    static const char* const kLiterals[] = {
        "a", "b", "c", "k", "s", "A", "K", "S", "1", "_", " ", "-", "!", "\\n", "\xc3\xa9", "\xc3\x89",
        "\xc3\x9f", "\xc5\xbf", "\xe2\x84\xaa", "\xcf\x83", "\xce\xa3", "\\x{3c2}"};
    static const char* const kEscapes[] = {"\\w", "\\W", "\\d", "\\D", "\\s", "\\S", "\\h", "\\v", "\\H", "\\N", "."};
    static const char* const kAssertions[] = {"\\b", "\\B", "^", "$", "\\A", "\\z"};
    static const char* const kMembers[] = {"a",   "b-k", "A-Z", "s",   "\\w", "\\d", "\\s", "\\W",
                                           "\\D", "\\S", "_",   "\xc3\xa9", "\xce\xa3", "\\x{17f}", "!-/", "\\h"};
    switch (depth < 3 ? pick(10) : pick(5)) {
      case 0:
      case 1:
      case 2: return kLiterals[pick(22)];
      case 3: return kEscapes[pick(11)];
      case 4: {
        std::string out = pick(3) == 0 ? "[^" : "[";
        const int members = 1 + pick(3);
        for (int i = 0; i < members; ++i) out += kMembers[pick(16)];
        return out + "]";
      }
      case 5: quantifiable = pick(2) == 0; return kAssertions[pick(6)];
      case 6: return "(" + alternation(depth + 1) + ")";
      case 7: {
        static const char* const kOpeners[] = {"(?:", "(?i:", "(?s:", "(?-i:", "(?i)", "(?=", "(?!"};
        const std::string opener = kOpeners[pick(7)];
        if (opener == "(?i)") {
          quantifiable = false;
          return opener;
        }
        return opener + alternation(depth + 1) + ")";
      }
      case 8: return "(?<n" + std::to_string(++names_) + ">" + alternation(depth + 1) + ")";
      default: return pick(4) == 0 ? "\\1" : "(" + alternation(depth + 1) + ")";
    }
  }

  std::mt19937 rng_;
  int names_ = 0;
};

TEST(RegexAgreement, GeneratedPatternsFindWhatPcre2Finds) {
  PatternMaker maker(20240611);
  int compared = 0;
  for (int p = 0; p < 4000; ++p) {
    const std::string pattern = maker.pattern();
    const Reference reference(pattern);
    const std::optional<Regex> regex = Regex::compile(pattern);
    ASSERT_EQ(regex.has_value(), reference.compiled()) << pattern;
    if (!regex) continue;
    for (int t = 0; t < 25; ++t) {
      const std::string text = maker.text();
      const std::optional<Spans> expected = reference.search(text);
      if (!expected) continue;
      ASSERT_EQ(search(*regex, text), *expected) << "pattern " << pattern << " on \"" << text << "\"";
      ++compared;
    }
  }
  EXPECT_GT(compared, 50'000);
}

// Constructs where the engines part ways unless the pattern goes to PCRE2:
// loops over what can match the empty text, word boundaries next to non-ASCII
// letters, case partners outside ASCII, "$" before a final line feed.
TEST(RegexAgreement, KnownPartingsAreAvoided) {
  const char* const patterns[] = {"(.{0,2}){2,}", "B(?:\\n|K*|S)+", "(a|)*b", "(a*)?b", "(a*)+", "(?:a|b*)*c",
                                  "\\bx\\b", "\\Bx", "(?i)k+", "(?i)[^k]", "(?i)\xc3\xa9", "a$", "^a",
                                  "(?m)^a$", "\\w+\\s\\d", "[[:alpha:]]+", "\\p{Lu}", "(?i)\\p{Lu}", "(?s).+", "\\N+"};
  const char* const texts[] = {"B\nSK", "aab", "xb", "\xc3\xa9x\xc3\xa9 x", "\xe2\x84\xaa", "a\n",
                               "b\na", "\xc3\x89", "caf\xc3\xa9 \xd9\xa3", "\xc3\x89t\xc3\xa9"};
  for (const char* pattern : patterns) {
    const Reference reference(pattern);
    const std::optional<Regex> regex = Regex::compile(pattern);
    ASSERT_TRUE(regex && reference.compiled()) << pattern;
    for (const char* text : texts) {
      const std::optional<Spans> expected = reference.search(text);
      ASSERT_TRUE(expected) << pattern << " on " << text;
      EXPECT_EQ(search(*regex, text), *expected) << pattern << " on " << text;
    }
  }
}

// Every code point, alone and between ASCII letters, under each class escape
// and case-insensitive letter: the group that matches is the same.
TEST(RegexAgreement, EveryCodePointFallsInTheSameClass) {
  const std::string patterns[] = {
      "^(?:(\\d)|(\\w)|(\\h)|(\\v)|(\\s)|(.))$",
      "(?i)^(?:(k)|(s)|([a-j])|([l-r])|([t-z])|(.))$",
      "(?i)a[^ks]b",
  };
  for (const std::string& pattern : patterns) {
    SCOPED_TRACE(pattern);
    const Reference reference(pattern);
    const std::optional<Regex> regex = Regex::compile(pattern);
    ASSERT_TRUE(regex && reference.compiled());
    size_t differences = 0;
    std::string text;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      text.clear();
      if (pattern.back() == 'b') text = "a";
      append_code_point(text, c);
      if (pattern.back() == 'b') text += "b";
      if (std::optional<Spans>(search(*regex, text)) != reference.search(text) && ++differences <= 5) {
        ADD_FAILURE() << "differs at U+" << std::hex << static_cast<uint32_t>(c);
      }
    }
    EXPECT_EQ(differences, 0u);
  }
}

}  // namespace
}  // namespace korvath
