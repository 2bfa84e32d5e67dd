// AppState: the single shared state of the back end, created once by the set-up
// step. It is reached only through SharedState::lock(), a FIFO asynchronous
// mutex: never held across a socket write, a sleep, running actions or a download,
// and never asked for again by its holder.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <filesystem>
#include <optional>
#include <utility>

#include "app/app_settings.h"
#include "app/profile.h"
#include "alias/alias_engine.h"
#include "base/fifo_mutex.h"
#include "telnet/connection.h"

namespace korvath {

struct AppState {
  std::optional<telnet::ConnectionHandle> mud_connection;
  std::optional<Profile> current_profile;
  AliasEngine alias_engine;
  AppSettings app_settings;
  std::filesystem::path data_dir;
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

 private:
  friend class StateLock;
  FifoMutex mutex_;
  AppState state_;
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

}  // namespace korvath
