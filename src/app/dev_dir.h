// The source folder compiled into builds that the scripts make from the source tree: the
// change log, built-in plugins and map data are found beside it there. Installed builds
// have none.
#pragma once

#include <filesystem>
#include <optional>

namespace korvath {

std::optional<std::filesystem::path> compiled_dev_dir();

}  // namespace korvath
