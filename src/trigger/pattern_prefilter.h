// PatternPrefilter: names the rule patterns that may match a line, a superset
// of those whose Regex finds a match, so the trigger engine confirms only those.
// A pattern is named when the folded line holds the literal strings its matches
// must contain, all found by the caller's one scan of the line; patterns without
// such strings go through RegexSet. Immutable after construction; any number of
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

namespace korvath {

class PatternPrefilter {
 public:
  PatternPrefilter() = default;
  explicit PatternPrefilter(std::span<const std::string> patterns);

  // The strings the filter looks for in a line's folded form (fold_for_literals),
  // distinct; a scan reports them by index.
  const std::vector<std::string>& strings() const { return strings_; }

  // Indices into the construction list, ascending, into `out` (emptied first).
  // `scan(found)` calls found(i) at each occurrence of strings()[i] in the
  // folded form of `text`, so the caller's one scan of a line can serve others.
  template <class Scan>
  void matching(std::string_view text, Scan&& scan, std::vector<size_t>& out) const {
    out.clear();
    Pass& pass = begin_pass();
    scan([&](size_t string) { note(pass, string); });
    end_pass(pass, text, out);
  }

  size_t size() const { return size_; }

 private:
  // The working state of one line on one thread.
  struct Pass;
  Pass& begin_pass() const;
  void note(Pass& pass, size_t string) const;
  void end_pass(Pass& pass, std::string_view text, std::vector<size_t>& out) const;

  size_t size_ = 0;
  // A pattern is looked at only when a string of its leading (strongest)
  // clause occurs; its other clauses are checked after the scan.
  std::vector<std::string> strings_;                     // distinct folded strings
  std::vector<std::vector<uint32_t>> leading_patterns_;  // string -> patterns it leads
  std::vector<uint32_t> clause_begin_;  // pattern -> first clause; one extra at the end
  std::vector<std::vector<uint32_t>> clause_literals_;  // clause -> its strings
  std::optional<RegexSet> rest_;                        // patterns without clauses
  std::vector<size_t> rest_index_;                      // rest_ index -> pattern index
};

}  // namespace korvath
