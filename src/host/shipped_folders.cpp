/*
 * Joins paths in search order without touching the disk, so a returned folder may not exist; with
 * neither input given the list is empty.
 */
#include "host/shipped_folders.h"

namespace korvath {

std::vector<std::filesystem::path> shipped_folders(const std::optional<std::filesystem::path>& resource_dir,
                                                   const std::optional<std::filesystem::path>& dev_dir) {
  std::vector<std::filesystem::path> folders;
  if (resource_dir) {
    folders.push_back(*resource_dir / "_up_");
    folders.push_back(*resource_dir);
  }
  if (dev_dir) folders.push_back(*dev_dir / "..");
  return folders;
}

}  // namespace korvath
