// The plugin commands: listing, versions, file reads, per-plugin storage, install
// from a folder or a downloaded zip, uninstall and zipping for upload. Each runs as
// a task. The work on one plugin's folder takes turns under that plugin's folder
// lock and runs on a thread of its own without the AppState lock; the state lock
// is held only for the listing, file reads, and the quick renames that put an
// install in place or take a plugin out. A download, an unpack, an install's
// copying, a store's reading and writing, a zip and the deletion of an old folder
// never hold it.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>

#include "app/commands.h"
#include "base/zip.h"
#include "plugin/file_ops.h"
#include "plugin/plugin_unpack.h"

namespace korvath {

// The bounds of a community install: the download (http and https only) and the
// unpacking of its zip.
struct CommunityInstallOptions {
  std::chrono::milliseconds download_deadline{120'000};
  std::size_t max_download_bytes = 32 * 1024 * 1024;
  ZipLimits unpack_limits = kPluginZipLimits;
  // Where the zip is unpacked; the system's temporary folder when unset.
  std::optional<std::filesystem::path> temp_root;
};

// `ops` must outlive the registry and the commands' work.
void add_plugin_commands(CommandRegistry& registry, CommunityInstallOptions community = {},
                         const PluginFileOps& ops = real_plugin_file_ops());

}  // namespace korvath
