/*
 * Runs speedwalks in the background, one walk at a time. A start stores the steps in AppState
 * under a new generation number and spawns a runner, which takes the lock briefly before and after
 * each send and compares its own number with the state's. Starting another walk therefore retires
 * the former runner without any direct signal, while a cancel is a flag that the runner reads
 * before its next step.
 */
#include "app/speedwalk_runner.h"

#include <algorithm>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <optional>
#include <utility>

#include "app/app_state.h"
#include "app/runtime.h"
#include "base/clock.h"
#include "json/writer.h"
#include "speedwalk/speedwalk_parser.h"
#include "telnet/connection.h"

namespace korvath {

namespace asio = boost::asio;

namespace {

// Installs the walk as the active one and spawns its runner. The pause is the
// settings' speedwalk delay, raised to min_pause_ms.
asio::awaitable<void> launch_walk(CommandEnv env, std::vector<std::string> steps, uint64_t min_pause_ms) {
  uint64_t pause_ms = 0;
  uint64_t generation = 0;
  {
    StateLock state = co_await env.state->lock();
    // A settings delay of 100 with a minimum of 150 gives 150; with a minimum of 0 the 100 stands.
    pause_ms = std::max(state->app_settings.speedwalk_delay_ms, min_pause_ms);
    state->active_speedwalk = steps;
    state->speedwalk_step = 0;
    state->speedwalk_cancelled = false;
    // Clearing the cancel flag above cannot revive a cancelled older runner: the new number makes
    // it stale, and it checks that first.
    generation = ++state->speedwalk_generation;
  }
  // Read before env is moved into the task on the next line.
  Runtime* runtime = env.runtime;
  auto runner = speedwalk_runner_task(std::move(env), std::move(steps), pause_ms, generation);
  runtime->spawn(std::move(runner));
}

// Both tests are needed: a walk that ran to its end resets active_speedwalk but leaves the number,
// and a newer walk changes the number but is active itself.
bool is_current(const AppState& state, uint64_t generation) {
  return state.active_speedwalk && state.speedwalk_generation == generation;
}

}  // namespace

std::string speedwalk_progress_json(const SpeedwalkProgress& progress) {
  json::Writer w(false);
  w.begin_object();
  w.key("current_step");
  w.unsigned_integer(progress.current_step);
  w.key("total_steps");
  w.unsigned_integer(progress.total_steps);
  w.key("direction");
  w.string(progress.direction);
  w.key("finished");
  w.boolean(progress.finished);
  w.key("cancelled");
  w.boolean(progress.cancelled);
  w.end_object();
  return w.take();
}

asio::awaitable<Status> start_speedwalk(CommandEnv env, std::string path) {
  KORVATH_CO_TRY(std::vector<std::string> steps, parse_speedwalk(path));
  co_await launch_walk(std::move(env), std::move(steps), 0);
  co_return Status();
}

asio::awaitable<Status> start_speedwalk_path(CommandEnv env, std::vector<std::string> steps) {
  if (steps.empty()) co_return make_error("Empty path");
  co_await launch_walk(std::move(env), std::move(steps), kMinPathWalkPauseMs);
  co_return Status();
}

asio::awaitable<void> cancel_speedwalk(std::shared_ptr<SharedState> state) {
  StateLock lock = co_await state->lock();
  // Only raises the flag; a runner that is sleeping notices it after its pause.
  if (lock->active_speedwalk) lock->speedwalk_cancelled = true;
}

asio::awaitable<void> speedwalk_runner_task(CommandEnv env, std::vector<std::string> steps,
                                            uint64_t pause_ms, uint64_t generation) {
  const auto executor = co_await asio::this_coro::executor;
  const uint64_t total = steps.size();
  for (uint64_t i = 0; i < total; ++i) {
    std::optional<telnet::ConnectionHandle> connection;
    {
      StateLock state = co_await env.state->lock();
      // Comes before the cancel test because the flag belongs to the newest walk, not necessarily
      // to this one.
      if (!is_current(*state, generation)) co_return;
      if (state->speedwalk_cancelled) {
        // Here i is the count of steps already done: a cancel seen after two of five steps reports
        // 2 of 5.
        env.app.emit(kSpeedwalkProgressEvent, speedwalk_progress_json({i, total, "", false, true}));
        co_return;
      }
      // The handle is copied out so that the send below runs without the lock.
      connection = state->mud_connection;
    }
    if (connection) {
      telnet::ConnectionHandle handle = *connection;
      std::string line = steps[i];
      co_await telnet::send_line(std::move(handle), std::move(line));
    }
    {
      StateLock state = co_await env.state->lock();
      // Checked again, since the lock was free during the send and a new walk may have set its own
      // step count.
      if (is_current(*state, generation)) state->speedwalk_step = i + 1;
    }
    env.app.emit(kSpeedwalkProgressEvent,
                 speedwalk_progress_json({i + 1, total, steps[i], i + 1 == total, false}));
    // No pause follows the last step, so the walk is cleared at once.
    if (i + 1 < total && pause_ms > 0) {
      boost::system::error_code ignored;
      co_await env.clock->sleep(executor, sleep_ms(pause_ms), asio::redirect_error(asio::use_awaitable, ignored));
    }
  }
  StateLock state = co_await env.state->lock();
  // Without the check, a runner replaced during its last step would clear the new walk.
  if (is_current(*state, generation)) state->active_speedwalk.reset();
}

}  // namespace korvath
