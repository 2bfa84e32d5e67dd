// Reading one file of a plugin's folder for the page, refusing every name that
// would lead out of it: the folder and the file are both resolved (links
// followed) and the file must lie inside the folder, component by component.
// Callers serialise it with the other plugin-folder work; any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvath {

// The file's whole text (strict UTF-8; a byte-order mark is kept). Errors:
// "Invalid plugin ID", "Invalid file name", "Plugin directory not found: {}",
// "File not found: {}", "Path traversal detected", "Failed to read file: {}".
Result<std::string> read_plugin_file(const std::filesystem::path& data_dir, std::string_view plugin_id,
                                     std::string_view file_name);

// Whether `path` is `folder` or lies below it, compared component by component
// (a sibling "p2" is not inside "p"). Both are taken as given.
bool path_is_within(const std::filesystem::path& path, const std::filesystem::path& folder);

// The file to read for an entry directly in a folder whose resolved path is
// `real_folder`: the entry itself when it is a file, or for a link the resolved path
// of its target when that is a file inside the folder. Nothing for folders and other
// kinds. Never read, with the reason as the error: a link that leads nowhere or out
// of the folder, and a file with more than one link (a hard link may share a file
// that lies elsewhere, as a link to it would).
Result<std::optional<std::filesystem::path>> file_to_read(const std::filesystem::directory_entry& entry,
                                                          const std::filesystem::path& real_folder);

// file_to_read, with each entry it refuses skipped and named on `diagnostics`:
// "[plugin] {doing}: skipped "{name}", {why}".
std::optional<std::filesystem::path> file_in_folder(const std::filesystem::directory_entry& entry,
                                                    const std::filesystem::path& real_folder, std::string_view doing,
                                                    std::ostream& diagnostics);

}  // namespace korvath
