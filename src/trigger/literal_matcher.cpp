#include "trigger/literal_matcher.h"

#include <map>

namespace korvath {

namespace {

// States this close to the root get a full transition row: a scan rarely goes
// deeper, and the rows stay at most this many per pattern however long it is.
constexpr uint32_t kDenseDepth = 8;
// And the rows never take more than this many entries (64 MiB).
constexpr size_t kMaxRowEntries = size_t{1} << 24;

}  // namespace

uint32_t LiteralMatcher::sparse_step(uint32_t code, uint32_t cls) const {
  while (code >= dense_end_) {
    const uint32_t k = code - dense_end_;
    for (uint32_t e = sparse_begin_[k]; e < sparse_begin_[k + 1]; ++e) {
      if (edges_[e].cls == cls) return edges_[e].target;
    }
    code = sparse_fail_[k];
  }
  return delta_[code + cls];
}

uint32_t LiteralMatcher::code_of(uint32_t state) const {
  const uint32_t code =
      state < dense_states_ ? state * class_count_ : dense_end_ + (state - dense_states_);
  return output_[state] != kNone ? code | kReports : code;
}

LiteralMatcher::LiteralMatcher(std::span<const std::string> patterns, bool ascii_caseless) {
  // Bytes that occur in no pattern share class 0.
  for (const std::string& p : patterns) {
    for (unsigned char c : p) {
      if (class_of_[c] == 0) class_of_[c] = static_cast<uint16_t>(class_count_++);
    }
  }
  if (ascii_caseless) {
    for (unsigned char c = 'A'; c <= 'Z'; ++c) class_of_[c] = class_of_[c | 0x20];
  }

  // The trie, with sparse edges, in insertion order.
  std::vector<std::map<uint32_t, uint32_t>> trie(1);
  std::vector<uint32_t> trie_pattern(1, kNone);
  lengths_.reserve(patterns.size());
  for (size_t id = 0; id < patterns.size(); ++id) {
    uint32_t state = 0;
    for (unsigned char c : patterns[id]) {
      const uint32_t cls = class_of_[c];
      auto [it, added] = trie[state].try_emplace(cls, static_cast<uint32_t>(trie.size()));
      if (added) {
        trie.emplace_back();
        trie_pattern.push_back(kNone);
      }
      state = it->second;
    }
    trie_pattern[state] = static_cast<uint32_t>(id);
    lengths_.push_back(patterns[id].size());
  }

  // Renumber breadth-first, so the shallow states come first.
  const auto states = static_cast<uint32_t>(trie.size());
  std::vector<uint32_t> order{0};
  std::vector<uint32_t> renumbered(states, 0);
  std::vector<uint32_t> depth{0};
  dense_states_ = 1;
  for (size_t i = 0; i < order.size(); ++i) {
    for (const auto& [cls, child] : trie[order[i]]) {
      renumbered[child] = static_cast<uint32_t>(order.size());
      order.push_back(child);
      depth.push_back(depth[i] + 1);
      const bool fits = (dense_states_ + size_t{1}) * class_count_ <= kMaxRowEntries;
      if (depth.back() <= kDenseDepth && fits) ++dense_states_;
    }
  }
  dense_end_ = dense_states_ * class_count_;

  // Trie edges and patterns by new number.
  std::vector<uint32_t> edge_begin(states + 1, 0);
  std::vector<Edge> trie_edges;
  pattern_at_.assign(states, kNone);
  for (uint32_t s = 0; s < states; ++s) {
    edge_begin[s] = static_cast<uint32_t>(trie_edges.size());
    for (const auto& [cls, child] : trie[order[s]]) trie_edges.push_back({cls, renumbered[child]});
    pattern_at_[s] = trie_pattern[order[s]];
  }
  edge_begin[states] = static_cast<uint32_t>(trie_edges.size());

  // Failure and dictionary links, breadth-first: every state a link leads to is
  // shallower and already complete. Transitions here are by state number.
  std::vector<uint32_t> fail(states, 0);
  std::vector<uint32_t> row(size_t{dense_states_} * class_count_, 0);
  auto go = [&](uint32_t state, uint32_t cls) {
    for (;;) {
      if (state < dense_states_) return row[size_t{state} * class_count_ + cls];
      for (uint32_t e = edge_begin[state]; e < edge_begin[state + 1]; ++e) {
        if (trie_edges[e].cls == cls) return trie_edges[e].target;
      }
      state = fail[state];
    }
  };
  dict_link_.assign(states, kNone);
  output_.assign(states, kNone);
  for (uint32_t s = 0; s < states; ++s) {
    const uint32_t f = fail[s];
    if (s != 0) dict_link_[s] = pattern_at_[f] != kNone ? f : dict_link_[f];
    output_[s] = pattern_at_[s] != kNone ? s : dict_link_[s];
    if (s < dense_states_) {
      for (uint32_t cls = 0; cls < class_count_; ++cls) {
        row[size_t{s} * class_count_ + cls] = s == 0 ? 0 : go(f, cls);
      }
    }
    for (uint32_t e = edge_begin[s]; e < edge_begin[s + 1]; ++e) {
      const Edge& edge = trie_edges[e];
      fail[edge.target] = s == 0 ? 0 : go(f, edge.cls);
      if (s < dense_states_) row[size_t{s} * class_count_ + edge.cls] = edge.target;
    }
  }

  // The scanning form: codes in place of state numbers.
  delta_.resize(row.size());
  for (size_t i = 0; i < row.size(); ++i) delta_[i] = code_of(row[i]);
  sparse_begin_.reserve(states - dense_states_ + 1);
  sparse_fail_.reserve(states - dense_states_);
  for (uint32_t s = dense_states_; s < states; ++s) {
    sparse_begin_.push_back(static_cast<uint32_t>(edges_.size()));
    for (uint32_t e = edge_begin[s]; e < edge_begin[s + 1]; ++e) {
      edges_.push_back({trie_edges[e].cls, code_of(trie_edges[e].target)});
    }
    sparse_fail_.push_back(code_of(fail[s]) & ~kReports);
  }
  sparse_begin_.push_back(static_cast<uint32_t>(edges_.size()));
}

void LiteralMatcher::find_leftmost(std::string_view text, std::vector<size_t>& starts) const {
  starts.assign(lengths_.size(), npos);
  size_t left = lengths_.size();
  if (left == 0) return;
  uint32_t code = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint32_t next = step(code, class_of_[static_cast<unsigned char>(text[i])]);
    code = next & ~kReports;
    if ((next & kReports) == 0) continue;
    // Occurrences are met in order of their end, which for one pattern is also
    // the order of their start. Once a state on a suffix chain has been
    // reported, the rest of its chain was reported with it.
    for (uint32_t s = output_[state_of(code)]; s != kNone && starts[pattern_at_[s]] == npos;
         s = dict_link_[s]) {
      const uint32_t id = pattern_at_[s];
      starts[id] = i + 1 - lengths_[id];
      if (--left == 0) return;
    }
  }
}

}  // namespace korvath
