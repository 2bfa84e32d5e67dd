// LiteralFacts: what a part of a rule pattern tells about the literal text a
// match must contain, built bottom-up while the pattern is parsed, for
// pre-filtering patterns with one multi-string scan of a line. Facts speak of
// the folded text (fold_for_literals), so one string stands for every way a
// case-insensitive letter can match. Plain values; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvath {

// For every clause, the folded form of a matching text contains one of its
// strings.
using LiteralClauses = std::vector<std::vector<std::string>>;

// The folded form of a text, into `out`: ASCII letters lower-cased, and each
// non-ASCII character that a case-insensitive ASCII letter matches (KELVIN
// SIGN, LATIN SMALL LETTER LONG S) replaced by that letter; other bytes kept.
void fold_for_literals(std::string_view text, std::string& out);

class LiteralFacts {
 public:
  // Matches nothing but the empty text (anchors, assertions, options).
  static LiteralFacts empty();
  // Matches exactly these ASCII bytes, letters in either case.
  static LiteralFacts text(std::string_view bytes);
  // Nothing known: a character class, a back-reference, ...
  static LiteralFacts unknown();

  // This part or `other`.
  LiteralFacts or_else(const LiteralFacts& other) const;
  // Repeated at least `min` times; `at_most_once` for "?".
  LiteralFacts repeated(uint32_t min, bool at_most_once) const;
  // A look-around assertion with this part inside: matches the empty text, and
  // a positive one also makes the text contain what this part matched.
  LiteralFacts asserted(bool positive) const;

  // The strongest few clauses, strongest first, when together they are telling
  // enough to filter with; none otherwise.
  LiteralClauses clauses() const;

 private:
  friend class LiteralSequence;
  // exact_: a match is one of strings_ (sorted, distinct).
  bool exact_ = false;
  std::vector<std::string> strings_;
  LiteralClauses clauses_;

  void add_clause(const std::vector<std::string>& strings);
  LiteralClauses all_clauses() const;
};

// The facts of parts matched one after the other. Exact parts next to each
// other join into longer strings; a run of them too large to join further
// becomes a clause and a new run starts.
class LiteralSequence {
 public:
  void append(const LiteralFacts& part);
  LiteralFacts finish() &&;

 private:
  bool whole_exact_ = true;
  std::vector<std::string> run_{""};  // the exact parts since the last inexact one
  LiteralFacts facts_;                // collects the clauses
};

}  // namespace korvath
