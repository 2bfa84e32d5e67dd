// Start-up of the back end: the set-up step that runs once on the main thread
// before any command is served (version gate, update information, data folder,
// settings, AppState, the clean-up of a former run's leftovers), and the
// dispatcher built from its result.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "app/runtime.h"
#include "base/clock.h"
#include "host/app_handle.h"

namespace korvath {

class SharedState;

// What the set-up step registers: the handle, the runtime, UpdateInfo and AppState.
struct App {
  AppHandle handle;
  std::unique_ptr<Runtime> runtime;
  std::shared_ptr<const std::optional<std::string>> update_info;
  std::shared_ptr<SharedState> state;
  std::shared_ptr<Clock> clock;
};

// Removes the temporary files that writes killed in a former run left in the data
// folder, its "profiles" folder and the plugins' storage folders. Run at start,
// before anything is written there; answers the paths removed.
std::vector<std::filesystem::path> remove_stale_temporary_files(const std::filesystem::path& data_dir);

// Runs the set-up step. Ends the process with exit code 0 when the version gate
// refuses to run (after its dialog); nothing after the gate stops the start.
std::unique_ptr<App> setup_app(AppHandle handle);

// The dispatcher for every command whose handler has landed.
std::unique_ptr<Dispatcher> make_dispatcher(App& app);

}  // namespace korvath
