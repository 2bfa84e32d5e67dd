/*
 * Brings the user's plugins folder up to date from shipped plugin folders, taking only the files
 * directly inside each. builtin_plugin_bases finds the places to copy from, and
 * sync_builtin_plugins handles one of them, making each plugin's folder before its files are
 * compared by time. A destination folder that cannot be created ends the sync with an error, while
 * a file that cannot be copied is passed over.
 */
#include "plugin/builtin_sync.h"

#include <system_error>

#include "plugin/plugin_folder.h"

namespace korvath {

namespace fs = std::filesystem;

namespace {

bool holds_builtin_plugins(const fs::path& base) {
  // With an error code, a path that cannot be examined counts as absent instead of throwing.
  std::error_code ec;
  return fs::exists(base / kBuiltinPluginsFolder, ec);
}

// Missing, of unknown age, or strictly older than the source.
bool needs_copy(const fs::path& source, const fs::path& dest, const PluginFileOps& ops) {
  std::error_code ec;
  if (!fs::exists(dest, ec)) return true;
  Result<fs::file_time_type> source_time = ops.modification_time(source);
  Result<fs::file_time_type> dest_time = ops.modification_time(dest);
  if (!source_time.ok() || !dest_time.ok()) return true;
  // Equal times mean no copy: the real copy_file carries the source's time over, so an unchanged
  // file is not copied at each start.
  return *source_time > *dest_time;
}

// The files directly in one shipped plugin folder; failures skip what they touch.
void sync_plugin_files(const fs::path& source_dir, const fs::path& dest_dir, const PluginFileOps& ops) {
  std::error_code ec;
  fs::directory_iterator it(source_dir, ec);
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    // Kept apart from ec, which the loop tests, so a failed check on one entry does not end the
    // walk.
    std::error_code item_ec;
    if (!it->is_regular_file(item_ec)) continue;
    const fs::path name = it->path().filename();
    const fs::path dest = dest_dir / name;
    // Comes before the time check, so even a newer shipped file leaves an existing one alone; a
    // missing one is still copied.
    if (name == kStorageFileName && fs::exists(dest, item_ec)) continue;
    if (needs_copy(it->path(), dest, ops)) (void)ops.copy_file(it->path(), dest);
  }
}

}  // namespace

Status sync_builtin_plugins(const fs::path& data_dir, const fs::path& base, const PluginFileOps& ops) {
  const fs::path source_root = base / kBuiltinPluginsFolder;
  std::error_code ec;
  if (!fs::exists(source_root, ec)) return {};
  const fs::path plugins = plugins_dir(data_dir);
  fs::create_directories(plugins, ec);
  if (ec) return make_error("Failed to create plugins dir: " + ec.message());

  fs::directory_iterator it(source_root, ec);
  if (ec) return make_error("Failed to read builtin-plugins dir: " + ec.message());
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::error_code item_ec;
    if (!it->is_directory(item_ec) || !has_utf8_name(it->path())) continue;
    const fs::path name = it->path().filename();
    const fs::path dest_dir = plugins / name;
    fs::create_directories(dest_dir, item_ec);
    if (item_ec) return make_error("Failed to create plugin dir " + name.string() + ": " + item_ec.message());
    sync_plugin_files(it->path(), dest_dir, ops);
  }
  return {};
}

std::vector<fs::path> builtin_plugin_bases(const std::optional<fs::path>& resource_dir,
                                           const std::optional<fs::path>& dev_dir) {
  std::vector<fs::path> bases;
  if (resource_dir) {
    // At most one base comes from the resource folder, so the same plugins are not synced from
    // both levels.
    if (holds_builtin_plugins(*resource_dir / "_up_")) bases.push_back(*resource_dir / "_up_");
    else if (holds_builtin_plugins(*resource_dir)) bases.push_back(*resource_dir);
  }
  if (dev_dir && holds_builtin_plugins(*dev_dir / "..")) bases.push_back(*dev_dir / "..");
  return bases;
}

}  // namespace korvath
