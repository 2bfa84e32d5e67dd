// The settings and profile commands: get_settings, save_settings, get_profiles,
// get_profile, save_profile, delete_profile and load_profile. Each runs as a task
// and holds the AppState lock for its file work; files are written before the
// state changes.
#pragma once

#include "app/commands.h"

namespace korvath {

void add_settings_commands(CommandRegistry& registry);

}  // namespace korvath
