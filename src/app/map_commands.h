// The map commands of the command surface: the thirteen database queries, the
// map image and the choice of the database file. Every query runs on the
// connection while the AppState lock is held and is encoded after it is
// released; a route is searched in the open file's route graph after the lock is
// released. Arguments are decoded before the lock is taken.
#pragma once

#include "app/commands.h"
#include "vorl/map_db.h"

namespace korvath {

void add_map_commands(CommandRegistry& registry);

}  // namespace korvath
