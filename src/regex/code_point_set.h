// CodePointSet: a set of Unicode code points as sorted, disjoint, non-adjacent
// ranges, with the few operations character classes need, and its spelling as an
// RE2 class. Plain value; safe from any thread.
#pragma once

#include <string>
#include <vector>

namespace korvath {

inline constexpr char32_t kMaxCodePoint = 0x10FFFF;

// Appends the RE2 escape of one code point: "\x{...}" in upper-case hexadecimal.
void append_re2_escape(std::string& out, char32_t c);

struct CodePointRange {
  char32_t first = 0;
  char32_t last = 0;  // included
  friend bool operator==(const CodePointRange&, const CodePointRange&) = default;
};

class CodePointSet {
 public:
  CodePointSet() = default;
  explicit CodePointSet(std::vector<CodePointRange> ranges);

  void add(char32_t first, char32_t last);
  void add(const CodePointSet& other);
  bool contains(char32_t c) const;
  // Every code point the set does not hold.
  CodePointSet complement() const;
  // The members up to `last`.
  CodePointSet clipped(char32_t last) const;

  const std::vector<CodePointRange>& ranges() const { return ranges_; }
  bool empty() const { return ranges_.empty(); }

  // An RE2 class matching one member; one that matches nothing when empty.
  std::string re2_class() const;

  friend bool operator==(const CodePointSet&, const CodePointSet&) = default;

 private:
  std::vector<CodePointRange> ranges_;
};

}  // namespace korvath
