// Mutexes by name: one name's holders take turns in arrival order, another name
// is never held up by them, and a name nobody holds or waits for is forgotten.
#include "base/keyed_fifo_mutex.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <optional>
#include <string>
#include <vector>

namespace korvath {
namespace {

namespace asio = boost::asio;

TEST(KeyedFifoMutexTest, OneNameTakesTurnsWhileAnotherGoesAtOnce) {
  asio::io_context io;
  auto work = asio::make_work_guard(io);
  KeyedFifoMutex mutexes;
  std::vector<std::string> order;
  std::optional<KeyedFifoMutex::Guard> first;
  asio::co_spawn(io, [&]() -> asio::awaitable<void> { first.emplace(co_await mutexes.lock("a")); }, asio::detached);
  io.poll();
  ASSERT_TRUE(first.has_value());
  for (int i = 0; i < 3; ++i) {
    asio::co_spawn(io, [&, i]() -> asio::awaitable<void> {
      KeyedFifoMutex::Guard held = co_await mutexes.lock("a");
      order.push_back("a" + std::to_string(i));
    }, asio::detached);
    io.poll();
  }
  asio::co_spawn(io, [&]() -> asio::awaitable<void> {
    KeyedFifoMutex::Guard held = co_await mutexes.lock("b");
    order.push_back("b");
  }, asio::detached);
  io.poll();
  EXPECT_EQ(order, std::vector<std::string>{"b"});
  EXPECT_EQ(mutexes.names_in_use(), 1u);

  first.reset();
  work.reset();
  io.run();
  EXPECT_EQ(order, (std::vector<std::string>{"b", "a0", "a1", "a2"}));
  EXPECT_EQ(mutexes.names_in_use(), 0u);
}

}  // namespace
}  // namespace korvath
