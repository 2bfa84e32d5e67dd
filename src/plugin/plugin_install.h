// Installing a plugin from a folder into <data folder>/plugins/<id>, and removing
// one. An install is staged in a fresh folder beside the plugins folder (the
// installed files, then the source's files over them) and swapped into place, so
// a failure leaves the installed plugin as it was. Built-in plugins can be neither
// replaced nor removed. Callers serialise these with the other plugin-folder work
// (the AppState lock); any thread.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "plugin/file_ops.h"
#include "plugin/manifest.h"

namespace korvath {

// Copies the files lying directly in `source_dir` (subfolders never) into the
// plugin folder named by the source manifest's id. A "storage.json" of the source
// is taken only when the plugin has none; files the source lacks stay. Answers
// the source's manifest. With `expected_id` set, a source manifest of another id is
// refused ("Plugin id mismatch: ...") before anything is written, so a downloaded
// zip cannot install itself under another plugin's id.
Result<PluginManifest> install_plugin_from_dir(const std::filesystem::path& data_dir,
                                               const std::filesystem::path& source_dir,
                                               std::string_view expected_id = {},
                                               const PluginFileOps& ops = real_plugin_file_ops());

// Tidies what an install interrupted by the end of its process left beside the
// plugins folder; call it at start, before any install.
void recover_interrupted_installs(const std::filesystem::path& data_dir);

// Deletes the plugin's folder; an id that is not installed is no error.
Status remove_plugin(const std::filesystem::path& data_dir, std::string_view plugin_id);

}  // namespace korvath
