// Unpacking a downloaded plugin zip into a private temporary folder
// ("korvath-install-<uuid>") and finding the plugin folder in it: the root when it
// holds "manifest.json", else the first folder directly inside that does. Only
// regular files are written, each at a plain relative path checked to lie inside
// the temporary folder; the reader's caps bound the entry count and the unpacked
// sizes. The folder is removed when the result goes away, on every path. Touches
// no plugin folder, so it needs no lock; any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "base/zip.h"
#include "plugin/temporary_folder.h"

namespace korvath {

// A plugin is a few scripts, pages and images: far below these.
inline constexpr ZipLimits kPluginZipLimits{.max_entries = 2'000,
                                            .max_entry_bytes = 32ull * 1024 * 1024,
                                            .max_total_bytes = 64ull * 1024 * 1024};

class UnpackedPlugin {
 public:
  UnpackedPlugin(TemporaryFolder folder, std::filesystem::path plugin_dir)
      : folder_(std::move(folder)), plugin_dir_(std::move(plugin_dir)) {}

  // The folder holding the plugin's "manifest.json".
  const std::filesystem::path& plugin_dir() const { return plugin_dir_; }

 private:
  TemporaryFolder folder_;
  std::filesystem::path plugin_dir_;
};

// Errors: "Failed to create temp dir: {}", "Invalid zip file: {}", "Zip read
// error: {}", "Plugin zip is too large: {}", "Failed to create dir: {}", "Failed to
// create file: {}", "Failed to write file: {}", "No manifest.json found in zip".
Result<UnpackedPlugin> unpack_plugin_zip(std::string bytes, const std::filesystem::path& temp_root,
                                         const ZipLimits& limits = kPluginZipLimits);

// Whether an entry name may be unpacked: relative (no leading "/" or "\", no drive
// letter), without ".." anywhere and without control characters.
bool is_plain_entry_name(std::string_view name);

}  // namespace korvath
