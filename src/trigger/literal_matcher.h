// LiteralMatcher: finds, in one pass over a text, the occurrences of many byte
// strings (an Aho–Corasick automaton over byte classes), so plain triggers and
// the literals of regular-expression triggers cost one scan per line however
// many there are. Exact byte comparison. Immutable after construction; any
// number of threads may search.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvath {

class LiteralMatcher {
 public:
  LiteralMatcher() = default;
  // Patterns must be non-empty and distinct; their index is their id.
  explicit LiteralMatcher(std::span<const std::string> patterns);

  size_t size() const { return lengths_.size(); }

  // starts[i] = byte offset of the leftmost occurrence of pattern i in text,
  // or npos when it does not occur. `starts` is resized to size().
  void find_leftmost(std::string_view text, std::vector<size_t>& starts) const;

  static constexpr size_t npos = static_cast<size_t>(-1);

  // Calls found(id) at every occurrence of every pattern in text, in order of
  // the occurrences' ends; a pattern found several times is reported each time.
  template <typename Found>
  void for_each_occurrence(std::string_view text, Found&& found) const {
    if (lengths_.empty()) return;
    uint32_t state = 0;
    for (const char c : text) {
      state = delta_[state * class_count_ + class_of_[static_cast<unsigned char>(c)]];
      for (uint32_t s = pattern_at_[state] != kNone ? state : dict_link_[state]; s != kNone;
           s = dict_link_[s]) {
        found(static_cast<size_t>(pattern_at_[s]));
      }
    }
  }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;

  std::array<uint16_t, 256> class_of_{};  // 0: a byte of no pattern
  uint32_t class_count_ = 1;
  std::vector<uint32_t> delta_;       // state * class_count_ + class -> state
  std::vector<uint32_t> pattern_at_;  // state -> pattern ending exactly here, or kNone
  std::vector<uint32_t> dict_link_;   // state -> nearest shorter suffix state with a pattern
  std::vector<size_t> lengths_;
};

}  // namespace korvath
