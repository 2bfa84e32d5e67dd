// AppState: the single shared state of the back end, created once by the set-up
// step. It is reached only through SharedState::lock(), a FIFO asynchronous
// mutex: never held across a socket write, a sleep, running actions, a download
// or a plugin's file work, and never asked for again by its holder. Beside it,
// SharedState serialises the file work on each plugin's folder by the plugin's id:
// a plugin's lock is taken before the state lock, never while holding it.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_settings.h"
#include "app/profile.h"
#include "app/shared_map.h"
#include "alias/alias_engine.h"
#include "base/clock.h"
#include "timer/timer_manager.h"
#include "trigger/trigger_engine.h"
#include "vitals/vitals_engine.h"
#include "base/fifo_mutex.h"
#include "base/keyed_fifo_mutex.h"
#include "plugin/installed_file_times.h"
#include "services/session_log_file.h"
#include "telnet/connection.h"

namespace korvath {

struct AppState {
  // The timer manager runs its timers on `executor` and every engine reads `clock`.
  explicit AppState(boost::asio::any_io_executor executor,
                    std::shared_ptr<Clock> clock = real_clock())
      : timer_manager(std::move(executor), clock), vitals_engine(new_vitals_engine(clock)) {}

  std::optional<telnet::ConnectionHandle> mud_connection;
  std::optional<Profile> current_profile;
  TriggerEngine trigger_engine;
  AliasEngine alias_engine;
  TimerManager timer_manager;
  VitalsEngine vitals_engine;
  // The active speedwalk's steps; none when no walk is active.
  std::optional<std::vector<std::string>> active_speedwalk;
  // Steps of the active walk sent so far.
  uint64_t speedwalk_step = 0;
  // Cancel request for the active walk.
  bool speedwalk_cancelled = false;
  // Counts walk starts; a runner acts only while its own number is current, so
  // a replaced walk's runner neither sends nor clears the newer walk.
  uint64_t speedwalk_generation = 0;
  AppSettings app_settings;
  std::filesystem::path data_dir;
  std::optional<SessionLogFile> open_log_file;
  // The format of the most recent log start; only "html" has an effect.
  std::string open_log_format = "html";
  // The open map database; none when no file could be opened. Queried after the
  // lock is released (shared_map.h).
  std::shared_ptr<SharedMap> map_db;
  // The files installs wrote, which the plugin watcher (holding its own reference)
  // never reports.
  std::shared_ptr<InstalledFileTimes> installed_file_times = std::make_shared<InstalledFileTimes>();
};

class SharedState;

// Holds the lock while alive; gives access to the state.
class StateLock {
 public:
  StateLock(StateLock&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
  StateLock& operator=(StateLock&&) = delete;
  ~StateLock();

  AppState& operator*() const;
  AppState* operator->() const;
  // Releases the lock early; the guard is empty afterwards.
  void unlock();

 private:
  friend class SharedState;
  explicit StateLock(SharedState* owner) : owner_(owner) {}
  SharedState* owner_;
};

class SharedState {
 public:
  explicit SharedState(AppState state) : state_(std::move(state)) {}

  boost::asio::awaitable<StateLock> lock();

  // The work on one plugin's folder (storage, install, removal, zip) takes turns
  // under its id; work on other plugins goes on meanwhile.
  KeyedFifoMutex& plugin_folders() { return plugin_folders_; }

 private:
  friend class StateLock;
  FifoMutex mutex_;
  AppState state_;
  KeyedFifoMutex plugin_folders_;
};

inline StateLock::~StateLock() { unlock(); }
inline AppState& StateLock::operator*() const { return owner_->state_; }
inline AppState* StateLock::operator->() const { return &owner_->state_; }
inline void StateLock::unlock() {
  if (owner_) std::exchange(owner_, nullptr)->mutex_.unlock();
}

inline boost::asio::awaitable<StateLock> SharedState::lock() {
  co_await mutex_.lock();
  co_return StateLock(this);
}

// The data folder, read under the lock, which is held only for that.
inline boost::asio::awaitable<std::filesystem::path> data_dir_of(SharedState& shared) {
  StateLock state = co_await shared.lock();
  co_return state->data_dir;
}

}  // namespace korvath
