// The area map images that ship beside the map database: the fixed table of
// map id to image file, where each file is looked for, and the file read as a
// "data:image/png;base64," URL. Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace korvath::vorl {

// The image file of a map; "" for an id without an image.
std::string_view map_image_name(int64_t map_id);

// The places for an image file, in order: the folder of the remembered map
// database path (when it has a folder part), then each map-data folder.
std::vector<std::filesystem::path> map_image_candidates(
    const std::optional<std::string>& vorl_db_path,
    const std::vector<std::filesystem::path>& data_folders, std::string_view name);

// The first existing candidate read whole as a data URL; nullopt when none
// exists. Errors: "Failed to open map image: {}", "Failed to read map image: {}".
Result<std::optional<std::string>> read_map_image(
    const std::vector<std::filesystem::path>& candidates);

}  // namespace korvath::vorl
