// An asynchronous mutex that serves waiters strictly in arrival order: ownership
// passes straight from unlock() to the oldest waiter, so nobody barges in.
// lock() may be awaited from any executor; unlock() may be called from any thread.
// A waiter waits on a channel of its executor's context, so a context that shuts
// down with waiters left frees them (and what their tasks hold, which may own the
// mutex itself) like any other pending operation.
#pragma once

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <deque>
#include <memory>
#include <mutex>

namespace korvath {

class FifoMutex {
 public:
  FifoMutex() = default;
  FifoMutex(const FifoMutex&) = delete;
  FifoMutex& operator=(const FifoMutex&) = delete;

  // Taken at once, without a trip through the executor, when free.
  boost::asio::awaitable<void> lock() {
    if (try_lock()) co_return;
    auto turn = std::make_shared<Turn>(co_await boost::asio::this_coro::executor, 1);
    if (!enqueue(turn)) co_return;
    co_await turn->async_receive(boost::asio::as_tuple(boost::asio::use_awaitable));
  }

  // True when the lock was free and is now held.
  bool try_lock() {
    std::lock_guard guard(m_);
    if (locked_) return false;
    locked_ = true;
    return true;
  }

  void unlock() {
    std::shared_ptr<Turn> next;
    {
      std::lock_guard guard(m_);
      if (waiters_.empty()) {
        locked_ = false;
        return;
      }
      next = std::move(waiters_.front());
      waiters_.pop_front();
    }
    // Kept until received when the waiter is not receiving yet.
    next->try_send(boost::system::error_code());
  }

 private:
  // A waiter's turn: one message, sent by the unlock that hands it the lock.
  using Turn = boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>;

  // False when the lock was free and is now held by the caller.
  bool enqueue(std::shared_ptr<Turn> turn) {
    std::lock_guard guard(m_);
    if (!locked_) {
      locked_ = true;
      return false;
    }
    waiters_.push_back(std::move(turn));
    return true;
  }

  std::mutex m_;
  bool locked_ = false;
  std::deque<std::shared_ptr<Turn>> waiters_;
};

// Releases an already locked FifoMutex when the scope ends.
class FifoUnlockOnExit {
 public:
  explicit FifoUnlockOnExit(FifoMutex& mutex) : mutex_(mutex) {}
  FifoUnlockOnExit(const FifoUnlockOnExit&) = delete;
  FifoUnlockOnExit& operator=(const FifoUnlockOnExit&) = delete;
  ~FifoUnlockOnExit() { mutex_.unlock(); }

 private:
  FifoMutex& mutex_;
};

}  // namespace korvath
