#include "app/plugin_commands.h"

#include <boost/beast/http/status.hpp>
#include <functional>
#include <iostream>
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

awaitable<Reply> plugin_storage_get(CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string plugin_id, args.text("pluginId"));
  KORVATH_CO_TRY(std::string key, args.text("key"));
  nlohmann::json value;
  {
    StateLock state = co_await env.state->lock();
    KORVATH_CO_TRY(value, read_storage_value(state->data_dir, plugin_id, key));
  }
  co_return json::compact(value);
}

awaitable<Reply> plugin_storage_set(CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string plugin_id, args.text("pluginId"));
  KORVATH_CO_TRY(std::string key, args.text("key"));
  KORVATH_CO_TRY(json::Node value, args.any("value"));
  StateLock state = co_await env.state->lock();
  KORVATH_CO_CHECK(write_storage_value(state->data_dir, plugin_id, key, json::to_free_form(value)));
  co_return std::string(kNullReply);
}

awaitable<Reply> plugin_storage_delete(CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string plugin_id, args.text("pluginId"));
  KORVATH_CO_TRY(std::string key, args.text("key"));
  StateLock state = co_await env.state->lock();
  KORVATH_CO_CHECK(delete_storage_value(state->data_dir, plugin_id, key));
  co_return std::string(kNullReply);
}

// Swaps a staged install in under the lock, which it holds only for that.
awaitable<Reply> swap_in(const CommandEnv& env, StagedInstall staged) {
  StateLock state = co_await env.state->lock();
  KORVATH_CO_TRY(PluginManifest manifest, staged.swap_in(*state->installed_file_times));
  co_return manifest_json(manifest);
}

// Copies and flushes the new files off the runtime's workers and without the lock.
awaitable<Reply> install_plugin(CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string source_dir, args.text("sourceDir"));
  const std::filesystem::path data_dir = co_await data_dir_of(*env.state);
  std::function<Result<StagedInstall>()> stage = [data_dir, source_dir] {
    return stage_plugin_install(data_dir, source_dir);
  };
  KORVATH_CO_TRY(StagedInstall staged, co_await run_blocking(std::move(stage)));
  co_return co_await swap_in(env, std::move(staged));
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
awaitable<Reply> install_community_plugin(CommandEnv env, Args args, CommunityInstallOptions options) {
  KORVATH_CO_TRY(std::string url, args.text("url"));
  KORVATH_CO_TRY(std::optional<std::string> expected_id, args.optional_text("pluginId"));
  const std::filesystem::path data_dir = co_await data_dir_of(*env.state);
  std::function<Result<StagedInstall>()> work = [data_dir, url = std::move(url),
                                                 expected_id = expected_id.value_or(""),
                                                 options]() -> Result<StagedInstall> {
    KORVATH_TRY(std::string bytes, download_plugin_zip(url, options));
    std::error_code ec;
    const std::filesystem::path temp_root =
        options.temp_root ? *options.temp_root : std::filesystem::temp_directory_path(ec);
    if (ec) return make_error("Failed to create temp dir: " + ec.message());
    KORVATH_TRY(UnpackedPlugin unpacked, unpack_plugin_zip(std::move(bytes), temp_root, options.unpack_limits));
    return stage_plugin_install(data_dir, unpacked.plugin_dir(), expected_id);
  };
  KORVATH_CO_TRY(StagedInstall staged, co_await run_blocking(std::move(work)));
  co_return co_await swap_in(env, std::move(staged));
}

awaitable<Reply> uninstall_plugin(CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string plugin_id, args.text("pluginId"));
  StateLock state = co_await env.state->lock();
  KORVATH_CO_CHECK(remove_plugin(state->data_dir, plugin_id));
  co_return std::string(kNullReply);
}

awaitable<Reply> zip_plugin(CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string plugin_id, args.text("pluginId"));
  std::string archive;
  {
    StateLock state = co_await env.state->lock();
    KORVATH_CO_TRY(archive, zip_plugin_dir(state->data_dir, plugin_id));
  }
  co_return byte_array_json(archive);
}

}  // namespace

void add_plugin_commands(CommandRegistry& registry, CommunityInstallOptions community) {
  registry.add_task("get_plugins", get_plugins);
  registry.add_task("get_installed_versions", get_installed_versions);
  registry.add_task("get_plugin_file", get_plugin_file);
  registry.add_task("plugin_storage_get", plugin_storage_get);
  registry.add_task("plugin_storage_set", plugin_storage_set);
  registry.add_task("plugin_storage_delete", plugin_storage_delete);
  registry.add_task("install_plugin", install_plugin);
  registry.add_task("install_community_plugin", [community](CommandEnv env, Args args) {
    return install_community_plugin(std::move(env), std::move(args), community);
  });
  registry.add_task("uninstall_plugin", uninstall_plugin);
  registry.add_task("zip_plugin", zip_plugin);
}

}  // namespace korvath
