#include "app/setup.h"

#include <cstdlib>

#include "app/app_state.h"
#include "app/data_dirs.h"
#include "base/atomic_file.h"
#include "plugin/builtin_sync.h"
#include "plugin/plugin_install.h"
#include "plugin/plugin_watcher.h"
#include "services/version_gate.h"

namespace korvath {

namespace fs = std::filesystem;

std::vector<fs::path> remove_stale_temporary_files(const fs::path& data_dir) {
  std::vector<fs::path> removed;
  auto sweep = [&removed](const fs::path& folder, std::string_view target_name) {
    for (const std::string& name : remove_stale_temporaries(folder, target_name)) removed.push_back(folder / name);
  };
  sweep(data_dir, {});
  sweep(data_dir / "profiles", {});
  // Plugin folders and their subfolders: the storage writes and the built-in sync's copies.
  std::error_code ec;
  for (fs::recursive_directory_iterator it(data_dir / "plugins", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code item_ec;
    if (it->is_directory(item_ec) && !it->is_symlink(item_ec)) sweep(it->path(), {});
  }
  recover_interrupted_installs(data_dir);
  return removed;
}

std::unique_ptr<App> setup_app(AppHandle handle) {
  // The version gate; UpdateInfo when an update is announced.
  GateOutcome gate = run_version_gate(handle, version_check_url(handle));
  if (!gate.proceed) std::exit(0);

  auto app = std::make_unique<App>();
  app->update_info =
      std::make_shared<const std::optional<std::string>>(std::move(gate.update_info));

  // The data folder and its layout; a failure here never stops the start.
  std::filesystem::path data_dir = handle.paths->app_data_dir().value_or(".korvath");
  (void)ensure_data_dirs(data_dir);
  (void)remove_stale_temporary_files(data_dir);

  // Built-in plugins: the resource copy first, then the development copy.
  for (const auto& base : builtin_plugin_bases(handle.paths->resource_dir(), handle.paths->dev_dir())) {
    (void)sync_builtin_plugins(data_dir, base);
  }

  // Settings: a missing or unusable file gives the defaults.
  AppSettings settings = load_settings(data_dir);

  // AppState, with the map database chosen from the settings.
  app->runtime = std::make_unique<Runtime>();
  app->clock = real_clock();
  AppState state(app->runtime->executor(), app->clock);
  state.app_settings = std::move(settings);
  state.map_db = vorl::open_startup_map_db(state.app_settings.vorl_db_path, *handle.paths);
  state.data_dir = data_dir;
  std::shared_ptr<const InstalledFileTimes> installed = state.installed_file_times;
  app->state = std::make_shared<SharedState>(std::move(state));

  // The plugin watcher, for the life of the process, on its own copy of the data folder.
  PluginEventEmitter emit = [events = handle.events](std::string_view name, std::string payload) {
    events->emit(name, std::move(payload));
  };
  app->runtime->spawn(plugin_watcher_task(std::move(emit), data_dir, app->clock, std::move(installed)));
  app->handle = std::move(handle);
  return app;
}

std::unique_ptr<Dispatcher> make_dispatcher(App& app) {
  CommandEnv env{app.handle, app.state, app.update_info, app.runtime.get(), app.clock};
  return std::make_unique<Dispatcher>(build_command_registry(), std::move(env));
}

}  // namespace korvath
