// An asynchronous mutex that serves waiters strictly in arrival order: ownership
// passes straight from unlock() to the oldest waiter, so nobody barges in.
// lock() may be awaited from any executor; unlock() may be called from any thread.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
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
    boost::asio::any_io_executor ex = co_await boost::asio::this_coro::executor;
    // A named initiation: g++ 12 mishandles non-trivial temporaries inside co_await.
    auto initiate = [this, ex](auto handler) {
      enqueue(std::make_unique<WaiterFor<decltype(handler)>>(ex, std::move(handler)));
    };
    co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void()>(
        std::move(initiate), boost::asio::use_awaitable);
  }

  // True when the lock was free and is now held.
  bool try_lock() {
    std::lock_guard guard(m_);
    if (locked_) return false;
    locked_ = true;
    return true;
  }

  void unlock() {
    std::unique_ptr<Waiter> next;
    {
      std::lock_guard guard(m_);
      if (waiters_.empty()) {
        locked_ = false;
        return;
      }
      next = std::move(waiters_.front());
      waiters_.pop_front();
    }
    next->resume();
  }

 private:
  // A suspended lock() call; resuming posts its completion to its own executor,
  // so the waiter never runs inside the unlocking caller.
  struct Waiter {
    virtual ~Waiter() = default;
    virtual void resume() = 0;
  };
  template <class Handler>
  struct WaiterFor final : Waiter {
    WaiterFor(boost::asio::any_io_executor ex, Handler h) : executor(std::move(ex)), handler(std::move(h)) {}
    void resume() override {
      boost::asio::post(executor, [h = std::move(handler)]() mutable { std::move(h)(); });
    }
    boost::asio::any_io_executor executor;
    Handler handler;
  };

  void enqueue(std::unique_ptr<Waiter> waiter) {
    {
      std::lock_guard guard(m_);
      if (locked_) {
        waiters_.push_back(std::move(waiter));
        return;
      }
      locked_ = true;
    }
    waiter->resume();
  }

  std::mutex m_;
  bool locked_ = false;
  std::deque<std::unique_ptr<Waiter>> waiters_;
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
