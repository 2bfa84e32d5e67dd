// The plugin file watcher: a background task that polls the files lying directly
// in each plugin folder and reports a plugin whose file appeared or whose
// modification time changed with the event "plugin-changed", at most once per
// plugin per tick. The store's own files ("storage.json", its temporary files and
// the unparsable stores kept aside), files an install just wrote, deeper files and
// deletions are never reported, and a scan that starts from an empty snapshot
// reports nothing. The task runs on
// the asynchronous runtime for the life of the process, takes no lock and owns its
// snapshot.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "plugin/file_ops.h"
#include "plugin/installed_file_times.h"

namespace korvath {

inline constexpr std::string_view kPluginChangedEvent = "plugin-changed";
inline constexpr std::chrono::seconds kPluginWatchPeriod{2};

// Full path of each watched file -> its modification time.
using PluginFileSnapshot = std::map<std::filesystem::path, std::filesystem::file_time_type>;

struct PluginChange {
  std::string plugin_id;  // the plugin's folder name
  std::string file_name;  // "" when the name is not UTF-8
};

// One scan of <data folder>/plugins: replaces the snapshot and answers the new or
// changed files in folder listing order, leaving out those found at the time an
// install noted in `installed`. A missing plugins folder leaves the snapshot as it
// was; one that cannot be listed empties it.
std::vector<PluginChange> scan_user_plugin_files(PluginFileSnapshot& snapshot,
                                                 const std::filesystem::path& data_dir,
                                                 const PluginFileOps& ops = real_plugin_file_ops(),
                                                 const InstalledFileTimes* installed = nullptr);

// {"file_name":...,"plugin_id":...}, compact.
std::string plugin_changed_payload(const PluginChange& change);

using PluginEventEmitter = std::function<void(std::string_view name, std::string payload_json)>;

// A priming scan, then one scan per period with the first tick at once; missed
// ticks follow back to back. Never returns.
boost::asio::awaitable<void> plugin_watcher_task(PluginEventEmitter emit, std::filesystem::path data_dir,
                                                 std::shared_ptr<Clock> clock,
                                                 std::shared_ptr<const InstalledFileTimes> installed,
                                                 std::chrono::nanoseconds period = kPluginWatchPeriod,
                                                 const PluginFileOps& ops = real_plugin_file_ops());

}  // namespace korvath
