/*
 * Collects the manifests of the installed plugins and turns them into JSON. The folder walk hands
 * each entry to a helper that answers a manifest or nothing, so one unusable plugin costs a
 * warning line and not the whole list. The result is sorted before it is returned. The two JSON
 * functions work on a list the caller already holds and touch no files.
 */
#include "plugin/plugin_listing.h"

#include <algorithm>
#include <map>
#include <system_error>

#include "base/read_file.h"
#include "json/writer.h"
#include "plugin/plugin_folder.h"

namespace korvath {

namespace fs = std::filesystem;

namespace {

// The manifest of one entry of the plugins folder, or nothing (a warning when the
// manifest exists but is unusable).
std::optional<PluginManifest> manifest_of(const fs::directory_entry& entry, std::ostream& warnings) {
  // The error code keeps these calls from throwing. It is not looked at afterwards, so an entry
  // that cannot be examined is skipped without a warning, like a stray file.
  std::error_code ec;
  if (!entry.is_directory(ec)) return std::nullopt;
  fs::path manifest_path = entry.path() / kManifestFileName;
  if (!fs::exists(manifest_path, ec)) return std::nullopt;
  Result<std::string> text = read_utf8_text(manifest_path);
  if (!text.ok()) {
    warnings << "[plugin] Failed to read manifest in " << json::quote(entry.path().string()) << ": "
             << text.error() << "\n";
    return std::nullopt;
  }
  Result<PluginManifest> manifest = parse_manifest(*text);
  if (!manifest.ok()) {
    warnings << "[plugin] Failed to parse manifest in " << json::quote(entry.path().string()) << ": "
             << manifest.error() << "\n";
    return std::nullopt;
  }
  return std::move(manifest).value();
}

}  // namespace

Result<std::vector<PluginManifest>> read_plugin_manifests(const fs::path& data_dir, std::ostream& warnings) {
  std::vector<PluginManifest> manifests;
  const fs::path plugins = plugins_dir(data_dir);
  std::error_code ec;
  if (!fs::exists(plugins, ec)) return manifests;
  fs::directory_iterator it(plugins, ec);
  if (ec) return make_error("Failed to read plugins directory: " + ec.message());
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    // A failure partway through the walk still answers the manifests found so far, sorted; only a
    // folder that cannot be opened is an error.
    if (ec) break;
    if (auto manifest = manifest_of(*it, warnings)) manifests.push_back(std::move(*manifest));
  }
  sort_in_listing_order(manifests);
  return manifests;
}

void sort_in_listing_order(std::vector<PluginManifest>& manifests) {
  std::stable_sort(manifests.begin(), manifests.end(), [](const PluginManifest& a, const PluginManifest& b) {
    // When the flags differ, `a` goes first exactly when it is the built-in one: a built-in with
    // load_order 9 comes before another plugin with load_order 1.
    if (a.builtin != b.builtin) return a.builtin;
    if (a.load_order != b.load_order) return a.load_order < b.load_order;
    return a.id < b.id;  // std::string compares bytes as unsigned
  });
}

std::string manifests_json(const std::vector<PluginManifest>& manifests) {
  json::Writer w(false);
  w.begin_array();
  for (const PluginManifest& m : manifests) write_manifest(w, m);
  w.end_array();
  return w.take();
}

std::string installed_versions_json(const std::vector<PluginManifest>& manifests) {
  std::map<std::string, std::string> versions;
  // The map leaves one entry per id, so no key is written twice, and it orders the keys whatever
  // the list order: b 1.0, a 2.0, b 1.1 gives {"a":"2.0","b":"1.1"}.
  for (const PluginManifest& m : manifests) versions.insert_or_assign(m.id, m.version);
  json::Writer w(false);
  w.begin_object();
  for (const auto& [id, version] : versions) {
    w.key(id);
    w.string(version);
  }
  w.end_object();
  return w.take();
}

}  // namespace korvath
