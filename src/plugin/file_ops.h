// The file operations of the plugin folders that tests control or fault:
// modification times and the copy that carries them over. The members do the real
// work; a test derives and overrides one. Stateless; safe from any thread.
#pragma once

#include <filesystem>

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
};

// The operations as the system does them.
const PluginFileOps& real_plugin_file_ops();

}  // namespace korvath
