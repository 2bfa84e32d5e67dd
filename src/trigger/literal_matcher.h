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
  // Patterns must be non-empty and distinct; their index is their id. With
  // `ascii_caseless`, the patterns hold no upper-case ASCII letter and a text's
  // ASCII letters match them in either case.
  explicit LiteralMatcher(std::span<const std::string> patterns, bool ascii_caseless = false);

  size_t size() const { return lengths_.size(); }

  // starts[i] = byte offset of the leftmost occurrence of pattern i in text,
  // or npos when it does not occur. `starts` is resized to size().
  void find_leftmost(std::string_view text, std::vector<size_t>& starts) const;

  static constexpr size_t npos = static_cast<size_t>(-1);

  // Calls found(id, end) at every occurrence of every pattern in text, `end`
  // being the offset just past it, in order of `end`; a pattern found several
  // times is reported each time.
  template <typename Found>
  void for_each_occurrence(std::string_view text, Found&& found) const {
    if (lengths_.empty()) return;
    // Locals, so the loop keeps them in registers whatever `found` touches.
    const uint32_t* const delta = delta_.data();
    const uint16_t* const class_of = class_of_.data();
    const uint32_t dense_end = dense_end_;
    uint32_t code = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const uint32_t cls = class_of[static_cast<unsigned char>(text[i])];
      const uint32_t next = code < dense_end ? delta[code + cls] : sparse_step(code, cls);
      code = next & ~kReports;
      if ((next & kReports) != 0) [[unlikely]] {
        for (uint32_t s = output_[state_of(code)]; s != kNone; s = dict_link_[s]) {
          found(size_t{pattern_at_[s]}, i + 1);
        }
      }
    }
  }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  // Set in a transition's target when patterns end at that state.
  static constexpr uint32_t kReports = 0x80000000u;

  struct Edge {
    uint32_t cls;
    uint32_t target;  // a code
  };

  // States are numbered breadth-first. The shallow ones, where a scan spends
  // nearly all its time, have a full transition row; deeper ones keep only
  // their trie edges and fall back along failure links, which bounds the
  // table's size for long patterns. A scan carries a state as its code: the
  // offset of its row for a row state, dense_end_ plus its rank among the
  // others otherwise.
  uint32_t step(uint32_t code, uint32_t cls) const {
    return code < dense_end_ ? delta_[code + cls] : sparse_step(code, cls);
  }
  // The step from a state without a row.
  uint32_t sparse_step(uint32_t code, uint32_t cls) const;

  uint32_t state_of(uint32_t code) const {
    return code < dense_end_ ? code / class_count_ : dense_states_ + (code - dense_end_);
  }
  uint32_t code_of(uint32_t state) const;

  std::array<uint16_t, 256> class_of_{};  // 0: a byte of no pattern
  uint32_t class_count_ = 1;
  uint32_t dense_states_ = 0;
  uint32_t dense_end_ = 0;              // dense_states_ * class_count_
  std::vector<uint32_t> delta_;         // row code + class -> code, kReports marked
  std::vector<uint32_t> sparse_begin_;  // rank -> first trie edge; one extra at the end
  std::vector<Edge> edges_;             // trie edges of the other states, sorted by class
  std::vector<uint32_t> sparse_fail_;   // rank -> code of the longest proper suffix state
  std::vector<uint32_t> pattern_at_;    // state -> pattern ending exactly here, or kNone
  std::vector<uint32_t> output_;        // state -> itself or nearest suffix state with a pattern
  std::vector<uint32_t> dict_link_;     // state -> nearest shorter suffix state with a pattern
  std::vector<size_t> lengths_;
};

}  // namespace korvath
