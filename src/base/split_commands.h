// The split of a command line into commands at ";" ("\;" stands for a literal
// ";"), shared by the alias engine and the command pipeline. Pure; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvath {

// The trimmed commands of text. One leading ";" is ignored; empty commands in
// the middle and at the end are kept; a text without any non-empty command
// gives none.
std::vector<std::string> split_commands(std::string_view text);

}  // namespace korvath
