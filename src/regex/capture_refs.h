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

struct ExpandedText {
  std::string text;
  std::vector<TextRange> inserted;  // where group texts went; sorted, disjoint, adjacent ones joined
};

// Every reference replaced by its group's text, nothing for a group that took no
// part in the match or that the pattern does not have. A "$" followed by anything
// else stays as written.
ExpandedText expand_capture_refs(std::string_view text, const Match& captures);

}  // namespace korvath
