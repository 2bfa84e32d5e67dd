// The session log commands: log_start, log_append, log_stop and pick_log_folder
// write the one open log kept in AppState (under its lock, so appended lines keep
// the lock's arrival order), and get_open_log names it; list_log_files,
// read_log_file (whole or in bounded parts) and delete_log_file browse the logs.
// All run as tasks.
#pragma once

#include "app/commands.h"

namespace korvath {

void add_session_log_commands(CommandRegistry& registry);

}  // namespace korvath
