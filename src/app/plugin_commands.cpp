#include "app/plugin_commands.h"

#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "json/writer.h"
#include "plugin/plugin_files.h"
#include "plugin/plugin_install.h"
#include "plugin/plugin_listing.h"
#include "plugin/plugin_storage.h"
#include "plugin/plugin_zip.h"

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

awaitable<Reply> install_plugin(CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string source_dir, args.text("sourceDir"));
  StateLock state = co_await env.state->lock();
  KORVATH_CO_TRY(PluginManifest manifest, install_plugin_from_dir(state->data_dir, source_dir));
  co_return manifest_json(manifest);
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

void add_plugin_commands(CommandRegistry& registry) {
  registry.add_task("get_plugins", get_plugins);
  registry.add_task("get_installed_versions", get_installed_versions);
  registry.add_task("get_plugin_file", get_plugin_file);
  registry.add_task("plugin_storage_get", plugin_storage_get);
  registry.add_task("plugin_storage_set", plugin_storage_set);
  registry.add_task("plugin_storage_delete", plugin_storage_delete);
  registry.add_task("install_plugin", install_plugin);
  registry.add_task("uninstall_plugin", uninstall_plugin);
  registry.add_task("zip_plugin", zip_plugin);
}

}  // namespace korvath
