#include "alias/alias_commands.h"
#include "app/commands.h"
#include "app/data_transfer.h"
#include "app/settings_commands.h"
#include "services/app_info_commands.h"

namespace korvath {

CommandRegistry build_command_registry() {
  CommandRegistry registry;
  add_settings_commands(registry);
  add_data_transfer_commands(registry);
  add_alias_commands(registry);
  add_app_info_commands(registry);
  return registry;
}

}  // namespace korvath
