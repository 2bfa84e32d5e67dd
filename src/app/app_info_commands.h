// Commands about the program itself: its version, the update information from the
// version gate, its change log, and opening an http/https address in the user's
// browser. None of them touches AppState.
#pragma once

#include "app/commands.h"

namespace korvath {

// Installs get_app_version, get_update_info, open_external_url and get_changelog.
void add_app_info_commands(CommandRegistry& registry);

}  // namespace korvath
