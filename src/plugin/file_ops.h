// The file operations of the plugin folders that tests control, fault or hold:
// modification times, the copy that carries them over, whole-file reads and the
// removal of a folder. The members do the real work; a test derives and overrides
// one. Stateless; safe from any thread.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"

namespace korvath {

class PluginFileOps {
 public:
  virtual ~PluginFileOps() = default;

  // The last-modification time at full resolution, links followed.
  virtual Result<std::filesystem::file_time_type> modification_time(const std::filesystem::path& path) const;

  // Replaces `to` with a copy of `from` (links followed) that has `from`'s
  // modification time. The copy is written beside `to` and renamed into place,
  // so a failure leaves `to` as it was.
  virtual Status copy_file(const std::filesystem::path& from, const std::filesystem::path& to) const;

  // The file's whole content (links followed), with the system's text on failure.
  virtual Result<std::string> read_file(const std::filesystem::path& path) const;

  // Removes the folder with everything in it (a link itself, never its target).
  virtual Status remove_folder(const std::filesystem::path& path) const;
};

// The operations as the system does them.
const PluginFileOps& real_plugin_file_ops();

}  // namespace korvath
