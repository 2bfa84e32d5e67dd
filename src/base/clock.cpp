/*
 * Supplies two time sources: one on the system clocks and asio timers, one moved by hand. A manual
 * sleep has two halves, an entry in a deadline-ordered list guarded by the state's mutex and a
 * timer wait that holds the handler. Advancing and cancelling both remove the entry and cancel the
 * timer, and the due flag tells the completion which of the two happened. The list holds weak
 * references only, so it does not keep a sleeper alive.
 */
#include "base/clock.h"

#include <algorithm>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/consign.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/steady_timer.hpp>

namespace korvath {

namespace asio = boost::asio;

namespace {

// A negative duration becomes zero, so a deadline never lies before the call.
std::chrono::nanoseconds clamp_sleep(std::chrono::nanoseconds d) {
  return std::clamp<std::chrono::nanoseconds>(d, std::chrono::nanoseconds::zero(), kLongestSleep);
}

class RealClock final : public Clock {
 public:
  SteadyTime steady_now() const override { return std::chrono::steady_clock::now(); }

  uint64_t unix_ms() const override {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? 0 : static_cast<uint64_t>(ms);
  }

  void async_sleep(const asio::any_io_executor& ex, std::chrono::nanoseconds d,
                   SleepHandler handler) override {
    auto timer = std::make_shared<asio::steady_timer>(ex, clamp_sleep(d));
    // Destroying the timer would abort the wait, so consign keeps it alive until the wait
    // completes.
    timer->async_wait(asio::consign(std::move(handler), timer));
  }
};

}  // namespace

std::chrono::milliseconds sleep_ms(uint64_t ms) {
  // The cut is made on unsigned values before the cast, since a count above the int64_t range
  // could otherwise turn negative.
  const auto longest = static_cast<uint64_t>(kLongestSleep.count());
  return std::chrono::milliseconds(static_cast<int64_t>(std::min(ms, longest)));
}

std::shared_ptr<Clock> real_clock() {
  static const std::shared_ptr<Clock> clock = std::make_shared<RealClock>();
  return clock;
}

// The sleep's own timer never expires: the clock completes the sleep by
// cancelling it, after marking it due. The timer's pending wait holds the
// sleeper's handler, so the handler lives and dies with its executor's context.
struct ManualClock::Wait {
  explicit Wait(const asio::any_io_executor& ex) : timer(ex, asio::steady_timer::time_point::max()) {}
  asio::steady_timer timer;
  bool due = false;  // completed by the clock, not cancelled
};

ManualClock::ManualClock(uint64_t start_unix_ms) : start_unix_ms_(start_unix_ms) {}

Clock::SteadyTime ManualClock::steady_now() const {
  std::lock_guard guard(state_->m);
  return state_->now();
}

uint64_t ManualClock::unix_ms() const {
  std::lock_guard guard(state_->m);
  return start_unix_ms_ +
         static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(state_->elapsed).count());
}

void ManualClock::async_sleep(const asio::any_io_executor& ex, std::chrono::nanoseconds d,
                              SleepHandler handler) {
  // Held to the end of the method: an advance between listing the entry and starting the wait
  // would cancel a timer with nothing pending, and the sleep would never complete.
  std::lock_guard guard(state_->m);
  auto wait = std::make_shared<Wait>(ex);
  const SteadyTime deadline = state_->now() + clamp_sleep(d);
  // Finds the first later deadline, so equal ones keep their order of arrival: a new 10 among 5,
  // 10 and 20 goes just before 20.
  auto at = std::find_if(state_->waits.begin(), state_->waits.end(),
                         [&](const Entry& e) { return e.deadline > deadline; });
  state_->waits.insert(at, Entry{deadline, wait});
  auto slot = asio::get_associated_cancellation_slot(handler);
  if (slot.is_connected()) {
    // Runs on the sleeper's executor, like its completion, so the two never overlap.
    slot.assign([weak_state = std::weak_ptr<State>(state_),
                 weak = std::weak_ptr<Wait>(wait)](asio::cancellation_type) {
      std::shared_ptr<State> state = weak_state.lock();
      std::shared_ptr<Wait> w = weak.lock();
      if (!state || !w) return;
      std::lock_guard cancel_guard(state->m);
      auto it = std::find_if(state->waits.begin(), state->waits.end(),
                             [&](const Entry& e) { return e.wait.lock() == w; });
      // The entry is gone once advance_to() has completed the sleep, so a late cancellation
      // changes nothing.
      if (it == state->waits.end()) return;
      state->waits.erase(it);
      w->timer.cancel();
    });
  }
  // Fetched before the handler is moved away; ex serves only when the handler has no executor of
  // its own.
  const auto handler_ex = asio::get_associated_executor(handler, ex);
  auto complete = [wait, handler = std::move(handler)](boost::system::error_code) mutable {
    // Cleared before the handler runs, as the handler may use the same slot for its next
    // operation.
    asio::get_associated_cancellation_slot(handler).clear();
    // The timer is cancelled in both cases, so its own error code says nothing and due decides.
    boost::system::error_code ec = asio::error::operation_aborted;
    if (wait->due) ec = {};
    std::move(handler)(ec);
  };
  wait->timer.async_wait(asio::bind_executor(handler_ex, std::move(complete)));
}

void ManualClock::advance(std::chrono::nanoseconds d) { advance_to(steady_now() + d); }

void ManualClock::advance_to(SteadyTime t) {
  std::lock_guard guard(state_->m);
  const SteadyTime now = state_->now();
  // An earlier or equal t leaves the time alone, but the loop below still runs, so a sleep of zero
  // length completes even on an advance by zero.
  if (t > now) state_->elapsed += t - now;
  const SteadyTime reached = state_->now();
  while (!state_->waits.empty() && state_->waits.front().deadline <= reached) {
    if (std::shared_ptr<Wait> wait = state_->waits.front().wait.lock()) {
      wait->due = true;
      wait->timer.cancel();
    }
    state_->waits.pop_front();
  }
}

std::optional<Clock::SteadyTime> ManualClock::next_deadline() const {
  std::lock_guard guard(state_->m);
  for (const Entry& e : state_->waits) {
    // A wait destroyed with its context stays listed until the clock passes its deadline, so it is
    // skipped here.
    if (!e.wait.expired()) return e.deadline;
  }
  return std::nullopt;
}

size_t ManualClock::pending_sleeps() const {
  std::lock_guard guard(state_->m);
  return static_cast<size_t>(std::count_if(state_->waits.begin(), state_->waits.end(),
                                           [](const Entry& e) { return !e.wait.expired(); }));
}

}  // namespace korvath
