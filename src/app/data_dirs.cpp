/*
 * Creates both subfolders with any missing parents and stops at the first failure; folders that
 * already exist count as success, so it can be called repeatedly.
 */
#include "app/data_dirs.h"

#include <system_error>

namespace korvath {

Status ensure_data_dirs(const std::filesystem::path& data_dir) {
  std::error_code ec;
  std::filesystem::create_directories(data_dir / "profiles", ec);
  if (ec) return make_error("Failed to create profiles directory: " + ec.message());
  std::filesystem::create_directories(data_dir / "plugins", ec);
  if (ec) return make_error("Failed to create plugins directory: " + ec.message());
  return {};
}

}  // namespace korvath
