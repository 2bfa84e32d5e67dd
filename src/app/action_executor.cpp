/*
 * Carries out a rule's actions one by one, awaiting those that can suspend. Sends go to the
 * command pipeline, timer steps look up their timer by name under the state lock, and sounds,
 * messages, speech and scripts become events for the page.
 */
#include "app/action_executor.h"

#include <algorithm>
#include <string>
#include <utility>

#include "app/app_state.h"
#include "app/command_pipeline.h"
#include "json/writer.h"

namespace korvath {

namespace {

boost::asio::awaitable<void> start_timer_named(const CommandEnv& env, const std::string& name) {
  StateLock state = co_await env.state->lock();
  const std::vector<Timer>& timers = state->timer_manager.definitions();
  // The first timer with this name wins; an unknown name does nothing.
  auto found = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.name == name; });
  if (found == timers.end()) co_return;
  // Copies the id, so the call below gets no reference into the manager's own list.
  const Uuid id = found->id;
  state->timer_manager.start_running_timer(id);
}

boost::asio::awaitable<void> stop_timer_named(const CommandEnv& env, const std::string& name) {
  StateLock state = co_await env.state->lock();
  state->timer_manager.stop_timer_by_name(name);
}

std::string run_script_payload(const std::string& function_name) {
  json::Writer w(false);
  w.begin_object();
  w.key("function_name");
  w.string(function_name);
  w.end_object();
  return w.take();
}

}  // namespace

// Both parameters are taken by value: the coroutine may stay suspended after the caller's own
// variables are gone.
boost::asio::awaitable<void> run_actions(std::vector<TriggerAction> actions, CommandEnv env) {
  for (TriggerAction& action : actions) {
    if (auto* send = std::get_if<SendCommand>(&action)) {
      SendCommand command = std::move(*send);
      // The pipeline takes over the environment it is given, so it gets a copy and the later
      // actions keep theirs.
      CommandEnv command_env = env;
      // A failed write is the pipeline's business; the next action runs regardless.
      (void)co_await process_action_command(std::move(command), std::move(command_env));
    } else if (const auto* start = std::get_if<StartTimer>(&action)) {
      co_await start_timer_named(env, start->timer_name);
    } else if (const auto* stop = std::get_if<StopTimer>(&action)) {
      co_await stop_timer_named(env, stop->timer_name);
    } else if (const auto* sound = std::get_if<PlaySound>(&action)) {
      // The payload is JSON text, so the path is quoted and escaped first.
      env.app.emit(kPlaySoundEvent, json::quote(sound->path));
    } else if (const auto* message = std::get_if<LocalMessage>(&action)) {
      env.app.emit(kLocalMessageEvent, json::quote(message->message));
    } else if (const auto* speak = std::get_if<SpeakText>(&action)) {
      env.app.emit(kSpeakTextEvent, json::quote(speak->text));
    } else if (const auto* script = std::get_if<RunScript>(&action)) {
      env.app.emit(kRunScriptEvent, run_script_payload(script->function_name));
    }
    // Highlight: the page applies it from "trigger-matches"; nothing to run here.
  }
}

}  // namespace korvath
