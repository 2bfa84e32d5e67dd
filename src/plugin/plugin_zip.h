// Packing one installed plugin into a zip archive in memory for upload: the files
// lying directly in its folder, under their bare names, deflated, without the
// store's files (the player's stored values never leave with the plugin). A link
// is packed only when it leads to a file inside the plugin's folder, and a file
// with more than one link never. Callers serialise it with the other work on that
// plugin's folder; any thread.
#pragma once

#include <filesystem>
#include <iostream>
#include <ostream>
#include <string>
#include <string_view>

#include "base/result.h"
#include "plugin/file_ops.h"

namespace korvath {

// The archive's bytes. Errors: "Invalid plugin ID", "Plugin not found", "Failed
// to read plugin dir: {}", "Failed to read {}: {}", "Zip error: {}", "Zip write
// error: {}", "Zip finish error: {}". A file whose name is not UTF-8 is left out;
// a link leading elsewhere or a file with more than one link is left out with a
// "[plugin]" line on `diagnostics`.
Result<std::string> zip_plugin_dir(const std::filesystem::path& data_dir, std::string_view plugin_id,
                                   const PluginFileOps& ops = real_plugin_file_ops(),
                                   std::ostream& diagnostics = std::cerr);

// Bytes as a compact JSON array of numbers from 0 to 255.
std::string byte_array_json(std::string_view bytes);

}  // namespace korvath
