// Where files that ship with the program (the change log, the map data) are
// looked for. Pure; any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace korvath {

// In order: the resource folder's "_up_", the resource folder itself, then the
// parent of the development folder. A folder that is not given drops its places.
std::vector<std::filesystem::path> shipped_folders(const std::optional<std::filesystem::path>& resource_dir,
                                                   const std::optional<std::filesystem::path>& dev_dir);

}  // namespace korvath
