// PatternPrefilter: names the rule patterns that may match a line, a superset
// of those whose Regex finds a match, so the trigger engine confirms only those.
// A pattern is named when the folded line holds the literal strings its matches
// must contain, all found in one scan of the line; patterns without such
// strings go through RegexSet. Immutable after construction; any number of
// threads may call matching().
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "regex/regex_set.h"
#include "trigger/literal_matcher.h"

namespace korvath {

class PatternPrefilter {
 public:
  PatternPrefilter() = default;
  explicit PatternPrefilter(std::span<const std::string> patterns);

  // Indices into the construction list, ascending, into `out` (emptied first).
  void matching(std::string_view text, std::vector<size_t>& out) const;

  size_t size() const { return size_; }

 private:
  size_t size_ = 0;
  // A pattern is looked at only when a string of its leading (strongest)
  // clause occurs; its other clauses are checked after the scan.
  LiteralMatcher literals_;                              // distinct folded strings
  std::vector<std::vector<uint32_t>> leading_patterns_;  // literal -> patterns it leads
  std::vector<uint32_t> clause_begin_;  // pattern -> first clause; one extra at the end
  std::vector<std::vector<uint32_t>> clause_literals_;  // clause -> its strings' literals
  std::optional<RegexSet> rest_;                        // patterns without clauses
  std::vector<size_t> rest_index_;                      // rest_ index -> pattern index
};

}  // namespace korvath
