// Per-plugin key/value storage in the plugin folder's "storage.json": one JSON
// object from key to any JSON value, written pretty with the keys of every object
// sorted, through a temporary file renamed into place, so a read never sees half a
// store. A value the store could not read back is refused before anything is
// written. A file that does not parse is reported by a read; a write keeps it
// aside as "storage.json.invalid" (the newest few such copies are kept) and starts
// a new store, so the player's data stays and the plugin works again. Callers
// serialise the calls on one plugin (its folder lock); any thread.
#pragma once

#include <filesystem>
#include <iostream>
#include <ostream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "json/reader.h"
#include "plugin/file_ops.h"

namespace korvath {

// The deepest a stored value may nest (a list or object counts one level, its
// content the next), so that the whole store stays within the reader's limit.
inline constexpr int kMaxStoredValueDepth = json::kMaxDepth - 1;

// The stored value, or null when the file or the key is absent. Errors: "Invalid
// plugin ID", "Failed to read storage: {}", "Failed to parse storage: {}".
Result<nlohmann::json> read_storage_value(const std::filesystem::path& data_dir, std::string_view plugin_id,
                                          std::string_view key, const PluginFileOps& ops = real_plugin_file_ops());

// Puts the value under the key; the plugin folder is never created. An unparsable
// file is kept aside first, with a "[plugin]" line on `diagnostics`; keeping it
// fails only when the file itself cannot be renamed. Errors:
// "Invalid plugin ID", "Value is nested too deeply to store: ...", "Failed to read
// storage: {}", "Failed to write storage: {}".
Status write_storage_value(const std::filesystem::path& data_dir, std::string_view plugin_id,
                           std::string_view key, nlohmann::json value,
                           const PluginFileOps& ops = real_plugin_file_ops(), std::ostream& diagnostics = std::cerr);

// Removes the key (an absent key is no error) and rewrites an existing file in
// the written form; creates no file. An unparsable file is kept aside as by a
// write, and the new store is empty. Errors as for writing.
Status delete_storage_value(const std::filesystem::path& data_dir, std::string_view plugin_id,
                            std::string_view key, const PluginFileOps& ops = real_plugin_file_ops(),
                            std::ostream& diagnostics = std::cerr);

}  // namespace korvath
