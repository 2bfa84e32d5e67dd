/*
 * Turns the build-time KORVATH_DEV_DIR text into a path, or nullopt when empty.
 */
#include "app/dev_dir.h"

#include <string_view>

namespace korvath {

std::optional<std::filesystem::path> compiled_dev_dir() {
  std::string_view dir = KORVATH_DEV_DIR;
  if (dir.empty()) return std::nullopt;
  return std::filesystem::path(dir);
}

}  // namespace korvath
