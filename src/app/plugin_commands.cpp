#include "app/plugin_commands.h"

#include <boost/beast/http/status.hpp>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "json/writer.h"
#include "plugin/plugin_files.h"
#include "plugin/plugin_install.h"
#include "plugin/plugin_listing.h"
#include "plugin/plugin_storage.h"
#include "plugin/plugin_zip.h"
#include "services/blocking_work.h"
#include "services/http_client.h"

namespace korvath {

namespace {

using boost::asio::awaitable;

// The manifests in listing order, read under the lock; warnings go to stderr.
awaitable<Result<std::vector<PluginManifest>>> listed_manifests(const CommandEnv& env) {
  StateLock state = co_await env.state->lock();
  co_return read_plugin_manifests(state->data_dir, std::cerr);
}

awaitable<Reply> get_plugins(CommandEnv env, Args) {
  KORVATH_CO_TRY(std::vector<PluginManifest> manifests, co_await listed_manifests(env));
  co_return manifests_json(manifests);
}

awaitable<Reply> get_installed_versions(CommandEnv env, Args) {
  KORVATH_CO_TRY(std::vector<PluginManifest> manifests, co_await listed_manifests(env));
  co_return installed_versions_json(manifests);
}

awaitable<Reply> get_plugin_file(CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string plugin_id, args.text("pluginId"));
  KORVATH_CO_TRY(std::string file_name, args.text("fileName"));
  std::string text;
  {
    StateLock state = co_await env.state->lock();
    KORVATH_CO_TRY(text, read_plugin_file(state->data_dir, plugin_id, file_name));
  }
  co_return json::quote(text);
}

// Work on one plugin's folder, given the data folder: runs on a thread of its own
// while the plugin's folder lock is held and the state lock is not, so commands on
// other plugins and everything typed go on meanwhile.
using FolderWork = std::function<Reply(const std::filesystem::path& data_dir)>;

awaitable<Reply> on_plugin_folder(const CommandEnv& env, const std::string& plugin_id, FolderWork work) {
  KeyedFifoMutex::Guard folder = co_await env.state->plugin_folders().lock(plugin_id);
  const std::filesystem::path data_dir = co_await data_dir_of(*env.state);
  std::function<Reply()> run = [work = std::move(work), data_dir] { return work(data_dir); };
  co_return co_await run_blocking(std::move(run));
}

// Deletes a folder moved out of the plugins folder, on a thread of its own and
// holding no lock. What can't be deleted now goes at the next start.
awaitable<void> delete_moved_folder(std::optional<TemporaryFolder> moved, const PluginFileOps& ops) {
  if (!moved) co_return;
  const std::filesystem::path path = moved->path();
  auto folder = std::make_shared<std::optional<TemporaryFolder>>(std::move(moved));
  std::function<Status()> work = [folder, &ops] {
    Status removed = ops.remove_folder((*folder)->path());
    folder->reset();  // its own clean-up walks the folder too: here, not on the runtime's thread
    return removed;
  };
  Status removed = co_await run_blocking(std::move(work));
  if (!removed.ok()) {
    std::cerr << "[plugin] could not delete " << path.string() << " yet (" << removed.error() << ")" << std::endl;
  }
}

awaitable<Reply> plugin_storage_get(CommandEnv env, Args args, const PluginFileOps& ops) {
  KORVATH_CO_TRY(std::string plugin_id, args.text("pluginId"));
  KORVATH_CO_TRY(std::string key, args.text("key"));
  FolderWork read = [plugin_id, key, &ops](const std::filesystem::path& data_dir) -> Reply {
    KORVATH_TRY(nlohmann::json value, read_storage_value(data_dir, plugin_id, key, ops));
    return json::compact(value);
  };
  co_return co_await on_plugin_folder(env, plugin_id, std::move(read));
}

awaitable<Reply> plugin_storage_set(CommandEnv env, Args args, const PluginFileOps& ops) {
  KORVATH_CO_TRY(std::string plugin_id, args.text("pluginId"));
  KORVATH_CO_TRY(std::string key, args.text("key"));
  KORVATH_CO_TRY(json::Node value, args.any("value"));
  FolderWork write = [plugin_id, key, value = std::move(value), &ops](const std::filesystem::path& data_dir) -> Reply {
    KORVATH_CHECK(write_storage_value(data_dir, plugin_id, key, json::to_free_form(value), ops));
    return std::string(kNullReply);
  };
  co_return co_await on_plugin_folder(env, plugin_id, std::move(write));
}

awaitable<Reply> plugin_storage_delete(CommandEnv env, Args args, const PluginFileOps& ops) {
  KORVATH_CO_TRY(std::string plugin_id, args.text("pluginId"));
  KORVATH_CO_TRY(std::string key, args.text("key"));
  FolderWork erase = [plugin_id, key, &ops](const std::filesystem::path& data_dir) -> Reply {
    KORVATH_CHECK(delete_storage_value(data_dir, plugin_id, key, ops));
    return std::string(kNullReply);
  };
  co_return co_await on_plugin_folder(env, plugin_id, std::move(erase));
}

// The swap itself, under the plugin's folder lock and the state lock (the listing
// never sees a plugin half swapped).
awaitable<Result<SwappedInstall>> swap_under_locks(const CommandEnv& env, StagedInstall staged) {
  KeyedFifoMutex::Guard folder = co_await env.state->plugin_folders().lock(staged.manifest().id);
  StateLock state = co_await env.state->lock();
  co_return staged.swap_in(*state->installed_file_times);
}

// Swaps a staged install in, then deletes the old version's folder without the locks.
awaitable<Reply> swap_in(const CommandEnv& env, StagedInstall staged, const PluginFileOps& ops) {
  KORVATH_CO_TRY(SwappedInstall swapped, co_await swap_under_locks(env, std::move(staged)));
  co_await delete_moved_folder(std::move(swapped.retired), ops);
  co_return manifest_json(swapped.manifest);
}

// Copies and flushes the new files off the runtime's workers and without the lock.
awaitable<Reply> install_plugin(CommandEnv env, Args args, const PluginFileOps& ops) {
  KORVATH_CO_TRY(std::string source_dir, args.text("sourceDir"));
  const std::filesystem::path data_dir = co_await data_dir_of(*env.state);
  std::function<Result<StagedInstall>()> stage = [data_dir, source_dir, &ops] {
    return stage_plugin_install(data_dir, source_dir, {}, ops);
  };
  KORVATH_CO_TRY(StagedInstall staged, co_await run_blocking(std::move(stage)));
  co_return co_await swap_in(env, std::move(staged), ops);
}

// "404 Not Found": the status and its standard reason phrase.
std::string status_text(long status) {
  namespace http = boost::beast::http;
  const http::status known = http::int_to_status(static_cast<unsigned>(status));
  if (known == http::status::unknown) return std::to_string(status) + " <unknown status code>";
  return std::to_string(status) + " " + std::string(http::obsolete_reason(known));
}

Result<std::string> download_plugin_zip(const std::string& url, const CommunityInstallOptions& options) {
  HttpOptions http;
  http.total_timeout = options.download_deadline;
  http.max_body_bytes = options.max_download_bytes;
  Result<HttpResponse> response = http_get(url, http);
  if (!response.ok()) return make_error("Download failed: " + response.error());
  if (response->status < 200 || response->status > 299) {
    return make_error("Download failed with status: " + status_text(response->status));
  }
  if (!response->body_ok()) return make_error("Failed to read response: " + response->body_error);
  return std::move(response->body);
}

// Downloads, unpacks and stages without the lock, then swaps in under it; the
// unpacking folder goes once the files are staged. With `pluginId` (the catalogue
// entry's id) the zip's manifest must carry that id.
awaitable<Reply> install_community_plugin(CommandEnv env, Args args, CommunityInstallOptions options,
                                          const PluginFileOps& ops) {
  KORVATH_CO_TRY(std::string url, args.text("url"));
  KORVATH_CO_TRY(std::optional<std::string> expected_id, args.optional_text("pluginId"));
  const std::filesystem::path data_dir = co_await data_dir_of(*env.state);
  std::function<Result<StagedInstall>()> work = [data_dir, url = std::move(url),
                                                 expected_id = expected_id.value_or(""), options,
                                                 &ops]() -> Result<StagedInstall> {
    KORVATH_TRY(std::string bytes, download_plugin_zip(url, options));
    std::error_code ec;
    const std::filesystem::path temp_root =
        options.temp_root ? *options.temp_root : std::filesystem::temp_directory_path(ec);
    if (ec) return make_error("Failed to create temp dir: " + ec.message());
    KORVATH_TRY(UnpackedPlugin unpacked, unpack_plugin_zip(std::move(bytes), temp_root, options.unpack_limits));
    return stage_plugin_install(data_dir, unpacked.plugin_dir(), expected_id, ops);
  };
  KORVATH_CO_TRY(StagedInstall staged, co_await run_blocking(std::move(work)));
  co_return co_await swap_in(env, std::move(staged), ops);
}

// The folder leaves the plugins folder under the plugin's folder lock and the state
// lock; its files are deleted without them.
awaitable<Result<std::optional<TemporaryFolder>>> take_out_under_locks(const CommandEnv& env,
                                                                        const std::string& plugin_id) {
  KeyedFifoMutex::Guard folder = co_await env.state->plugin_folders().lock(plugin_id);
  StateLock state = co_await env.state->lock();
  co_return take_out_plugin(state->data_dir, plugin_id);
}

awaitable<Reply> uninstall_plugin(CommandEnv env, Args args, const PluginFileOps& ops) {
  KORVATH_CO_TRY(std::string plugin_id, args.text("pluginId"));
  KORVATH_CO_TRY(std::optional<TemporaryFolder> removed, co_await take_out_under_locks(env, plugin_id));
  co_await delete_moved_folder(std::move(removed), ops);
  co_return std::string(kNullReply);
}

awaitable<Reply> zip_plugin(CommandEnv env, Args args, const PluginFileOps& ops) {
  KORVATH_CO_TRY(std::string plugin_id, args.text("pluginId"));
  FolderWork zip = [plugin_id, &ops](const std::filesystem::path& data_dir) -> Reply {
    KORVATH_TRY(std::string archive, zip_plugin_dir(data_dir, plugin_id, ops));
    return byte_array_json(archive);
  };
  co_return co_await on_plugin_folder(env, plugin_id, std::move(zip));
}

}  // namespace

void add_plugin_commands(CommandRegistry& registry, CommunityInstallOptions community, const PluginFileOps& ops) {
  // Each handler with the file operations it is to use.
  auto with_ops = [&ops](awaitable<Reply> (*handler)(CommandEnv, Args, const PluginFileOps&)) {
    return [handler, &ops](CommandEnv env, Args args) { return handler(std::move(env), std::move(args), ops); };
  };
  registry.add_task("get_plugins", get_plugins);
  registry.add_task("get_installed_versions", get_installed_versions);
  registry.add_task("get_plugin_file", get_plugin_file);
  registry.add_task("plugin_storage_get", with_ops(plugin_storage_get));
  registry.add_task("plugin_storage_set", with_ops(plugin_storage_set));
  registry.add_task("plugin_storage_delete", with_ops(plugin_storage_delete));
  registry.add_task("install_plugin", with_ops(install_plugin));
  registry.add_task("install_community_plugin", [community, &ops](CommandEnv env, Args args) {
    return install_community_plugin(std::move(env), std::move(args), community, ops);
  });
  registry.add_task("uninstall_plugin", with_ops(uninstall_plugin));
  registry.add_task("zip_plugin", with_ops(zip_plugin));
}

}  // namespace korvath
