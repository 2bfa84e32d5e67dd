#include "trigger/literal_matcher.h"

#include <deque>
#include <map>

namespace korvath {

LiteralMatcher::LiteralMatcher(std::span<const std::string> patterns) {
  // Bytes that occur in no pattern share class 0.
  for (const std::string& p : patterns) {
    for (unsigned char c : p) {
      if (class_of_[c] == 0) class_of_[c] = static_cast<uint16_t>(class_count_++);
    }
  }

  // The trie, with sparse edges while it is built.
  std::vector<std::map<uint16_t, uint32_t>> edges(1);
  pattern_at_.assign(1, kNone);
  lengths_.reserve(patterns.size());
  for (size_t id = 0; id < patterns.size(); ++id) {
    uint32_t state = 0;
    for (unsigned char c : patterns[id]) {
      const uint16_t cls = class_of_[c];
      auto it = edges[state].find(cls);
      if (it == edges[state].end()) {
        const auto next = static_cast<uint32_t>(edges.size());
        edges[state].emplace(cls, next);
        edges.emplace_back();
        pattern_at_.push_back(kNone);
        state = next;
      } else {
        state = it->second;
      }
    }
    pattern_at_[state] = static_cast<uint32_t>(id);
    lengths_.push_back(patterns[id].size());
  }

  // Breadth-first: failure links, dictionary links and the dense transitions.
  const size_t states = edges.size();
  delta_.assign(states * class_count_, 0);
  dict_link_.assign(states, kNone);
  std::vector<uint32_t> fail(states, 0);
  std::deque<uint32_t> queue;
  for (const auto& [cls, next] : edges[0]) {
    delta_[cls] = next;
    queue.push_back(next);
  }
  while (!queue.empty()) {
    const uint32_t state = queue.front();
    queue.pop_front();
    const uint32_t f = fail[state];
    dict_link_[state] = pattern_at_[f] != kNone ? f : dict_link_[f];
    for (uint32_t cls = 0; cls < class_count_; ++cls) {
      delta_[state * class_count_ + cls] = delta_[f * class_count_ + cls];
    }
    for (const auto& [cls, next] : edges[state]) {
      fail[next] = delta_[f * class_count_ + cls];
      delta_[state * class_count_ + cls] = next;
      queue.push_back(next);
    }
  }
}

void LiteralMatcher::find_leftmost(std::string_view text, std::vector<size_t>& starts) const {
  starts.assign(lengths_.size(), npos);
  if (lengths_.empty()) return;
  size_t left = lengths_.size();
  uint32_t state = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    state = delta_[state * class_count_ + class_of_[static_cast<unsigned char>(text[i])]];
    uint32_t s = pattern_at_[state] != kNone ? state : dict_link_[state];
    // Occurrences are met in order of their end, which for one pattern is also
    // the order of their start. Once a state on a suffix chain has been
    // reported, the rest of its chain was reported with it.
    while (s != kNone && starts[pattern_at_[s]] == npos) {
      const uint32_t id = pattern_at_[s];
      starts[id] = i + 1 - lengths_[id];
      if (--left == 0) return;
      s = dict_link_[s];
    }
  }
}

}  // namespace korvath
