// The plugin commands: listing, versions, file reads, per-plugin storage, install
// from a folder or a downloaded zip, uninstall and zipping for upload. Each runs as
// a task and does its plugin-folder work under the AppState lock, which it never
// holds across a download, an unpack or an install's copying: an install is
// staged without it and only swapped in under it.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>

#include "app/commands.h"
#include "base/zip.h"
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

void add_plugin_commands(CommandRegistry& registry, CommunityInstallOptions community = {});

}  // namespace korvath
