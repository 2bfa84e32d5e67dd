#include "plugin/plugin_install.h"

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/atomic_file.h"
#include "json/writer.h"
#include "plugin/plugin_files.h"
#include "plugin/plugin_folder.h"
#include "plugin/temporary_folder.h"

namespace korvath {

namespace fs = std::filesystem;

namespace {

// The staging folders of an install, beside the plugins folder, named as temporaries.
constexpr std::string_view kStageName = "plugin-install";
constexpr std::string_view kRetiredName = "plugin-retired";
// A plugin's old folder, uninstalled or replaced, moved out of the plugins folder
// to be deleted: a start after a crash deletes what is left of it.
constexpr std::string_view kRemovedName = "plugin-removed";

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

// One entry of the installed folder copied to `target`, subfolders and links
// included, files with their modification times kept.
Status copy_installed_entry(const fs::directory_entry& entry, const fs::path& target, const PluginFileOps& ops) {
  std::error_code ec;
  if (entry.is_symlink(ec)) {
    fs::copy_symlink(entry.path(), target, ec);
    if (ec) return copy_error(entry.path().filename(), ec.message());
  } else if (entry.is_directory(ec)) {
    fs::create_directory(target, ec);
    if (ec) return copy_error(entry.path().filename(), ec.message());
    fs::directory_iterator it(entry.path(), ec);
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
      KORVATH_CHECK(copy_installed_entry(*it, target / it->path().filename(), ops));
    }
    if (ec) return copy_error(entry.path().filename(), ec.message());
  } else if (entry.is_regular_file(ec)) {
    Status copied = ops.copy_file(entry.path(), target);
    if (!copied.ok()) return copy_error(entry.path().filename(), copied.error());
  }
  return {};
}

// The source's top-level files into the staged folder: plain files, and links to
// files inside the source folder as copies of their targets. Stores kept aside
// are the player's own, never shipped: a source's copies would take their names.
Status copy_source_files(const fs::path& source_dir, const fs::path& real_source, const fs::path& stage,
                         std::string_view id, const PluginFileOps& ops, std::ostream& diagnostics) {
  const std::string doing = "install of " + std::string(id);
  std::error_code ec;
  fs::directory_iterator it(source_dir, ec);
  if (ec) return make_error("Failed to read source directory: " + ec.message());
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const fs::path name = it->path().filename();
    if (name != kStorageFileName && is_storage_file(name.native())) {
      diagnostics << "[plugin] " << doing << ": skipped " << json::quote(name.string())
                  << ", a store kept aside is never installed" << std::endl;
      continue;
    }
    std::optional<fs::path> file = file_in_folder(*it, real_source, doing, diagnostics);
    if (!file) continue;
    Status copied = ops.copy_file(*file, stage / name);
    if (!copied.ok()) return copy_error(name, copied.error());
  }
  return {};
}

// What the installed folder keeps through the install: every entry the staged
// folder lacks, and the player's stored values. Entries of a real folder are
// moved (undone by take_back); those of a linked folder, the author's own, copied.
class CarriedOver {
 public:
  CarriedOver(fs::path from, fs::path to) : from_(std::move(from)), to_(std::move(to)) {}

  Status carry(const PluginFileOps& ops) {
    std::error_code ec;
    const bool linked = fs::is_symlink(from_, ec);
    // Listed whole first: moving entries out never disturbs the listing.
    std::vector<fs::directory_entry> entries;
    fs::directory_iterator it(from_, ec);
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    if (ec) return make_error("Failed to replace plugin directory: " + ec.message());
    for (const fs::directory_entry& entry : entries) {
      const fs::path name = entry.path().filename();
      if (name != kStorageFileName && entry_exists(to_ / name)) continue;
      if (linked) {
        std::error_code remove_ec;
        fs::remove(to_ / name, remove_ec);
        KORVATH_CHECK(copy_installed_entry(entry, to_ / name, ops));
        continue;
      }
      std::error_code move_ec;
      fs::rename(entry.path(), to_ / name, move_ec);
      if (move_ec) return make_error("Failed to replace plugin directory: " + move_ec.message());
      moved_.push_back(name);
    }
    return {};
  }

  // Puts what was moved back where it was.
  void take_back() {
    for (const fs::path& name : moved_) {
      std::error_code ec;
      fs::rename(to_ / name, from_ / name, ec);
    }
    moved_.clear();
  }

 private:
  fs::path from_;
  fs::path to_;
  std::vector<fs::path> moved_;
};

