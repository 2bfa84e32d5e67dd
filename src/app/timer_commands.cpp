/*
 * Lets the page start, stop and list timers, and links the timer manager to the rest of the
 * program. Commands reach the manager through the locked AppState. In the other direction, the
 * manager calls the two callbacks built here: one spawns a task that runs the timer's actions, the
 * other emits the event to the page.
 */
#include "app/timer_commands.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/action_executor.h"
#include "app/app_state.h"
#include "app/runtime.h"
#include "json/writer.h"

namespace korvath {

namespace asio = boost::asio;

namespace {

asio::awaitable<void> run_timer_actions(std::vector<TriggerAction> actions, CommandEnv env,
                                        std::weak_ptr<SharedState> state) {
  // Ownership is regained when the task starts, and env then holds the state until the actions
  // end. If the state is already gone, the actions are dropped.
  env.state = state.lock();
  if (!env.state) co_return;
  co_await run_actions(std::move(actions), std::move(env));
}

asio::awaitable<Reply> start_timer(CommandEnv env, Args args) {
  KORVATH_CO_TRY(Uuid id, args.uuid("id"));
  StateLock state = co_await env.state->lock();
  state->timer_manager.start_running_timer(id);
  co_return std::string(kNullReply);
}

asio::awaitable<Reply> stop_timer(CommandEnv env, Args args) {
  KORVATH_CO_TRY(Uuid id, args.uuid("id"));
  StateLock state = co_await env.state->lock();
  state->timer_manager.stop_running_timer(id);
  co_return std::string(kNullReply);
}

asio::awaitable<Reply> stop_all_timers(CommandEnv env, Args) {
  StateLock state = co_await env.state->lock();
  state->timer_manager.stop_all_running_timers();
  co_return std::string(kNullReply);
}

asio::awaitable<Reply> get_running_timers(CommandEnv env, Args) {
  std::vector<TimerInfo> running;
  {
    StateLock state = co_await env.state->lock();
    // Copied under the lock and written as JSON after it.
    running = state->timer_manager.running_timers();
  }
  json::Writer w(false);
  w.begin_array();
  for (const TimerInfo& info : running) write_timer_info(w, info);
  w.end_array();
  co_return w.take();
}

}  // namespace

TimerActionsCallback timer_action_callback(const CommandEnv& env) {
  CommandEnv detached = env;
  // Takes the owning pointer out of the copied env and keeps it as a weak one. A shared pointer
  // left in `detached` would close an ownership cycle through the manager, and the state would
  // never be freed.
  std::weak_ptr<SharedState> state = std::exchange(detached.state, nullptr);
  return std::make_shared<const std::function<void(std::vector<TriggerAction>)>>(
      [detached = std::move(detached), state = std::move(state)](std::vector<TriggerAction> actions) {
        // A fresh copy for each call, because the callback can fire many times and must keep its
        // own env intact.
        CommandEnv task_env = detached;
        auto task = run_timer_actions(std::move(actions), std::move(task_env), state);
        detached.runtime->spawn(std::move(task));
      });
}

TimerEventCallback timer_event_callback(AppHandle app) {
  return std::make_shared<const std::function<void(const TimerEvent&)>>(
      [app = std::move(app)](const TimerEvent& event) { app.emit(kTimerEvent, timer_event_json(event)); });
}

void add_timer_commands(CommandRegistry& registry) {
  registry.add_task("start_timer", start_timer);
  registry.add_task("stop_timer", stop_timer);
  registry.add_task("stop_all_timers", stop_all_timers);
  registry.add_task("get_running_timers", get_running_timers);
}

}  // namespace korvath
