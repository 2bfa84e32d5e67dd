// Moving or removing the player's stored data as a whole: export of the settings,
// profile and plugin storage files into a zip archive, import of such an archive
// into the data folder, and the wipe of the per-user folders followed by a
// restart. Export and import run with the AppState lock held by their caller;
// the wipe takes no lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string_view>

#include "app/app_handle.h"
#include "app/app_state.h"
#include "app/commands.h"
#include "base/result.h"

namespace korvath {

// Writes "settings.json", "profiles/{file}" and "plugins/{folder}/storage.json"
// of data_dir into a deflate zip at dest_path, through a temporary file renamed
// into place only when the archive is complete. A file that cannot be read fails
// the export with its entry name ("Failed to read {}: {}").
Status export_archive(const std::filesystem::path& data_dir, std::string_view dest_path);

// Unpacks the accepted entries of the archive at zip_path into state.data_dir,
// each checked whole before it replaces its file. Answers the count of files
// written. When a "settings.json" was written, the settings in force become the
// imported ones, so that a later settings write keeps the import.
Result<int32_t> import_archive(AppState& state, std::string_view zip_path);

// Empties the application's data, configuration, local-data and cache folders
// (each once, each kept). A folder is emptied only when its real path ends in the
// application identifier and is neither "/" nor the home folder; links inside are
// removed, never followed. Diagnostics go to `diagnostics`, one line each.
void empty_local_data_folders(const PathResolver& paths, std::ostream& diagnostics);

// export_settings, import_settings, wipe_all_local_data.
void add_data_transfer_commands(CommandRegistry& registry);

}  // namespace korvath
