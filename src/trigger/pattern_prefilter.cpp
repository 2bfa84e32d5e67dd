#include "trigger/pattern_prefilter.h"

#include <algorithm>
#include <unordered_map>

namespace korvath {

namespace {

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

PatternPrefilter::PatternPrefilter(std::span<const std::string> patterns) : size_(patterns.size()) {
  if (patterns.empty()) return;
  ascii_.emplace(patterns, FactsFor::ascii_text);
  other_.emplace(patterns, FactsFor::any_text);
}

std::vector<size_t> PatternPrefilter::matching(std::string_view text) const {
  if (size_ == 0) return {};
  return is_ascii(text) ? ascii_->matching(text) : other_->matching(text);
}

PatternPrefilter::Filter::Filter(std::span<const std::string> patterns, FactsFor texts)
    : clauses_needed(patterns.size(), 0) {
  std::vector<std::string> strings;
  std::unordered_map<std::string, uint32_t> string_ids;
  std::vector<std::string> rest_patterns;
  for (size_t i = 0; i < patterns.size(); ++i) {
    const LiteralClauses clauses = required_literals(patterns[i], texts);
    if (clauses.empty()) {
      rest_patterns.push_back(patterns[i]);
      rest_index.push_back(i);
      continue;
    }
    clauses_needed[i] = static_cast<uint32_t>(clauses.size());
    for (const std::vector<std::string>& clause : clauses) {
      const auto clause_id = static_cast<uint32_t>(clause_pattern.size());
      clause_pattern.push_back(static_cast<uint32_t>(i));
      for (const std::string& s : clause) {
        auto [it, added] = string_ids.try_emplace(s, static_cast<uint32_t>(strings.size()));
        if (added) {
          strings.push_back(s);
          literal_clauses.emplace_back();
        }
        literal_clauses[it->second].push_back(clause_id);
      }
    }
  }
  literals = LiteralMatcher(strings);
  if (!rest_patterns.empty()) rest.emplace(rest_patterns);
}

std::vector<size_t> PatternPrefilter::Filter::matching(std::string_view text) const {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  std::vector<size_t> out;
  std::vector<bool> literal_seen(literal_clauses.size(), false);
  std::vector<bool> clause_met(clause_pattern.size(), false);
  std::vector<uint32_t> met(clauses_needed.size(), 0);
  literals.for_each_occurrence(lowered, [&](size_t literal) {
    if (literal_seen[literal]) return;
    literal_seen[literal] = true;
    for (uint32_t clause : literal_clauses[literal]) {
      if (clause_met[clause]) continue;
      clause_met[clause] = true;
      const uint32_t pattern = clause_pattern[clause];
      if (++met[pattern] == clauses_needed[pattern]) out.push_back(pattern);
    }
  });
  if (rest) {
    for (size_t index : rest->matching(text)) out.push_back(rest_index[index]);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace korvath
