// One FifoMutex per name, for work that must not interleave on one thing (a
// plugin's folder) while work on other things runs at once. A name's mutex exists
// while someone holds or waits for it, so the table never outgrows its users.
// lock() may be awaited from any executor; a Guard may be released on any thread.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "base/fifo_mutex.h"

namespace korvath {

class KeyedFifoMutex {
  struct Entry {
    FifoMutex mutex;
    size_t users = 0;  // holders and waiters
  };

 public:
  // Holds one name's mutex while alive; empty once moved from.
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), key_(std::move(other.key_)), entry_(other.entry_) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (owner_) owner_->release(key_, *entry_);
    }

   private:
    friend class KeyedFifoMutex;
    Guard(KeyedFifoMutex* owner, std::string key, Entry* entry)
        : owner_(owner), key_(std::move(key)), entry_(entry) {}
    KeyedFifoMutex* owner_;
    std::string key_;
    Entry* entry_;
  };

  KeyedFifoMutex() = default;
  KeyedFifoMutex(const KeyedFifoMutex&) = delete;
  KeyedFifoMutex& operator=(const KeyedFifoMutex&) = delete;

  // Waits until `key` is free, in the order the callers asked.
  boost::asio::awaitable<Guard> lock(std::string key) {
    Entry* entry = join(key);
    co_await entry->mutex.lock();
    co_return Guard(this, std::move(key), entry);
  }

  // How many names have a holder or a waiter.
  size_t names_in_use() const {
    std::lock_guard guard(m_);
    return entries_.size();
  }

 private:
  Entry* join(const std::string& key) {
    std::lock_guard guard(m_);
    std::unique_ptr<Entry>& entry = entries_[key];
    if (!entry) entry = std::make_unique<Entry>();
    ++entry->users;
    return entry.get();
  }

  // A waiter counted itself before it waited, so the last user to leave sees no other.
  void release(const std::string& key, Entry& entry) {
    entry.mutex.unlock();
    std::lock_guard guard(m_);
    if (--entry.users == 0) entries_.erase(key);
  }

  mutable std::mutex m_;
  std::map<std::string, std::unique_ptr<Entry>, std::less<>> entries_;
};

}  // namespace korvath
