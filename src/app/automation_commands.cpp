/*
 * Installs the timer, vitals and sound file handlers into the caller's registry, one group after
 * another.
 */
#include "app/automation_commands.h"

#include "app/sound_file.h"
#include "app/timer_commands.h"
#include "app/vitals_commands.h"

namespace korvath {

void add_automation_commands(CommandRegistry& registry) {
  add_timer_commands(registry);
  add_vitals_commands(registry);
  add_sound_file_command(registry);
}

}  // namespace korvath
