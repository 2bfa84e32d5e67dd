// Clock: monotonic time, wall-clock milliseconds and cancellable sleeps, so
// time-driven logic can run against a ManualClock in tests. Both clocks are
// safe to use from any thread; a sleep completes on its handler's executor.
#pragma once

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

namespace korvath {

// The longest single sleep; longer waits are cut to it (about 31 years), which
// keeps every deadline inside the steady clock's range.
inline constexpr std::chrono::milliseconds kLongestSleep{1'000'000'000'000};

// A count of milliseconds as a sleep, cut to kLongestSleep.
std::chrono::milliseconds sleep_ms(uint64_t ms);

class Clock {
 public:
  using SteadyTime = std::chrono::steady_clock::time_point;
  using SleepHandler = boost::asio::any_completion_handler<void(boost::system::error_code)>;

  virtual ~Clock() = default;

  // Monotonic time, unaffected by wall-clock changes.
  virtual SteadyTime steady_now() const = 0;
  // Milliseconds since the Unix epoch; 0 for a clock set before it.
  virtual uint64_t unix_ms() const = 0;
  // Completes after `d` (cut to kLongestSleep) measured from the call, with
  // success, or with operation_aborted when the handler's cancellation slot is
  // emitted. `ex` is the executor the wait runs on.
  virtual void async_sleep(const boost::asio::any_io_executor& ex, std::chrono::nanoseconds d,
                           SleepHandler handler) = 0;

  template <class Token>
  auto sleep(const boost::asio::any_io_executor& ex, std::chrono::nanoseconds d, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code)>(
        [this, ex, d](auto handler) { async_sleep(ex, d, SleepHandler(std::move(handler))); },
        token);
  }
};

// The system's steady and wall clocks, with sleeps on asio steady timers.
std::shared_ptr<Clock> real_clock();

// A clock that stands still until advance() moves it. Sleeps due at or before
// the new time complete (on their handlers' executors) in deadline order. A
// pending sleep is held by its executor's context like a timer's wait, so a
// context that shuts down releases the sleepers it still holds.
class ManualClock : public Clock {
 public:
  explicit ManualClock(uint64_t start_unix_ms = 1'700'000'000'000);

  SteadyTime steady_now() const override;
  uint64_t unix_ms() const override;
  void async_sleep(const boost::asio::any_io_executor& ex, std::chrono::nanoseconds d,
                   SleepHandler handler) override;

  void advance(std::chrono::nanoseconds d);
  // Moves to `t` when it is later than now, completing the sleeps due by then.
  void advance_to(SteadyTime t);
  // The earliest pending deadline, if any sleep is pending.
  std::optional<SteadyTime> next_deadline() const;
  size_t pending_sleeps() const;

 private:
  struct Wait;
  struct Entry {
    SteadyTime deadline;
    std::weak_ptr<Wait> wait;
  };
  // What a sleeper's cancellation reaches; it may outlive the clock.
  struct State {
    mutable std::mutex m;
    std::chrono::nanoseconds elapsed{0};
    std::list<Entry> waits;  // by deadline, then by arrival

    SteadyTime now() const { return SteadyTime(std::chrono::hours(1)) + elapsed; }
  };

  uint64_t start_unix_ms_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace korvath
