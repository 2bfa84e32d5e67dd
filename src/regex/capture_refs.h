// Capture references in rule texts: "$0" to "$99" (a reference takes at most two
// digits, and "$0" only one) and "$*" (the whole match) stand for the texts of a
// regular-expression match. Replaced in one sweep over the rule's own text: text
// put in is never read again for references, so what a game line holds cannot
// change what the rule builds. Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "regex/regex.h"

namespace korvath {

// Expansion never grows a text beyond this size: a reference whose replacement
// would cross it is replaced by nothing.
inline constexpr size_t kMaxExpandedBytes = size_t{1} << 20;

// A byte range [begin, end) of an expanded text.
struct TextRange {
  size_t begin = 0;
  size_t end = 0;
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

// Every reference replaced by its group's text, nothing for a group that took no
// part in the match or that the pattern does not have. A "$" followed by anything
// else stays as written. With `inserted`, the ranges where group texts went are
// appended to it: sorted, disjoint, adjacent ones joined.
std::string expand_capture_refs(std::string_view text, const Match& captures,
                                std::vector<TextRange>* inserted = nullptr);

// The highest group the text refers to ("$*" is group 0); 0 when none.
size_t last_capture_ref(std::string_view text);

}  // namespace korvath
