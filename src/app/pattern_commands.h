// check_patterns: the rule editors ask the back end's own regular-expression
// engine whether patterns compile, so a pattern means on the page what it means
// to the trigger and alias engines. Argument `patterns`, a list of texts; answer
// a list as long, each entry null when that pattern compiles, else the engine's
// reason. Touches no shared state; any thread.
#pragma once

#include "app/commands.h"

namespace korvath {

void add_pattern_commands(CommandRegistry& registry);

}  // namespace korvath
