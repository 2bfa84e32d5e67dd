/*
 * Detects changed plugin files by comparing the modification times of two successive scans. Each
 * scan builds a new snapshot while comparing it with the previous one, then puts it in the old
 * one's place, so the next scan compares with the latest state. The task throws away the answer of
 * its first scan, then loops: it waits until the tick is due, scans, and emits the changes as JSON
 * events.
 */
#include "plugin/plugin_watcher.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <set>
#include <system_error>
#include <utility>

#include "json/writer.h"
#include "plugin/plugin_folder.h"

namespace korvath {

namespace fs = std::filesystem;

namespace {

// Enters the watched files of one plugin folder into `fresh`; appends the changes
// against `old` when `old` holds anything.
void scan_plugin(const fs::path& plugin_dir, const PluginFileSnapshot& old, PluginFileSnapshot& fresh,
                 const PluginFileOps& ops, const InstalledFileTimes* installed, std::vector<PluginChange>& changes) {
  std::error_code ec;
  fs::directory_iterator it(plugin_dir, ec);
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::error_code item_ec;
    if (!it->is_regular_file(item_ec) || is_storage_file(it->path().filename().native())) continue;
    Result<fs::file_time_type> time = ops.modification_time(it->path());
    // Left out of the new snapshot, the file can count as new in a later scan that manages to read
    // its time.
    if (!time.ok()) continue;
    // Recorded before the checks below, so that a file an install just wrote is known to the next
    // scan and not reported then either.
    fresh.emplace(it->path(), *time);
    if (old.empty()) continue;
    auto before = old.find(it->path());
    // Any difference counts, not only a later time, so a file put back with an older time is a
    // change as well.
    if (before != old.end() && before->second == *time) continue;
    if (installed && installed->holds(it->path(), *time)) continue;
    const fs::path& file = it->path();
    changes.push_back({plugin_dir.filename().string(), has_utf8_name(file) ? file.filename().string() : ""});
  }
}

}  // namespace

std::vector<PluginChange> scan_user_plugin_files(PluginFileSnapshot& snapshot, const fs::path& data_dir,
                                                 const PluginFileOps& ops, const InstalledFileTimes* installed) {
  std::vector<PluginChange> changes;
  const fs::path plugins = plugins_dir(data_dir);
  std::error_code ec;
  if (!fs::exists(plugins, ec)) return changes;
  // Starting from nothing drops deleted files from the snapshot without a report; a file created
  // again later is then new.
  PluginFileSnapshot fresh;
  fs::directory_iterator it(plugins, ec);
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::error_code item_ec;
    // The folder name becomes the plugin id in the JSON payload, so it has to be UTF-8. A file
    // name that is not is blanked instead.
    if (!it->is_directory(item_ec) || !has_utf8_name(it->path())) continue;
    scan_plugin(it->path(), snapshot, fresh, ops, installed, changes);
  }
  snapshot = std::move(fresh);
  return changes;
}

std::string plugin_changed_payload(const PluginChange& change) {
  json::Writer w(false);
  w.begin_object();
  w.key("file_name");
  w.string(change.file_name);
  w.key("plugin_id");
  w.string(change.plugin_id);
  w.end_object();
  return w.take();
}

boost::asio::awaitable<void> plugin_watcher_task(PluginEventEmitter emit, fs::path data_dir,
                                                 std::shared_ptr<Clock> clock,
                                                 std::shared_ptr<const InstalledFileTimes> installed,
                                                 std::chrono::nanoseconds period, const PluginFileOps& ops) {
  namespace asio = boost::asio;
  PluginFileSnapshot snapshot;
  (void)scan_user_plugin_files(snapshot, data_dir, ops, installed.get());
  const asio::any_io_executor executor = co_await asio::this_coro::executor;
  Clock::SteadyTime due = clock->steady_now();
  for (;;) {
    const Clock::SteadyTime now = clock->steady_now();
    if (due > now) {
      boost::system::error_code ignored;
      // redirect_error stores a failed wait in `ignored` instead of throwing, so the loop carries
      // on with the tick.
      co_await clock->sleep(executor, due - now, asio::redirect_error(asio::use_awaitable, ignored));
    }
    // Counted from the due time, not from now, so the ticks do not drift. With a period of 2 s, a
    // scan begun at 2 s and ending at 7 s is followed at once by the ticks due at 4 and 6, then by
    // a wait until 8.
    due += period;
    std::set<std::string> announced;
    for (const PluginChange& change : scan_user_plugin_files(snapshot, data_dir, ops, installed.get())) {
      // The set is new in each tick. The first change listed for a plugin gives the event its file
      // name; further ones in the same tick are dropped.
      if (!announced.insert(change.plugin_id).second) continue;
      emit(kPluginChangedEvent, plugin_changed_payload(change));
    }
  }
}

}  // namespace korvath
