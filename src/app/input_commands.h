// The command-input commands of the command bridge: send_command (typed lines,
// with the speedwalk forms recognised at the start of the line) and the three
// speedwalk commands. All run as tasks on the runtime and take no lock of their own
// beyond the short steps of the pipeline and the speedwalk.
#pragma once

#include "app/commands.h"

namespace korvath {

void add_input_commands(CommandRegistry& registry);

}  // namespace korvath
