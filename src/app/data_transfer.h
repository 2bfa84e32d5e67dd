// Moving or removing the player's stored data as a whole: export of the settings,
// profile and plugin storage files into a zip archive, import of such an archive
// into the data folder, and the wipe of the per-user folders followed by a
// restart. Export and the writing half of import run with the AppState lock held
// by their caller; reading an import archive and the wipe take no lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "app/commands.h"
#include "base/result.h"
#include "base/zip.h"
#include "host/app_handle.h"

namespace korvath {

// Writes "settings.json", "profiles/{file}" and "plugins/{folder}/storage.json"
// of data_dir into a deflate zip at dest_path, through a temporary file renamed
// into place only when the archive is complete. A file that cannot be read fails
// the export with its entry name ("Failed to read {}: {}").
Status export_archive(const std::filesystem::path& data_dir, std::string_view dest_path);

// The accepted entries of an import archive, in archive order, read whole and
// checked: nothing is unpacked past the archive caps, and nothing is written.
struct ImportedFile {
  std::string name;  // as stored, e.g. "profiles/{file}"
  std::string bytes;
};

// The caps of an import archive (entry count, each entry's and the whole
// archive's unpacked size); past one the import is refused.
inline constexpr ZipLimits kImportLimits{};

// Reads the archive at zip_path without touching the data folder; run without
// the AppState lock. Errors: "Failed to open import file: {}", "Invalid zip
// file: {}", "Zip entry error: {}", "Failed to create {}: {}", "Failed to write {}: {}".
Result<std::vector<ImportedFile>> read_import_archive(std::string_view zip_path,
                                                      const ZipLimits& limits = kImportLimits);

// Writes the files into state.data_dir, each replacing its file whole, after
// checking that no target is a folder. Answers the count of files written. When
// a "settings.json" was written, the settings in force become the imported ones,
// so that a later settings write keeps the import.
Result<int32_t> write_imported_files(AppState& state, const std::vector<ImportedFile>& files);

// Empties the application's data, configuration, local-data and cache folders
// (each once, each kept). A folder is emptied only when its real path ends in the
// application identifier and is neither "/" nor the resolver's home folder; links
// inside are removed, never followed. Diagnostics go to `diagnostics`, one line each.
void empty_local_data_folders(const PathResolver& paths, std::ostream& diagnostics);

// export_settings, import_settings, wipe_all_local_data.
void add_data_transfer_commands(CommandRegistry& registry);

}  // namespace korvath
