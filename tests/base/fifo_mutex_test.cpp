#include "base/fifo_mutex.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <memory>
#include <thread>
#include <vector>

namespace korvath {
namespace {

namespace asio = boost::asio;

// Waiters queued while the lock is held get it in the order they asked.
TEST(FifoMutexTest, ServesWaitersInArrivalOrder) {
  asio::io_context io;
  auto work = asio::make_work_guard(io);  // keeps poll() from stopping the context
  FifoMutex mutex;
  std::vector<int> order;
  ASSERT_TRUE(mutex.try_lock());
  for (int i = 0; i < 20; ++i) {
    asio::co_spawn(io, [&, i]() -> asio::awaitable<void> {
      co_await mutex.lock();
      order.push_back(i);
      mutex.unlock();
    }, asio::detached);
    io.poll();  // each waiter enqueues before the next one starts
  }
  EXPECT_TRUE(order.empty());
  mutex.unlock();
  work.reset();
  io.run();
  std::vector<int> expected(20);
  for (int i = 0; i < 20; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
}

// A task left waiting when its context shuts down is freed with it, and so is what it
// holds, even the owner of the mutex it waits for.
TEST(FifoMutexTest, AWaiterLeftAtShutdownIsFreedWithItsContext) {
  struct Owner {
    FifoMutex mutex;
  };
  std::weak_ptr<Owner> watched;
  {
    asio::io_context io;
    auto owner = std::make_shared<Owner>();
    watched = owner;
    ASSERT_TRUE(owner->mutex.try_lock());
    auto wait = [](std::shared_ptr<Owner> held) -> asio::awaitable<void> {
      co_await held->mutex.lock();
      held->mutex.unlock();
    };
    asio::co_spawn(io, wait(owner), asio::detached);
    io.poll();
    EXPECT_EQ(watched.use_count(), 2);  // here and in the waiting task
  }
  EXPECT_TRUE(watched.expired());
}

// Under contention from several threads no two holders overlap.
TEST(FifoMutexTest, ExcludesAcrossThreads) {
  asio::io_context io;
  FifoMutex mutex;
  int inside = 0, max_inside = 0, total = 0;
  for (int i = 0; i < 200; ++i) {
    asio::co_spawn(io, [&]() -> asio::awaitable<void> {
      co_await mutex.lock();
      max_inside = std::max(max_inside, ++inside);
      asio::steady_timer t(co_await asio::this_coro::executor, std::chrono::microseconds(10));
      co_await t.async_wait(asio::use_awaitable);
      --inside;
      ++total;
      mutex.unlock();
    }, asio::detached);
  }
  std::vector<std::thread> pool;
  for (int i = 0; i < 4; ++i) pool.emplace_back([&] { io.run(); });
  for (auto& t : pool) t.join();
  EXPECT_EQ(total, 200);
  EXPECT_EQ(max_inside, 1);
}

}  // namespace
}  // namespace korvath
