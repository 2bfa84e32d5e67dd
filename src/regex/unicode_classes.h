// The code points that rule patterns' "\w" and "\d" match, read from PCRE2
// itself (once, on first use), so an RE2 translation of a pattern matches the
// very same characters whatever Unicode tables each library was built with.
// Thread-safe; the sets live for the program's life.
#pragma once

#include "regex/code_point_set.h"

namespace korvath {

const CodePointSet& word_characters();  // "\w"
const CodePointSet& decimal_digits();   // "\d"

}  // namespace korvath
