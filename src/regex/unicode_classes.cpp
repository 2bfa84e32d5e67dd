/*
 * Builds each set by experiment: members_of compiles a class and tries it on every code point
 * outside the surrogate range. The two accessors keep the result in function-local statics, so
 * each scan runs once even when several threads ask first at the same time.
 */
#include "regex/unicode_classes.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>

#include "base/utf8.h"

namespace korvath {

namespace {

// Every code point PCRE2 matches with `pattern` (one anchored character), under
// the options rule patterns compile with.
CodePointSet members_of(const char* pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)> code(
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                    PCRE2_UTF | PCRE2_UCP | PCRE2_ANCHORED, &error, &offset, nullptr),
      &pcre2_code_free);
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
      pcre2_match_data_create(1, nullptr), &pcre2_match_data_free);
  // A failed setup gives an empty set, which the accessors then keep.
  if (!code || !data) return {};
  const bool jit = pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE) == 0;
  CodePointSet out;
  std::string encoded;
  for (char32_t c = 0; c <= kMaxCodePoint; ++c) {
    // Surrogates have no valid UTF-8 form, and both match calls below skip the UTF check, so they
    // must not be handed one.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    encoded.clear();
    append_code_point(encoded, c);
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(encoded.data());
    const int rc = jit ? pcre2_jit_match(code.get(), subject, encoded.size(), 0, 0, data.get(), nullptr)
                       : pcre2_match(code.get(), subject, encoded.size(), 0, PCRE2_NO_UTF_CHECK, data.get(), nullptr);
    // No match and errors are both negative.
    if (rc > 0) out.add(c, c);
  }
  return out;
}

}  // namespace

const CodePointSet& word_characters() {
  static const CodePointSet set = members_of("\\w");
  return set;
}

const CodePointSet& decimal_digits() {
  static const CodePointSet set = members_of("\\d");
  return set;
}

}  // namespace korvath
