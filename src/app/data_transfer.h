// Moving or removing the player's stored data as a whole: export of the settings,
// profile and plugin storage files into a zip archive, import of such an archive
// into the data folder, and the wipe of the per-user folders followed by a
// restart. Export runs with the AppState lock held by its caller. An import reads
// the archive and writes every file beside its target without the lock, then puts
// the files in place (renames) a batch at a time under it; the wipe takes no lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <span>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "app/commands.h"
#include "base/atomic_file.h"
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

// Writes each file beside its target in `data_dir` and flushes them all, after
// checking that no target is a folder; nothing is in place yet, and a failure
// leaves nothing behind ("Failed to create {}: {}", "Failed to write {}: {}").
// Run without the AppState lock.
Result<std::vector<StagedFile>> stage_imported_files(const std::filesystem::path& data_dir,
                                                     const std::vector<ImportedFile>& files);

// How many staged files go in place per hold of the lock.
inline constexpr std::size_t kImportBatch = 256;

// Under the lock: puts the staged files in place, each replacing its file whole,
// and answers how many went (all of them, or those before a failed rename, with
// its text). When "settings.json" went in place, the settings in force become the
// imported ones, so that a later settings write keeps the import.
std::pair<std::size_t, Status> put_staged_files_in_place(AppState& state, std::span<StagedFile> files);

// Empties the application's data, configuration, local-data and cache folders
// (each once, each kept). A folder is emptied only when its real path ends in the
// application identifier and is neither "/" nor the resolver's home folder; links
// inside are removed, never followed. Diagnostics go to `diagnostics`, one line each.
void empty_local_data_folders(const PathResolver& paths, std::ostream& diagnostics);

// export_settings, import_settings, wipe_all_local_data.
void add_data_transfer_commands(CommandRegistry& registry);

}  // namespace korvath
