// The installed plugins' manifests in listing order: built-in first, then by
// load_order, then by id compared byte for byte; a stable sort, so manifests equal
// in all three keep the order of the folder walk. Every call reads every manifest
// afresh. Callers serialise it with the other plugin-folder work (the AppState
// lock); safe from any thread otherwise.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "base/result.h"
#include "plugin/manifest.h"

namespace korvath {

// Folders of <data folder>/plugins holding a readable, valid "manifest.json". A
// missing plugins folder gives an empty list; one that cannot be listed gives
// "Failed to read plugins directory: {}". A manifest that cannot be read or parsed
// leaves its folder out with a line on `warnings`.
Result<std::vector<PluginManifest>> read_plugin_manifests(const std::filesystem::path& data_dir,
                                                          std::ostream& warnings);

void sort_in_listing_order(std::vector<PluginManifest>& manifests);

// A JSON array of the manifests, compact.
std::string manifests_json(const std::vector<PluginManifest>& manifests);

// A JSON object from id to version; of two manifests with one id, the later in
// the list decides.
std::string installed_versions_json(const std::vector<PluginManifest>& manifests);

}  // namespace korvath
