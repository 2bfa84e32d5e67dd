// Per-plugin key/value storage in the plugin folder's "storage.json": one JSON
// object from key to any JSON value, written pretty with the keys of every object
// sorted, through a temporary file renamed into place. A file that does not parse
// is reported and left as it is, never silently replaced. Callers serialise all
// storage calls (the AppState lock); any thread.
#pragma once

#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace korvath {

// The stored value, or null when the file or the key is absent. Errors: "Invalid
// plugin ID", "Failed to read storage: {}", "Failed to parse storage: {}".
Result<nlohmann::json> read_storage_value(const std::filesystem::path& data_dir, std::string_view plugin_id,
                                          std::string_view key);

// Puts the value under the key; the plugin folder is never created. Errors as
// above plus "Failed to write storage: {}".
Status write_storage_value(const std::filesystem::path& data_dir, std::string_view plugin_id,
                           std::string_view key, nlohmann::json value);

// Removes the key (an absent key is no error) and rewrites an existing file in
// the written form; creates no file. Errors as for writing.
Status delete_storage_value(const std::filesystem::path& data_dir, std::string_view plugin_id,
                            std::string_view key);

}  // namespace korvath
