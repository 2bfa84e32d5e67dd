// The task of one running timer instance: waits out each period, gives the
// optional warning, fires and repeats. It runs on a strand of its own, never
// takes the state lock, and shares only its TimerStatus (own small lock), its
// TimerTaskControl and the callbacks with the timer manager.
#pragma once

#include <atomic>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/strand.hpp>
#include <cstdint>
#include <memory>
#include <mutex>

#include "base/clock.h"
#include "timer/timer.h"
#include "timer/timer_event.h"

namespace korvath {

// The snapshot of one running instance, shared by its task and the manager.
class TimerStatus {
 public:
  explicit TimerStatus(TimerInfo info) : info_(std::move(info)) {}

  TimerInfo snapshot() const;
  // Start of a new period; id and name stay.
  void begin_period(uint64_t started_at_ms, uint64_t fires_at_ms, uint32_t repeat_count);

 private:
  mutable std::mutex m_;
  TimerInfo info_;
};

// Start and abort of one task. abort() may be called from any thread: the task
// does no warning, firing or status rewrite after its current step, and a
// pending wait ends at once.
class TimerTaskControl : public std::enable_shared_from_this<TimerTaskControl> {
 public:
  explicit TimerTaskControl(const boost::asio::any_io_executor& ex);

  const boost::asio::strand<boost::asio::any_io_executor>& executor() const { return strand_; }
  // Starts `task` on the strand, abortable through this control.
  void spawn(boost::asio::awaitable<void> task);
  void abort();
  bool aborted() const { return aborted_.load(); }

 private:
  boost::asio::strand<boost::asio::any_io_executor> strand_;
  boost::asio::cancellation_signal signal_;
  std::atomic<bool> aborted_{false};
};

struct TimerTaskArgs {
  Timer definition;  // the copy taken at the start
  std::shared_ptr<TimerStatus> status;
  double first_period_secs = 0.0;  // as announced by "timer-started"
  TimerActionsCallback on_actions;
  TimerEventCallback on_event;
  std::shared_ptr<Clock> clock;
  std::shared_ptr<TimerTaskControl> control;
  uint64_t seed = 0;  // for the random draws of later periods
};

boost::asio::awaitable<void> timer_task(TimerTaskArgs args);

}  // namespace korvath