// Notes the time of each top-level file the plugin folder is to hold.
void note_file_times(const fs::path& stage, const fs::path& plugin_dir, const PluginFileOps& ops,
                     InstalledFileTimes& installed) {
  std::error_code ec;
  for (fs::directory_iterator it(stage, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code item_ec;
    if (!it->is_regular_file(item_ec)) continue;
    Result<fs::file_time_type> time = ops.modification_time(it->path());
    if (time.ok()) installed.note(plugin_dir / it->path().filename(), *time);
  }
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

// A plugin folder an install may replace: none yet, or a folder (or a link to
// one) of a plugin not marked built-in.
Status check_replaceable(const fs::path& plugin_dir) {
  if (is_builtin_plugin_dir(plugin_dir)) return make_error("Cannot install over a builtin plugin");
  std::error_code ec;
  if (entry_exists(plugin_dir) && !fs::is_directory(plugin_dir, ec)) {
    return make_error("Failed to create plugin directory: " + std::make_error_code(std::errc::file_exists).message());
  }
  return {};
}

}  // namespace

Result<StagedInstall> stage_plugin_install(const fs::path& data_dir, const fs::path& source_dir,
                                           std::string_view expected_id, const PluginFileOps& ops,
                                           std::ostream& diagnostics) {
  std::error_code ec;
  if (has_control_char(source_dir.native()) || !fs::is_directory(source_dir, ec)) {
    return make_error("Source is not a directory");
  }
  const fs::path manifest_path = source_dir / kManifestFileName;
  if (!entry_exists(manifest_path)) return make_error("No manifest.json found in selected folder");
  // The manifest read must be the one installed: a link out of the folder is not.
  const fs::path real_source = fs::canonical(source_dir, ec);
  Result<std::optional<fs::path>> manifest_file = file_to_read(fs::directory_entry(manifest_path, ec), real_source);
  if (!manifest_file.ok()) {
    return make_error("Cannot install manifest.json, " + manifest_file.error() +
                      ": put the file itself in the plugin's folder");
  }
  Result<std::string> text = read_utf8_text(manifest_file->value_or(manifest_path));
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
  KORVATH_CHECK(check_replaceable(plugin_dir));
  // Installing from the installed folder itself changes nothing.
  if (fs::equivalent(source_dir, plugin_dir, ec)) return StagedInstall(data_dir, std::move(manifest), std::nullopt, ops);

  fs::create_directories(plugins, ec);
  if (ec) return make_error("Failed to create plugin directory: " + ec.message());
  TemporaryFolder stage = TemporaryFolder::beside(data_dir / kStageName);
  Status staged = stage.create(fs::perms::all);  // becomes the plugin folder
  if (!staged.ok()) return make_error("Failed to create plugin directory: " + staged.error());
  KORVATH_CHECK(copy_source_files(source_dir, real_source, stage.path(), manifest.id, ops, diagnostics));
  return StagedInstall(data_dir, std::move(manifest), std::move(stage), ops);
}

Result<SwappedInstall> StagedInstall::swap_in(InstalledFileTimes& installed) {
  if (!stage_) return SwappedInstall{manifest_, std::nullopt};
  const fs::path plugin_dir = plugins_dir(data_dir_) / manifest_.id;
  KORVATH_CHECK(check_replaceable(plugin_dir));
  CarriedOver kept(plugin_dir, stage_->path());
  if (entry_exists(plugin_dir)) {
    Status carried = kept.carry(*ops_);
    if (!carried.ok()) {
      kept.take_back();
      return std::move(carried).take_error();
    }
  }
  note_file_times(stage_->path(), plugin_dir, *ops_, installed);
  TemporaryFolder retired = TemporaryFolder::beside(data_dir_ / kRetiredName);
  Status swapped = swap_into_place(stage_->path(), plugin_dir, retired.path());
  if (!swapped.ok()) {
    kept.take_back();
    return std::move(swapped).take_error();
  }
  // Swapped in, the old folder is no version to go back to any more.
  TemporaryFolder removed = TemporaryFolder::beside(data_dir_ / kRemovedName);
  std::error_code ec;
  fs::rename(retired.path(), removed.path(), ec);
  return SwappedInstall{manifest_, ec ? std::move(retired) : std::move(removed)};
}

Result<std::optional<TemporaryFolder>> take_out_plugin(const fs::path& data_dir, std::string_view plugin_id) {
  if (!is_valid_plugin_id(plugin_id)) return make_error("Invalid plugin ID");
  const fs::path plugin_dir = plugins_dir(data_dir) / plugin_id;
  std::error_code ec;
  if (!fs::exists(plugin_dir, ec)) return std::optional<TemporaryFolder>();
  if (is_builtin_plugin_dir(plugin_dir)) return make_error("Cannot uninstall a builtin plugin");
  TemporaryFolder removed = TemporaryFolder::beside(data_dir / kRemovedName);
  fs::rename(plugin_dir, removed.path(), ec);
  if (ec) return make_error("Failed to remove plugin directory: " + ec.message());
  return std::optional<TemporaryFolder>(std::move(removed));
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
    if (is_stale_temporary(name, kStageName) || is_stale_temporary(name, kRetiredName) ||
        is_stale_temporary(name, kRemovedName)) {
      leftovers.push_back(it->path());
    }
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
