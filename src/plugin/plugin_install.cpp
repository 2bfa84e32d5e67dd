#include "plugin/plugin_install.h"

#include <string>
#include <vector>
#include <system_error>

#include "base/atomic_file.h"
#include "json/writer.h"
#include "plugin/plugin_folder.h"
#include "plugin/temporary_folder.h"

namespace korvath {

namespace fs = std::filesystem;

namespace {

// The staging folders of an install, beside the plugins folder, named as temporaries.
constexpr std::string_view kStageName = "plugin-install";
constexpr std::string_view kRetiredName = "plugin-retired";

bool entry_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// The id of the folder's readable manifest, else empty.
std::string manifest_id(const fs::path& folder) {
  Result<std::string> text = read_utf8_text(folder / kManifestFileName);
  if (!text.ok()) return {};
  Result<PluginManifest> manifest = parse_manifest(*text);
  return manifest.ok() ? manifest->id : std::string();
}

// Whether the plugin folder holds a readable manifest marked built-in.
bool is_builtin_plugin_dir(const fs::path& plugin_dir) {
  Result<std::string> text = read_utf8_text(plugin_dir / kManifestFileName);
  if (!text.ok()) return false;
  Result<PluginManifest> manifest = parse_manifest(*text);
  return manifest.ok() && manifest->builtin;
}

Error copy_error(const fs::path& name, std::string_view cause) {
  return make_error("Failed to copy " + json::quote(name.string()) + ": " + std::string(cause));
}

// Everything in the installed folder, subfolders and links included, with the
// files' modification times kept, so the staged folder starts as the installed one.
Status copy_installed(const fs::path& from, const fs::path& to, const PluginFileOps& ops) {
  std::error_code ec;
  fs::directory_iterator it(from, ec);
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const fs::path target = to / it->path().filename();
    std::error_code item_ec;
    if (it->is_symlink(item_ec)) {
      fs::copy_symlink(it->path(), target, item_ec);
      if (item_ec) return copy_error(it->path().filename(), item_ec.message());
    } else if (it->is_directory(item_ec)) {
      fs::create_directory(target, item_ec);
      if (item_ec) return copy_error(it->path().filename(), item_ec.message());
      KORVATH_CHECK(copy_installed(it->path(), target, ops));
    } else if (it->is_regular_file(item_ec)) {
      Status copied = ops.copy_file(it->path(), target);
      if (!copied.ok()) return copy_error(it->path().filename(), copied.error());
    }
  }
  if (ec) return copy_error(from.filename(), ec.message());
  return {};
}

// The source's top-level files over the staged folder.
Status copy_source_files(const fs::path& source_dir, const fs::path& stage, const PluginFileOps& ops) {
  std::error_code ec;
  fs::directory_iterator it(source_dir, ec);
  if (ec) return make_error("Failed to read source directory: " + ec.message());
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::error_code item_ec;
    if (!it->is_regular_file(item_ec)) continue;
    const fs::path name = it->path().filename();
    if (name == kStorageFileName && entry_exists(stage / name)) continue;
    Status copied = ops.copy_file(it->path(), stage / name);
    if (!copied.ok()) return copy_error(name, copied.error());
  }
  return {};
}

// Puts the staged folder in the plugin folder's place; on failure the installed
// folder stays.
Status swap_into_place(const fs::path& stage, const fs::path& plugin_dir, const fs::path& retired) {
  std::error_code ec;
  const bool replacing = entry_exists(plugin_dir);
  if (replacing) {
    fs::rename(plugin_dir, retired, ec);
    if (ec) return make_error("Failed to replace plugin directory: " + ec.message());
  }
  fs::rename(stage, plugin_dir, ec);
  if (ec) {
    std::error_code restore_ec;
    if (replacing) fs::rename(retired, plugin_dir, restore_ec);
    return make_error("Failed to replace plugin directory: " + ec.message());
  }
  return {};
}

}  // namespace

