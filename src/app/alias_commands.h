// The alias command of the command bridge: preview_alias, which the page's alias
// wizard uses to try one alias definition on a sample input. Runs on the main
// thread and touches no shared state.
#pragma once

#include "app/commands.h"

namespace korvath {

void add_alias_commands(CommandRegistry& registry);

}  // namespace korvath
