/*
 * Builds the complete registry by passing one empty CommandRegistry through each subsystem's add
 * function and returning it by value.
 */
#include "app/alias_commands.h"
#include "app/app_info_commands.h"
#include "app/automation_commands.h"
#include "app/aux_commands.h"
#include "app/commands.h"
#include "app/community_config.h"
#include "app/connection_commands.h"
#include "app/credential_commands.h"
#include "app/data_transfer.h"
#include "app/input_commands.h"
#include "app/map_commands.h"
#include "app/pattern_commands.h"
#include "app/plugin_commands.h"
#include "app/session_log_commands.h"
#include "app/settings_commands.h"

namespace korvath {

// A name that disagrees with command_table() makes the add call throw std::logic_error, which
// leaves this function uncaught. Installing a name twice is not an error: the later handler
// replaces the earlier.
CommandRegistry build_command_registry() {
  CommandRegistry registry;
  add_settings_commands(registry);
  add_data_transfer_commands(registry);
  add_alias_commands(registry);
  add_connection_commands(registry);
  add_input_commands(registry);
  add_automation_commands(registry);
  add_plugin_commands(registry);
  add_app_info_commands(registry);
  add_credential_commands(registry);
  add_session_log_commands(registry);
  add_aux_commands(registry);
  add_map_commands(registry);
  add_community_commands(registry);
  add_pattern_commands(registry);
  return registry;
}

}  // namespace korvath
