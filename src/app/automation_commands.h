// The commands of the automation subsystem: the timer commands, the vitals
// commands and read_sound_file.
#pragma once

#include "app/commands.h"

namespace korvath {

void add_automation_commands(CommandRegistry& registry);

}  // namespace korvath
