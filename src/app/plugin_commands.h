// The plugin commands: listing, versions, file reads, per-plugin storage, install
// from a folder or a downloaded zip, uninstall and zipping for upload. Each runs as
// a task and does its plugin-folder work under the AppState lock, which it never
// holds across a download or an unpack.
#pragma once

#include "app/commands.h"

namespace korvath {

void add_plugin_commands(CommandRegistry& registry);

}  // namespace korvath
