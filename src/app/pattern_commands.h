// The rule editors ask the back end's own regular-expression engine about
// patterns, so a pattern means on the page what it means to the trigger and alias
// engines. Both take `patterns`, a list of texts, and answer a list as long:
// - check_patterns: each entry null when that pattern compiles, else the engine's
//   reason;
// - match_empty_line: each entry whether that regular expression matches an empty
//   line (false when it does not compile), which a trigger that sends a command
//   must not.
// Touch no shared state; any thread.
#pragma once

#include "app/commands.h"

namespace korvath {

void add_pattern_commands(CommandRegistry& registry);

}  // namespace korvath
