// LiteralFacts: what a part of a rule pattern tells about the literal text a
// match must contain, built bottom-up while the pattern is parsed, for
// pre-filtering patterns with one multi-string scan of a line. Facts hold for
// ASCII texts only, with strings compared after lower-casing ASCII letters
// (a pattern's case-insensitive letters may match non-ASCII characters). Plain
// values; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvath {

// For every clause, a matching text (lower-cased) contains one of its strings.
using LiteralClauses = std::vector<std::vector<std::string>>;

class LiteralFacts {
 public:
  // Matches nothing but the empty text (anchors, assertions, options).
  static LiteralFacts empty();
  // Matches exactly these bytes, ASCII letters in either case.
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

  // The strongest few clauses, each of strings long enough to be telling;
  // none when nothing useful is known.
  LiteralClauses clauses() const;

 private:
  friend class LiteralSequence;
  // exact_: a match is one of strings_ (sorted, distinct).
  bool exact_ = false;
  std::vector<std::string> strings_;
  LiteralClauses clauses_;

  void add_clause(const std::vector<std::string>& strings);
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
