/*
 * Connects the vitals engine to the command registry and to incoming vitals messages. Both ways in
 * follow the same two steps: the engine takes new values and picks the action lists that fire
 * within a short lock scope, then the lists run after that scope has closed. Values that go out as
 * JSON are copied under a lock of their own.
 */
#include "app/vitals_commands.h"

#include <utility>
#include <vector>

#include "app/action_executor.h"
#include "app/app_state.h"

namespace korvath {

namespace asio = boost::asio;

namespace {

using ActionLists = std::vector<std::vector<TriggerAction>>;

asio::awaitable<void> run_action_lists(ActionLists lists, const CommandEnv& env) {
  for (std::vector<TriggerAction>& actions : lists) {
    // run_actions is handed its environment by move, so each list gets a copy and env stays whole
    // for the next.
    CommandEnv actions_env = env;
    co_await run_actions(std::move(actions), std::move(actions_env));
  }
}

asio::awaitable<Vitals> copy_vitals(const CommandEnv& env) {
  StateLock state = co_await env.state->lock();
  co_return state->vitals_engine.vitals;
}

asio::awaitable<Reply> get_vitals(CommandEnv env, Args) {
  const Vitals vitals = co_await copy_vitals(env);
  co_return vitals_json(vitals);
}

asio::awaitable<Reply> evaluate_simulated_vitals(CommandEnv env, Args args) {
  KORVATH_CO_TRY(const double hp, args.number("hp"));
  KORVATH_CO_TRY(const double max_hp, args.number("maxHp"));
  KORVATH_CO_TRY(const double gp, args.number("gp"));
  KORVATH_CO_TRY(const double max_gp, args.number("maxGp"));
  ActionLists fired;
  {
    // The four values are stored and evaluated in one hold of the lock, so no other holder sees a
    // mix of old and new. They overwrite the engine's live vitals.
    StateLock state = co_await env.state->lock();
    Vitals& vitals = state->vitals_engine.vitals;
    vitals.hp = hp;
    vitals.max_hp = max_hp;
    vitals.gp = gp;
    vitals.max_gp = max_gp;
    fired = state->vitals_engine.evaluate_vitals_triggers();
  }
  co_await run_action_lists(std::move(fired), env);
  co_return std::string(kNullReply);
}

}  // namespace

asio::awaitable<void> vitals_task(CommandEnv env, std::string data) {
  ActionLists fired;
  {
    StateLock state = co_await env.state->lock();
    fired = state->vitals_engine.parse_gmcp_vitals(data);
  }
  co_await run_action_lists(std::move(fired), env);
  // Read afresh, since the values may have changed while the actions ran without the lock.
  const Vitals vitals = co_await copy_vitals(env);
  env.app.emit(kVitalsUpdateEvent, vitals_json(vitals));
}

void add_vitals_commands(CommandRegistry& registry) {
  registry.add_task("get_vitals", get_vitals);
  registry.add_task("evaluate_simulated_vitals", evaluate_simulated_vitals);
}

}  // namespace korvath
