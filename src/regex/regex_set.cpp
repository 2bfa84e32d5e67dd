/*
 * Compiles the wider translations of the patterns into one RE2 set, so that a single scan of a
 * text rules out most work. Construction sorts the indices into two disjoint ascending lists: set
 * members, found again through set_to_index, and always, which no scan can rule out. matching()
 * merges the scan's hits with the second list. Where there is no set or a scan gives no reliable
 * answer, it returns all indices instead, so doubt adds candidates and drops none.
 */
#include "regex/regex_set.h"

#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <iterator>
#include <optional>

#include "base/utf8.h"
#include "regex/re2_translation.h"

namespace korvath {

namespace {

constexpr int64_t kSetMemoryBytes = 64 << 20;

}  // namespace

struct RegexSet::Impl {
  // Empty when nothing could be added or the set did not compile; always then holds every index.
  std::optional<re2::RE2::Set> set;
  std::vector<size_t> set_to_index;  // RE2 set member -> pattern index
  std::vector<size_t> always;        // ascending
};

RegexSet::RegexSet(std::span<const std::string> patterns)
    : impl_(std::make_unique<Impl>()), size_(patterns.size()) {
  re2::RE2::Options options;
  options.set_log_errors(false);
  options.set_max_mem(kSetMemoryBytes);
  impl_->set.emplace(options, re2::RE2::UNANCHORED);
  for (size_t i = 0; i < patterns.size(); ++i) {
    std::optional<std::string> translated = superset_pattern(patterns[i]);
    // Checked alone first: one translation too large for RE2 must not make the
    // whole set fail to compile.
    if (translated && re2::RE2(*translated, options).ok() &&
        impl_->set->Add(*translated, nullptr) >= 0) {
      // RE2 numbers members in the order added: if only patterns 0 and 2 get in, this holds {0, 2}
      // and hit 1 means pattern 2.
      impl_->set_to_index.push_back(i);
    } else {
      impl_->always.push_back(i);
    }
  }
  if (impl_->set_to_index.empty() || !impl_->set->Compile()) {
    impl_->set.reset();
    impl_->always.clear();
    for (size_t i = 0; i < patterns.size(); ++i) impl_->always.push_back(i);
    impl_->set_to_index.clear();
  }
}

RegexSet::RegexSet(RegexSet&&) noexcept = default;
RegexSet& RegexSet::operator=(RegexSet&&) noexcept = default;
RegexSet::~RegexSet() = default;

bool RegexSet::always_candidate(size_t index) const {
  return std::binary_search(impl_->always.begin(), impl_->always.end(), index);
}

std::vector<size_t> RegexSet::matching(std::string_view text) const {
  std::vector<size_t> out;
  if (!impl_->set) return impl_->always;
  // RE2 and PCRE2 treat malformed UTF-8 differently, so such a text gets every
  // pattern as a candidate.
  bool everything = invalid_utf8_at(text).has_value();
  std::vector<int> hits;
  if (!everything) {
    re2::RE2::Set::ErrorInfo error{};
    // Match() also returns false for a plain miss; only the error kind tells a scan that gave up
    // from that.
    if (!impl_->set->Match(text, &hits, &error) && error.kind != re2::RE2::Set::kNoError) {
      everything = true;
    }
  }
  if (everything) {
    out.resize(size_);
    for (size_t i = 0; i < size_; ++i) out[i] = i;
    return out;
  }
  out.reserve(hits.size() + impl_->always.size());
  for (int hit : hits) out.push_back(impl_->set_to_index[static_cast<size_t>(hit)]);
  // RE2 promises no order of hits, and std::merge needs both inputs sorted.
  std::sort(out.begin(), out.end());
  std::vector<size_t> merged;
  merged.reserve(out.size() + impl_->always.size());
  std::merge(out.begin(), out.end(), impl_->always.begin(), impl_->always.end(),
             std::back_inserter(merged));
  return merged;
}

}  // namespace korvath
