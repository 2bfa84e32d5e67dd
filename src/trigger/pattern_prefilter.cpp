/*
 * Picks the patterns worth confirming on a line. The constructor breaks a pattern into clauses,
 * each a set of alternative strings of which one must occur, and sends patterns without clauses to
 * a RegexSet. A filtering then runs begin_pass(), note() for the strings found and end_pass(), all
 * on one per-thread Pass, so two filterings must not overlap on a thread.
 */
#include "trigger/pattern_prefilter.h"

#include <algorithm>
#include <unordered_map>

#include "regex/re2_translation.h"

namespace korvath {

// Per-thread working state of one filtering, reused so that a line costs no
// clearing proportional to the number of patterns: an entry counts only when
// its stamp equals the current run's.
struct PatternPrefilter::Pass {
  // The first pass runs as 1, so entries filled with 0 count as unseen.
  uint64_t run = 0;
  std::vector<uint64_t> literal_seen;
  std::vector<uint64_t> pattern_led;
  std::vector<uint32_t> led;  // patterns whose leading clause holds, in order found
};

PatternPrefilter::PatternPrefilter(std::span<const std::string> patterns) : size_(patterns.size()) {
  std::unordered_map<std::string, uint32_t> string_ids;
  std::vector<std::string> rest_patterns;
  for (size_t i = 0; i < patterns.size(); ++i) {
    // Recorded for patterns without clauses too, which keeps the list indexable by pattern: clause
    // counts 2, 0, 1 give 0, 2, 2, 3.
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
        auto [it, added] = string_ids.try_emplace(s, static_cast<uint32_t>(strings_.size()));
        if (added) {
          strings_.push_back(s);
          leading_patterns_.emplace_back();
        }
        ids.push_back(it->second);
        // Compares addresses, not contents, so only the first clause leads.
        if (&clause == &clauses.front()) {
          leading_patterns_[it->second].push_back(static_cast<uint32_t>(i));
        }
      }
    }
  }
  clause_begin_.push_back(static_cast<uint32_t>(clause_literals_.size()));
  if (!rest_patterns.empty()) rest_.emplace(rest_patterns);
}

PatternPrefilter::Pass& PatternPrefilter::begin_pass() const {
  // Shared by all filters on the thread. The new run number makes stamps left by another filter or
  // line stale, and the vectors only grow.
  thread_local Pass pass;
  ++pass.run;
  if (pass.literal_seen.size() < strings_.size()) pass.literal_seen.resize(strings_.size(), 0);
  if (pass.pattern_led.size() < size_) pass.pattern_led.resize(size_, 0);
  pass.led.clear();
  return pass;
}

void PatternPrefilter::note(Pass& pass, size_t string) const {
  if (pass.literal_seen[string] == pass.run) return;
  pass.literal_seen[string] = pass.run;
  for (uint32_t pattern : leading_patterns_[string]) {
    // Several strings of a leading clause may occur; the stamp lists the pattern once.
    if (pass.pattern_led[pattern] == pass.run) continue;
    pass.pattern_led[pattern] = pass.run;
    pass.led.push_back(pattern);
  }
}

void PatternPrefilter::end_pass(Pass& pass, std::string_view text, std::vector<size_t>& out) const {
  auto holds = [&](uint32_t clause) {
    const std::vector<uint32_t>& ids = clause_literals_[clause];
    return std::any_of(ids.begin(), ids.end(), [&](uint32_t id) { return pass.literal_seen[id] == pass.run; });
  };
  for (uint32_t pattern : pass.led) {
    bool all = true;
    // Starts at the second clause, since the leading one held when the pattern entered `led`.
    for (uint32_t c = clause_begin_[pattern] + 1; all && c < clause_begin_[pattern + 1]; ++c) {
      all = holds(c);
    }
    if (all) out.push_back(pattern);
  }
  if (rest_) {
    // Patterns without clauses never enter `led`, so the two sources add no duplicates.
    for (size_t index : rest_->matching(text)) out.push_back(rest_index_[index]);
  }
  std::sort(out.begin(), out.end());
}

}  // namespace korvath
