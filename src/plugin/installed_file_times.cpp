/*
 * Keeps one time per path in a map, each access under the mutex; paths are compared by their
 * components as given, without resolving links.
 */
#include "plugin/installed_file_times.h"

namespace korvath {

void InstalledFileTimes::note(const std::filesystem::path& file, std::filesystem::file_time_type time) {
  std::lock_guard guard(mutex_);
  times_.insert_or_assign(file, time);
}

bool InstalledFileTimes::holds(const std::filesystem::path& file, std::filesystem::file_time_type time) const {
  std::lock_guard guard(mutex_);
  auto found = times_.find(file);
  return found != times_.end() && found->second == time;
}

}  // namespace korvath
