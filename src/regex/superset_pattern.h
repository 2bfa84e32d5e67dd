// Translation of a rule pattern into an RE2 pattern that matches every text the
// rule pattern matches (and maybe more), for the one-pass pre-filter of
// RegexSet. Assertions are dropped, back-references become ".*", Unicode classes
// keep their exact ASCII part and take in all of non-ASCII. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvath {

// nullopt when the pattern uses something without a safe translation (extended
// mode, recursion, conditionals, verbs ...): such a pattern is always a candidate.
std::optional<std::string> superset_pattern(std::string_view pattern);

}  // namespace korvath
