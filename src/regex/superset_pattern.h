// Translation of a rule pattern into an RE2 pattern that matches every text the
// rule pattern matches (and maybe more), for the one-pass pre-filter of
// RegexSet. Assertions are dropped, back-references become ".*", Unicode classes
// keep their exact ASCII part and take in all of non-ASCII. The same reading
// also gives the literal strings a match must contain. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "regex/literal_facts.h"

namespace korvath {

// nullopt when the pattern uses something without a safe translation (extended
// mode, recursion, conditionals, verbs ...): such a pattern is always a candidate.
std::optional<std::string> superset_pattern(std::string_view pattern);

// For a text the pattern matches: the text's folded form (fold_for_literals)
// holds one string of every clause. No clauses when nothing useful is known or
// the pattern has no translation.
LiteralClauses required_literals(std::string_view pattern);

}  // namespace korvath
