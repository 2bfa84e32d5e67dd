#include "trigger/pattern_prefilter.h"

#include <algorithm>
#include <unordered_map>

#include "regex/re2_translation.h"

namespace korvath {

namespace {

// Per-thread working state of one filtering, reused so that a line costs no
// clearing proportional to the number of patterns: an entry counts only when
// its stamp equals the current run's.
struct Scratch {
  uint64_t run = 0;
  std::string folded;
  std::vector<uint64_t> literal_seen;
  std::vector<uint64_t> pattern_led;
  std::vector<uint32_t> led;  // patterns whose leading clause holds, in order found

  void start(size_t literals, size_t patterns) {
    ++run;
    if (literal_seen.size() < literals) literal_seen.resize(literals, 0);
    if (pattern_led.size() < patterns) pattern_led.resize(patterns, 0);
    led.clear();
  }
};

Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

}  // namespace

PatternPrefilter::PatternPrefilter(std::span<const std::string> patterns) : size_(patterns.size()) {
  std::vector<std::string> strings;
  std::unordered_map<std::string, uint32_t> string_ids;
  std::vector<std::string> rest_patterns;
  for (size_t i = 0; i < patterns.size(); ++i) {
    clause_begin_.push_back(static_cast<uint32_t>(clause_literals_.size()));
    const LiteralClauses clauses = required_literals(patterns[i]);  // strongest first
    if (clauses.empty()) {
      rest_patterns.push_back(patterns[i]);
      rest_index_.push_back(i);
      continue;
    }
    for (const std::vector<std::string>& clause : clauses) {
      std::vector<uint32_t>& ids = clause_literals_.emplace_back();
      for (const std::string& s : clause) {
        auto [it, added] = string_ids.try_emplace(s, static_cast<uint32_t>(strings.size()));
        if (added) {
          strings.push_back(s);
          leading_patterns_.emplace_back();
        }
        ids.push_back(it->second);
        if (&clause == &clauses.front()) {
          leading_patterns_[it->second].push_back(static_cast<uint32_t>(i));
        }
      }
    }
  }
  clause_begin_.push_back(static_cast<uint32_t>(clause_literals_.size()));
  literals_ = LiteralMatcher(strings);
  if (!rest_patterns.empty()) rest_.emplace(rest_patterns);
}

void PatternPrefilter::matching(std::string_view text, std::vector<size_t>& out) const {
  out.clear();
  if (size_ == 0) return;
  Scratch& s = scratch();
  s.start(leading_patterns_.size(), size_);
  fold_for_literals(text, s.folded);
  literals_.for_each_occurrence(s.folded, [&](size_t literal, size_t) {
    if (s.literal_seen[literal] == s.run) return;
    s.literal_seen[literal] = s.run;
    for (uint32_t pattern : leading_patterns_[literal]) {
      if (s.pattern_led[pattern] == s.run) continue;
      s.pattern_led[pattern] = s.run;
      s.led.push_back(pattern);
    }
  });
  auto holds = [&](uint32_t clause) {
    const std::vector<uint32_t>& ids = clause_literals_[clause];
    return std::any_of(ids.begin(), ids.end(),
                       [&](uint32_t id) { return s.literal_seen[id] == s.run; });
  };
  for (uint32_t pattern : s.led) {
    bool all = true;
    for (uint32_t c = clause_begin_[pattern] + 1; all && c < clause_begin_[pattern + 1]; ++c) {
      all = holds(c);
    }
    if (all) out.push_back(pattern);
  }
  if (rest_) {
    for (size_t index : rest_->matching(text)) out.push_back(rest_index_[index]);
  }
  std::sort(out.begin(), out.end());
}

}  // namespace korvath
