// A one-pass pre-filter over many rule patterns: matching(text) names the
// patterns that may match the text, a superset of those whose Regex finds a
// match, so a caller confirms only those with their Regex. Built on RE2::Set
// from superset translations; untranslatable patterns are always candidates.
// Immutable after construction; any number of threads may call matching().
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvath {

class RegexSet {
 public:
  explicit RegexSet(std::span<const std::string> patterns);
  RegexSet(RegexSet&&) noexcept;
  RegexSet& operator=(RegexSet&&) noexcept;
  ~RegexSet();

  // Indices into the construction list, ascending.
  std::vector<size_t> matching(std::string_view text) const;

  size_t size() const { return size_; }
  // True when the pattern at index could not be translated and is offered for
  // every text.
  bool always_candidate(size_t index) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  size_t size_ = 0;
};

}  // namespace korvath
