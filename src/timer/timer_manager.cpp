/*
 * Keeps the timer definitions apart from the running instances, which are keyed by id and each
 * consist of a shared status and a task control. Starting goes through stopping, so an id has at
 * most one entry in the map. Events about starts and stops are reported synchronously from within
 * these calls, under the caller's lock.
 */
#include "timer/timer_manager.h"

#include <algorithm>

#include "timer/timer_period.h"

namespace korvath {

TimerManager::TimerManager(boost::asio::any_io_executor ex, std::shared_ptr<Clock> clock)
    : executor_(std::move(ex)), clock_(std::move(clock)), rng_(std::random_device{}()) {}

TimerManager::~TimerManager() {
  for (auto& [id, entry] : running_) entry.control->abort();
}

void TimerManager::report(const TimerEvent& event) const {
  if (on_event) (*on_event)(event);
}

void TimerManager::set_timers(std::vector<Timer> timers) {
  std::vector<Uuid> to_stop;
  for (const auto& [id, entry] : running_) {
    const bool kept = std::any_of(timers.begin(), timers.end(), [&](const Timer& t) {
      return t.id == id && t.enabled;
    });
    if (!kept) to_stop.push_back(id);
  }
  // Ids are collected first because stopping erases from the map that the loop above walks. The
  // stop events take their names from the running status, not from the definitions.
  for (const Uuid& id : to_stop) stop_running_timer(id);
  definitions_ = std::move(timers);
}

void TimerManager::start_running_timer(const Uuid& id) {
  auto def = std::find_if(definitions_.begin(), definitions_.end(),
                          [&](const Timer& t) { return t.id == id; });
  if (def == definitions_.end()) return;
  // A restart therefore reports TimerStopped before TimerStarted. `def` stays valid, as stopping
  // does not touch the definitions.
  stop_running_timer(id);

  const double first_secs = draw_period_secs(*def, rng_);
  const uint64_t now = clock_->unix_ms();
  TimerInfo info{def->id, def->name, now, saturating_add(now, period_ms(*def, first_secs)), 0};
  // Reported before the task is spawned, so listeners hear of the start ahead of anything the task
  // reports.
  report(TimerStarted{info});

  auto status = std::make_shared<TimerStatus>(std::move(info));
  auto control = std::make_shared<TimerTaskControl>(executor_);
  control->spawn(timer_task(TimerTaskArgs{*def, status, first_secs, on_actions, on_event, clock_,
                                          control, rng_()}));
  running_.insert_or_assign(id, Running{std::move(status), std::move(control)});
}

void TimerManager::stop_running_timer(const Uuid& id) {
  auto it = running_.find(id);
  if (it == running_.end()) return;
  // The entry is moved out before the erase because its control and status are still needed below.
  // `id` is read after the erase too, so it must not refer to the key inside the map.
  Running entry = std::move(it->second);
  running_.erase(it);
  entry.control->abort();
  report(TimerStopped{id, entry.status->snapshot().name});
}

void TimerManager::stop_timer_by_name(std::string_view name) {
  for (const auto& [id, entry] : running_) {
    if (entry.status->snapshot().name == name) {
      // This copy outlives the erased map key. Returning at once matters as well, since the erase
      // invalidates the loop's iterator.
      const Uuid found = id;
      stop_running_timer(found);
      return;
    }
  }
}

void TimerManager::stop_all_running_timers() {
  std::vector<Uuid> ids;
  ids.reserve(running_.size());
  for (const auto& [id, entry] : running_) ids.push_back(id);
  for (const Uuid& id : ids) stop_running_timer(id);
}

void TimerManager::start_auto_start_timers() {
  std::vector<Uuid> ids;
  for (const Timer& t : definitions_) {
    if (t.enabled && t.auto_start_on_connect) ids.push_back(t.id);
  }
  for (const Uuid& id : ids) start_running_timer(id);
}

std::optional<TimerInfo> TimerManager::timer_info_snapshot(const Uuid& id) const {
  auto it = running_.find(id);
  if (it == running_.end()) return std::nullopt;
  return it->second.status->snapshot();
}

std::vector<TimerInfo> TimerManager::running_timers() const {
  std::vector<TimerInfo> out;
  out.reserve(running_.size());
  for (const auto& [id, entry] : running_) out.push_back(entry.status->snapshot());
  return out;
}

}  // namespace korvath
