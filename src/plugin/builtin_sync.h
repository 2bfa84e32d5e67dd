// Copying the built-in plugins that ship with the program into the per-user
// plugins folder at start: missing files are added, files older than the shipped
// copy refreshed, a plugin's "storage.json" never replaced, nothing deleted. Runs
// on the set-up thread before any command is served; takes no lock.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "base/result.h"
#include "plugin/file_ops.h"

namespace korvath {

inline constexpr std::string_view kBuiltinPluginsFolder = "builtin-plugins";

// One sync from <base>/builtin-plugins into <data folder>/plugins. A base without
// "builtin-plugins" is a success that copies nothing. Errors: "Failed to create
// plugins dir: {}", "Failed to read builtin-plugins dir: {}", "Failed to create
// plugin dir {}: {}" (the last ends the sync part-way).
Status sync_builtin_plugins(const std::filesystem::path& data_dir, const std::filesystem::path& base,
                            const PluginFileOps& ops = real_plugin_file_ops());

// The bases to sync from, in order: the resource folder's "_up_" subfolder or else
// the resource folder itself (whichever holds "builtin-plugins" first), then the
// development folder's parent when it holds one.
std::vector<std::filesystem::path> builtin_plugin_bases(const std::optional<std::filesystem::path>& resource_dir,
                                                        const std::optional<std::filesystem::path>& dev_dir);

}  // namespace korvath
