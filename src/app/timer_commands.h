// The timer commands (start_timer, stop_timer, stop_all_timers,
// get_running_timers) and the two callbacks through which the timer manager runs
// a timer's actions and reports "timer-event". The commands hold the AppState
// lock only for their manager call; neither callback ever takes it.
#pragma once

#include <string_view>

#include "app/commands.h"
#include "timer/timer_event.h"

namespace korvath {

inline constexpr std::string_view kTimerEvent = "timer-event";

// Runs each list handed over with run_actions, in a task of its own on
// env.runtime, and returns at once. It keeps the state only weakly: the state
// owns the manager that holds the callback.
TimerActionsCallback timer_action_callback(const CommandEnv& env);

// Emits "timer-event" with the event, compact.
TimerEventCallback timer_event_callback(AppHandle app);

void add_timer_commands(CommandRegistry& registry);

}  // namespace korvath
