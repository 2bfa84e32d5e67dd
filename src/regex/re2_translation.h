// Translations of a rule pattern (PCRE2 dialect: Unicode classes, "$" only at
// the very end) into RE2 patterns, from one reading of the pattern:
// - exact: finds the same match with the same group spans, in every text of the
//   given kind, or no translation when RE2 cannot do the same (look-around,
//   back-references, atomic groups, POSIX and property classes, ...);
// - superset: matches every text the rule pattern matches, and maybe more, for
//   the one-pass pre-filter of RegexSet;
// - the literal strings every match must contain. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "regex/literal_facts.h"

namespace korvath {

// The texts an exact translation is for: ASCII only, or any valid UTF-8. An
// ASCII translation is cheaper to compile (its classes stay within ASCII) and
// also covers "\b", which RE2 reads by ASCII word characters only.
enum class SubjectKind { ascii, utf8 };

std::optional<std::string> exact_pattern(std::string_view pattern, SubjectKind kind);

// nullopt when the pattern uses something without a safe translation (extended
// mode, recursion, conditionals, verbs ...): such a pattern is always a candidate.
std::optional<std::string> superset_pattern(std::string_view pattern);

// For a text the pattern matches: the text's folded form (fold_for_literals)
// holds one string of every clause. No clauses when nothing useful is known or
// the pattern has no translation.
LiteralClauses required_literals(std::string_view pattern);

}  // namespace korvath
