/*
 * Holds code points as sorted ranges with a gap between neighbours, and writes them as RE2 class
 * text. Insertion through add() restores that form each time; the binary search, the complement
 * and the clipping depend on it and do no sorting or merging of their own.
 */
#include "regex/code_point_set.h"

#include <algorithm>

namespace korvath {

void append_re2_escape(std::string& out, char32_t c) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char digits[8];
  int n = 0;
  // Digits come out lowest first and are written backwards below. The body runs once even for 0,
  // which gives "\x{0}".
  do {
    digits[n++] = kDigits[c & 0xF];
    c >>= 4;
  } while (c != 0);
  out += "\\x{";
  while (n > 0) out += digits[--n];
  out += '}';
}

CodePointSet::CodePointSet(std::vector<CodePointRange> ranges) {
  for (const CodePointRange& r : ranges) add(r.first, r.last);
}

void CodePointSet::add(char32_t first, char32_t last) {
  if (first > last) return;
  // The first range that ends at or after first - 1 (so adjacent ones merge).
  auto begin = std::lower_bound(ranges_.begin(), ranges_.end(), first, [](const CodePointRange& r, char32_t c) {
    return r.last + 1 < c;
  });
  auto end = begin;
  // Adding 21 to 29 to {10-20, 30-40} takes in both neighbours, as 20 + 1 reaches 21 and 30 is 29
  // + 1, and leaves {10-40}.
  while (end != ranges_.end() && end->first <= last + 1) {
    first = std::min(first, end->first);
    last = std::max(last, end->last);
    ++end;
  }
  begin = ranges_.erase(begin, end);
  ranges_.insert(begin, {first, last});
}

void CodePointSet::add(const CodePointSet& other) {
  for (const CodePointRange& r : other.ranges_) add(r.first, r.last);
}

bool CodePointSet::contains(char32_t c) const {
  auto it = std::lower_bound(ranges_.begin(), ranges_.end(), c,
                             [](const CodePointRange& r, char32_t x) { return r.last < x; });
  return it != ranges_.end() && it->first <= c;
}

CodePointSet CodePointSet::complement() const {
  CodePointSet out;
  char32_t next = 0;
  for (const CodePointRange& r : ranges_) {
    if (r.first > next) out.ranges_.push_back({next, r.first - 1});
    next = r.last + 1;
  }
  // After a range that ends at kMaxCodePoint, next is already past the limit and no tail is added.
  if (next <= kMaxCodePoint) out.ranges_.push_back({next, kMaxCodePoint});
  return out;
}

CodePointSet CodePointSet::clipped(char32_t last) const {
  CodePointSet out;
  for (const CodePointRange& r : ranges_) {
    if (r.first > last) break;
    out.ranges_.push_back({r.first, std::min(r.last, last)});
  }
  return out;
}

std::string CodePointSet::re2_class() const {
  // RE2 does not accept "[]", so the empty set is written as the exclusion of all code points.
  if (ranges_.empty()) return "[^\\x{0}-\\x{10FFFF}]";
  std::string out = "[";
  for (const CodePointRange& r : ranges_) {
    append_re2_escape(out, r.first);
    if (r.last != r.first) {
      out += '-';
      append_re2_escape(out, r.last);
    }
  }
  out += ']';
  return out;
}

}  // namespace korvath