Result<PluginManifest> install_plugin_from_dir(const fs::path& data_dir, const fs::path& source_dir,
                                               std::string_view expected_id, const PluginFileOps& ops) {
  std::error_code ec;
  if (has_control_char(source_dir.native()) || !fs::is_directory(source_dir, ec)) {
    return make_error("Source is not a directory");
  }
  const fs::path manifest_path = source_dir / kManifestFileName;
  if (!entry_exists(manifest_path)) return make_error("No manifest.json found in selected folder");
  Result<std::string> text = read_utf8_text(manifest_path);
  if (!text.ok()) return make_error("Failed to read manifest.json: " + text.error());
  Result<PluginManifest> parsed = parse_manifest(*text);
  if (!parsed.ok()) return make_error("Invalid manifest.json: " + parsed.error());
  PluginManifest manifest = std::move(parsed).value();
  if (!expected_id.empty() && manifest.id != expected_id) {
    return make_error("Plugin id mismatch: the zip holds \"" + manifest.id + "\", expected \"" +
                      std::string(expected_id) + "\"");
  }
  if (manifest.builtin) return make_error("Cannot install a plugin marked as builtin");
  if (!is_valid_plugin_id(manifest.id)) return make_error("Invalid plugin ID");

  const fs::path plugins = plugins_dir(data_dir);
  const fs::path plugin_dir = plugins / manifest.id;
  if (is_builtin_plugin_dir(plugin_dir)) return make_error("Cannot install over a builtin plugin");
  // Installing from the installed folder itself changes nothing.
  if (fs::equivalent(source_dir, plugin_dir, ec)) return manifest;

  fs::create_directories(plugins, ec);
  if (ec) return make_error("Failed to create plugin directory: " + ec.message());
  TemporaryFolder stage = TemporaryFolder::beside(data_dir / kStageName);
  Status staged = stage.create(fs::perms::all);  // becomes the plugin folder
  if (!staged.ok()) return make_error("Failed to create plugin directory: " + staged.error());
  if (entry_exists(plugin_dir)) {
    if (!fs::is_directory(plugin_dir, ec)) {
      return make_error("Failed to create plugin directory: " + std::make_error_code(std::errc::file_exists).message());
    }
    KORVATH_CHECK(copy_installed(plugin_dir, stage.path(), ops));
  }
  KORVATH_CHECK(copy_source_files(source_dir, stage.path(), ops));

  TemporaryFolder retired = TemporaryFolder::beside(data_dir / kRetiredName);
  KORVATH_CHECK(swap_into_place(stage.path(), plugin_dir, retired.path()));
  return manifest;
}

Status remove_plugin(const fs::path& data_dir, std::string_view plugin_id) {
  if (!is_valid_plugin_id(plugin_id)) return make_error("Invalid plugin ID");
  const fs::path plugin_dir = plugins_dir(data_dir) / plugin_id;
  std::error_code ec;
  if (!fs::exists(plugin_dir, ec)) return {};
  if (is_builtin_plugin_dir(plugin_dir)) return make_error("Cannot uninstall a builtin plugin");
  fs::remove_all(plugin_dir, ec);
  if (ec) return make_error("Failed to remove plugin directory: " + ec.message());
  return {};
}

// A retired folder of an ended run goes back into place when the install stopped
// between its two renames (the plugin folder is missing); every other leftover goes.
void recover_interrupted_installs(const fs::path& data_dir) {
  std::error_code ec;
  std::vector<fs::path> leftovers;
  for (fs::directory_iterator it(data_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code item_ec;
    if (!it->is_directory(item_ec) || it->is_symlink(item_ec)) continue;
    if (is_stale_temporary(name, kStageName) || is_stale_temporary(name, kRetiredName)) leftovers.push_back(it->path());
  }
  for (const fs::path& folder : leftovers) {
    std::error_code item_ec;
    if (is_stale_temporary(folder.filename().string(), kRetiredName)) {
      const std::string id = manifest_id(folder);
      if (is_valid_plugin_id(id)) {
        const fs::path plugin_dir = plugins_dir(data_dir) / id;
        if (!entry_exists(plugin_dir)) {
          fs::rename(folder, plugin_dir, item_ec);
          if (!item_ec) continue;
        }
      }
    }
    fs::remove_all(folder, item_ec);
  }
}

}  // namespace korvath
