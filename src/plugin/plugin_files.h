// Reading one file of a plugin's folder for the page, refusing every name that
// would lead out of it: the folder and the file are both resolved (links
// followed) and the file must lie inside the folder, component by component.
// Callers serialise it with the other plugin-folder work; any thread.
#pragma once

#include <filesystem>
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

}  // namespace korvath
