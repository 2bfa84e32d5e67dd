// The manual clock's sleeps: completion in deadline order on advance, cancellation,
// and a context that shuts down releasing the sleepers it still holds.
#include "base/clock.h"

#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvath {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

TEST(ManualClockTest, AdvanceCompletesDueSleepsInDeadlineOrder) {
  asio::io_context io;
  auto clock = std::make_shared<ManualClock>();
  std::vector<std::string> woke;
  const std::pair<std::string, std::chrono::nanoseconds> sleeps[] = {{"late", 30ms}, {"early", 10ms}, {"never", 1h}};
  for (const auto& [name, after] : sleeps) {
    // The init-capture gives each handler its own copy of the name, so it does not lean on the
    // loop's binding.
    clock->async_sleep(io.get_executor(), after, [&woke, name = name](boost::system::error_code ec) {
      woke.push_back(name + (ec ? " aborted" : ""));
    });
  }
  io.poll();
  EXPECT_EQ(clock->pending_sleeps(), 3u);
  EXPECT_TRUE(woke.empty());

  // The clock lands exactly on the 30ms deadline, and a deadline equal to the present counts as
  // due. The 10ms sleep comes first although it was started second.
  clock->advance(30ms);
  io.poll();
  EXPECT_EQ(woke, (std::vector<std::string>{"early", "late"}));
  EXPECT_EQ(clock->pending_sleeps(), 1u);
  // The clock has already moved by 30ms, so taking that off gives the starting time. The remaining
  // sleep is still due 1h after that start, since advancing moves no deadline.
  EXPECT_EQ(clock->next_deadline(), clock->steady_now() - 30ms + 1h);
}

TEST(ManualClockTest, CancelledSleepCompletesAbortedAndLeavesTheClock) {
  asio::io_context io;
  auto clock = std::make_shared<ManualClock>();
  asio::cancellation_signal signal;
  std::optional<boost::system::error_code> result;
  clock->async_sleep(io.get_executor(), 10ms,
                     asio::bind_cancellation_slot(signal.slot(), [&](boost::system::error_code ec) { result = ec; }));
  // Time does not move in this test, so only this signal, sent through the slot bound to the
  // handler, can complete the sleep.
  signal.emit(asio::cancellation_type::terminal);
  io.poll();
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, asio::error::operation_aborted);
  EXPECT_EQ(clock->pending_sleeps(), 0u);
}

TEST(ManualClockTest, AContextThatShutsDownReleasesItsSleepers) {
  // A sleeper that owns the clock, as tasks do through their environment: the
  // clock must not keep it alive once its context is gone.
  auto clock = std::make_shared<ManualClock>();
  auto released = std::make_shared<bool>(false);
  struct Flag {
    std::shared_ptr<bool> released;
    ~Flag() { *released = true; }
  };
  {
    asio::io_context io;
    asio::co_spawn(
        io,
        [clock, flag = std::make_shared<Flag>(Flag{released})]() -> asio::awaitable<void> {
          auto ex = co_await asio::this_coro::executor;
          // With as_tuple an error comes back as a value of the await instead of being thrown.
          co_await clock->sleep(ex, 1h, asio::as_tuple(asio::use_awaitable));
        },
        asio::detached);
    io.poll();
    // The poll ran the task up to its sleep. This shows that there is a sleeper to release before
    // the context goes out of scope.
    EXPECT_EQ(clock->pending_sleeps(), 1u);
  }
  EXPECT_TRUE(*released);
  // The clock was not advanced, so the entry can only have gone with the context. The clock itself
  // is still alive through the local pointer.
  EXPECT_EQ(clock->pending_sleeps(), 0u);
}

}  // namespace
}  // namespace korvath
