// The files installs put into plugin folders, with the modification time each
// was given. The watcher takes a file it finds at exactly that time as unchanged,
// so an install's own writes never reload the plugin (the page reloads its
// plugins after an install itself), however a scan falls during the install; an
// edit gives the file another time and is reported as usual. A note stays until a
// later install of the same file replaces it. Shared by the install commands and
// the watcher; safe from any thread.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>

namespace korvath {

class InstalledFileTimes {
 public:
  // `file` (its path in the plugin folder) is to hold `time`.
  void note(const std::filesystem::path& file, std::filesystem::file_time_type time);
  // Whether `file` holds the time an install gave it.
  bool holds(const std::filesystem::path& file, std::filesystem::file_time_type time) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::filesystem::path, std::filesystem::file_time_type> times_;
};

}  // namespace korvath
