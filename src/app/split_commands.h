// Text helpers of command input: Unicode white-space trimming and the split of
// a command line into commands at ";" ("\;" stands for a literal ";").
// Pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvath {

// A code point with the Unicode White_Space property.
bool is_white_space(char32_t c);

// The text without white space at either end (a view into text).
std::string_view trim_white_space(std::string_view text);

// The trimmed commands of text. One leading ";" is ignored; empty commands in
// the middle and at the end are kept; a text without any non-empty command
// gives none.
std::vector<std::string> split_commands(std::string_view text);

}  // namespace korvath
