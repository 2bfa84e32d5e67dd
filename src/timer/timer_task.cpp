#include "timer/timer_task.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <random>

#include "timer/timer_period.h"

namespace korvath {

namespace asio = boost::asio;

TimerInfo TimerStatus::snapshot() const {
  std::lock_guard guard(m_);
  return info_;
}

void TimerStatus::begin_period(uint64_t started_at_ms, uint64_t fires_at_ms,
                               uint32_t repeat_count) {
  std::lock_guard guard(m_);
  info_.started_at_ms = started_at_ms;
  info_.fires_at_ms = fires_at_ms;
  info_.repeat_count = repeat_count;
}

TimerTaskControl::TimerTaskControl(const asio::any_io_executor& ex)
    : strand_(asio::make_strand(ex)) {}

void TimerTaskControl::spawn(asio::awaitable<void> task) {
  // The task's cancellation state lives in signal_, so the completion handler
  // keeps this control alive until the spawned operation has fully ended.
  asio::co_spawn(strand_, std::move(task),
                 asio::bind_cancellation_slot(signal_.slot(),
                                              [self = shared_from_this()](std::exception_ptr) {}));
}

void TimerTaskControl::abort() {
  aborted_.store(true);
  // The signal belongs to the task's strand: emitted there, never beside it.
  asio::post(strand_, [self = shared_from_this()] {
    self->signal_.emit(asio::cancellation_type::terminal);
  });
}

namespace {

// Sleeps `ms` on the task's strand; false when the task was aborted.
asio::awaitable<bool> wait_ms(const TimerTaskArgs& args, uint64_t ms) {
  if (ms > 0 && !args.control->aborted()) {
    co_await args.clock->sleep(args.control->executor(), sleep_ms(ms),
                               asio::as_tuple(asio::use_awaitable));
  }
  co_return !args.control->aborted();
}

void run_actions(const TimerTaskArgs& args, const std::vector<TriggerAction>& actions) {
  if (args.on_actions) (*args.on_actions)(actions);
}

void report(const TimerTaskArgs& args, TimerEvent event) {
  if (args.on_event) (*args.on_event)(event);
}

// Waits out one period of `period` ms, giving the warning on the way when the timer has one;
// false when the task was aborted.
asio::awaitable<bool> wait_period(const TimerTaskArgs& args, uint64_t period) {
  const Timer& def = args.definition;
  const bool has_warning =
      def.warning_enabled && def.warning_offset_secs > 0.0 && !def.warning_actions.empty();
  const uint64_t lead = has_warning ? seconds_to_ms(def.warning_offset_secs) : 0;
  if (!has_warning || period <= lead) co_return co_await wait_ms(args, period);
  if (!co_await wait_ms(args, period - lead)) co_return false;
  run_actions(args, def.warning_actions);
  report(args, TimerWarning{def.id, def.name});
  co_return co_await wait_ms(args, lead);
}

}  // namespace

asio::awaitable<void> timer_task(TimerTaskArgs args) {
  const Timer& def = args.definition;
  std::mt19937_64 rng(args.seed);
  uint32_t fired = 0;
  double period_secs = args.first_period_secs;

  for (;;) {
    const uint64_t h = period_ms(def, period_secs);
    if (fired > 0) {
      const uint64_t now = args.clock->unix_ms();
      args.status->begin_period(now, saturating_add(now, h), fired);
    }

    if (!co_await wait_period(args, h)) co_return;
    run_actions(args, def.actions);
    report(args, TimerFired{def.id, def.name});
    ++fired;

    // A limit of 0 wraps to the largest count: no limit.
    const uint32_t last = def.max_repeat_count - 1u;
    if (!def.is_repeating || fired > last) co_return;
    period_secs = draw_period_secs(def, rng);
  }
}

}  // namespace korvath
