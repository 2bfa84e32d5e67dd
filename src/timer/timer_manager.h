// TimerManager: the loaded profile's timer definitions and their running
// instances (one timer task each). It has no lock of its own: every call is
// made while the caller holds the state lock. Tasks run on the executor given
// at construction and wait on the given clock.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <memory>
#include <optional>
#include <random>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/clock.h"
#include "json/uuid.h"
#include "timer/timer.h"
#include "timer/timer_event.h"
#include "timer/timer_task.h"

namespace korvath {

class TimerManager {
 public:
  explicit TimerManager(boost::asio::any_io_executor ex,
                        std::shared_ptr<Clock> clock = real_clock());
  TimerManager(TimerManager&&) = default;
  TimerManager& operator=(TimerManager&&) = delete;
  // Aborts the instances still running, without events.
  ~TimerManager();

  // Installed by profile loading; a task keeps the callbacks it started with.
  TimerActionsCallback on_actions;
  TimerEventCallback on_event;

  // The loaded profile's timers in stored order (the StartTimer action finds
  // its timer by name here).
  const std::vector<Timer>& definitions() const { return definitions_; }

  // Replaces the definitions; first stops every instance whose id has no
  // enabled definition in the new list. Instances that stay are not changed.
  void set_timers(std::vector<Timer> timers);
  // Starts the first definition with that id (enabled or not), replacing a
  // running instance of the same id. Unknown ids do nothing.
  void start_running_timer(const Uuid& id);
  void stop_running_timer(const Uuid& id);
  // Stops one running instance whose name equals `name` byte for byte.
  void stop_timer_by_name(std::string_view name);
  void stop_all_running_timers();
  // Starts, in list order, every definition that is enabled and auto-starts.
  void start_auto_start_timers();

  std::optional<TimerInfo> timer_info_snapshot(const Uuid& id) const;
  // One snapshot per running entry (ended tasks included), in map order.
  std::vector<TimerInfo> running_timers() const;

 private:
  struct Running {
    std::shared_ptr<TimerStatus> status;
    std::shared_ptr<TimerTaskControl> control;
  };

  void report(const TimerEvent& event) const;

  boost::asio::any_io_executor executor_;
  std::shared_ptr<Clock> clock_;
  std::mt19937_64 rng_;
  std::vector<Timer> definitions_;
  std::unordered_map<Uuid, Running> running_;
};

}  // namespace korvath
