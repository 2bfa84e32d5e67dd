// PatternPrefilter: names the rule patterns that may match a line, a superset
// of those whose Regex finds a match, so the trigger engine confirms only those.
// A pattern is named when the lower-cased line holds the literal strings its
// matches must contain, all found in one scan of the line; patterns without
// such strings go through RegexSet. ASCII lines and other lines each have their
// own strings, as case-insensitive letters count only on ASCII lines.
// Immutable after construction; any number of threads may call matching().
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "regex/regex_set.h"
#include "regex/superset_pattern.h"
#include "trigger/literal_matcher.h"

namespace korvath {

class PatternPrefilter {
 public:
  PatternPrefilter() = default;
  explicit PatternPrefilter(std::span<const std::string> patterns);

  // Indices into the construction list, ascending.
  std::vector<size_t> matching(std::string_view text) const;

  size_t size() const { return size_; }

 private:
  // The filter for one kind of text.
  struct Filter {
    LiteralMatcher literals;                         // distinct lower-case strings
    std::vector<std::vector<uint32_t>> literal_clauses;  // literal -> clauses naming it
    std::vector<uint32_t> clause_pattern;                // clause -> pattern index
    std::vector<uint32_t> clauses_needed;                // pattern -> its clause count
    std::optional<RegexSet> rest;                        // patterns without clauses
    std::vector<size_t> rest_index;                      // rest index -> pattern index

    Filter(std::span<const std::string> patterns, FactsFor texts);
    std::vector<size_t> matching(std::string_view text) const;
  };

  size_t size_ = 0;
  std::optional<Filter> ascii_;  // lines of ASCII bytes only
  std::optional<Filter> other_;  // every other line
};

}  // namespace korvath
