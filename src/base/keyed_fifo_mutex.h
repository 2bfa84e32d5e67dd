// One FifoMutex per name, for work that must not interleave on one thing (a
// plugin's folder) while work on other things runs at once. A name's mutex exists
// while someone holds or waits for it, so the table never outgrows its users.
// lock() may be awaited from any executor; a Guard may be released on any thread.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <map>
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
  using Entries = std::map<std::string, Entry, std::less<>>;

 public:
  // Holds one name's mutex while alive; empty once moved from.
  class Guard {
   public:
    Guard(Guard&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)), entry_(other.entry_) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (owner_) owner_->release(entry_);
    }

   private:
    friend class KeyedFifoMutex;
    Guard(KeyedFifoMutex* owner, Entries::iterator entry) : owner_(owner), entry_(entry) {}
    KeyedFifoMutex* owner_;
    Entries::iterator entry_;  // a map's element stays in place until it is erased
  };

  KeyedFifoMutex() = default;
  KeyedFifoMutex(const KeyedFifoMutex&) = delete;
  KeyedFifoMutex& operator=(const KeyedFifoMutex&) = delete;

  // Waits until `key` is free, in the order the callers asked.
  boost::asio::awaitable<Guard> lock(std::string key) {
    const Entries::iterator entry = join(key);
    co_await entry->second.mutex.lock();
    co_return Guard(this, entry);
  }

  // How many names have a holder or a waiter.
  size_t names_in_use() const {
    std::lock_guard guard(m_);
    return entries_.size();
  }

 private:
  Entries::iterator join(const std::string& key) {
    std::lock_guard guard(m_);
    const Entries::iterator entry = entries_.try_emplace(key).first;
    ++entry->second.users;
    return entry;
  }

  // A waiter counted itself before it waited, so the last user to leave sees no other.
  void release(Entries::iterator entry) {
    entry->second.mutex.unlock();
    std::lock_guard guard(m_);
    if (--entry->second.users == 0) entries_.erase(entry);
  }

  mutable std::mutex m_;
  Entries entries_;
};

}  // namespace korvath
