// Installing a plugin from a folder into <data folder>/plugins/<id>, and removing
// one. An install has two steps: staging copies the source's files into a fresh
// folder beside the plugins folder and flushes them (slow: it needs no lock and
// touches no plugin folder); swapping in, which callers serialise with the other
// work on that plugin's folder and with the listing (the AppState lock), moves
// into the staged folder what the installed plugin keeps and renames it into
// place (quick). A removal likewise only moves the folder out of the plugins
// folder. The old folder is then deleted with no lock held. A failure leaves the
// installed plugin as it was. Built-in plugins can be neither replaced nor removed.
// Any thread.
#pragma once

#include <filesystem>
#include <iostream>
#include <optional>
#include <ostream>
#include <string_view>

#include "base/result.h"
#include "plugin/file_ops.h"
#include "plugin/installed_file_times.h"
#include "plugin/manifest.h"
#include "plugin/temporary_folder.h"

namespace korvath {

// What a swap leaves: the installed manifest, and the plugin's old folder moved
// out of the plugins folder (none on a first install), which goes when this goes.
struct SwappedInstall {
  PluginManifest manifest;
  std::optional<TemporaryFolder> retired;
};

// A plugin's new files staged beside the plugins folder, waiting to be swapped in.
// The staged folder is removed when the object goes away.
class StagedInstall {
 public:
  const PluginManifest& manifest() const { return manifest_; }

  // Under the locks: carries into the staged folder everything the installed plugin
  // holds that the source lacks (subfolders too) and its "storage.json", notes the
  // new files' times in `installed`, and puts the staged folder in the plugin
  // folder's place. Answers the source's manifest and the old folder.
  Result<SwappedInstall> swap_in(InstalledFileTimes& installed);

 private:
  friend Result<StagedInstall> stage_plugin_install(const std::filesystem::path&, const std::filesystem::path&,
                                                    std::string_view, const PluginFileOps&, std::ostream&);
  StagedInstall(std::filesystem::path data_dir, PluginManifest manifest, std::optional<TemporaryFolder> stage,
                const PluginFileOps& ops)
      : data_dir_(std::move(data_dir)), manifest_(std::move(manifest)), stage_(std::move(stage)), ops_(&ops) {}

  std::filesystem::path data_dir_;
  PluginManifest manifest_;
  std::optional<TemporaryFolder> stage_;  // none when the source is the installed folder itself
  const PluginFileOps* ops_;
};

// Reads and checks the source's manifest and copies the files lying directly in
// `source_dir` (subfolders never) into a staged folder. A link among them is
// copied only when it leads to a file inside the source folder; any other, a file
// with more than one link and a store kept aside ("storage.json.invalid...") are
// skipped with a "[plugin]" line on `diagnostics`. A manifest that would be
// skipped so is refused ("Cannot install manifest.json, {why}: ..."), since the
// plugin would not be what was read. With `expected_id` set, a
// source manifest of another id is refused ("Plugin id mismatch: ..."), so a
// downloaded zip cannot install itself under another plugin's id.
Result<StagedInstall> stage_plugin_install(const std::filesystem::path& data_dir,
                                           const std::filesystem::path& source_dir, std::string_view expected_id = {},
                                           const PluginFileOps& ops = real_plugin_file_ops(),
                                           std::ostream& diagnostics = std::cerr);

// Tidies what an install interrupted by the end of its process left beside the
// plugins folder; call it at start, before any install.
void recover_interrupted_installs(const std::filesystem::path& data_dir);

// Under the locks: moves the plugin's folder out of the plugins folder and answers
// it, to be deleted without them; none when the id is not installed. Errors:
// "Invalid plugin ID", "Cannot uninstall a builtin plugin", "Failed to remove
// plugin directory: {}".
Result<std::optional<TemporaryFolder>> take_out_plugin(const std::filesystem::path& data_dir,
                                                       std::string_view plugin_id);

}  // namespace korvath
