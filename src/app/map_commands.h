// The map commands of the command surface: the thirteen database queries, the
// map image and the choice of the database file. The AppState lock is held only
// to take the open database; every query runs on its connection after that lock
// is released (shared_map.h), and a route is searched in the route graph of the
// file as it is at the call. Arguments are decoded before the lock is taken.
#pragma once

#include "app/commands.h"

namespace korvath {

void add_map_commands(CommandRegistry& registry);

}  // namespace korvath
