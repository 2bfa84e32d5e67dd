#include "app/trigger_task.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <random>
#include <utility>

#include "app/action_executor.h"
#include "app/app_state.h"
#include "base/clock.h"
#include "json/writer.h"

namespace korvath {

namespace asio = boost::asio;

namespace {

std::mt19937_64& delay_rng() {
  thread_local std::mt19937_64 rng(std::random_device{}());
  return rng;
}

}  // namespace

std::string trigger_matches_json(uint64_t line_id, const std::vector<TriggerMatch>& results) {
  json::Writer w(false);
  w.begin_object();
  w.key("line_id");
  w.unsigned_integer(line_id);
  w.key("results");
  w.begin_array();
  for (const TriggerMatch& match : results) write_trigger_match(w, match);
  w.end_array();
  w.end_object();
  return w.take();
}

asio::awaitable<void> trigger_task(CommandEnv env, std::string line,
                                   std::vector<telnet::StyledSegment> segments, uint64_t line_id) {
  std::vector<TriggerMatch> matches;
  {
    StateLock state = co_await env.state->lock();
    matches = state->trigger_engine.match_triggers(line, segments);
  }
  if (matches.empty()) co_return;

  const auto executor = co_await asio::this_coro::executor;
  for (const TriggerMatch& match : matches) {
    if (const uint64_t delay = draw_response_delay_ms(match, delay_rng()); delay > 0) {
      boost::system::error_code ignored;
      co_await env.clock->sleep(executor, sleep_ms(delay), asio::redirect_error(asio::use_awaitable, ignored));
    }
    std::vector<TriggerAction> actions = match.actions;
    CommandEnv actions_env = env;
    co_await run_actions(std::move(actions), std::move(actions_env));
  }
  env.app.emit(kTriggerMatchesEvent, trigger_matches_json(line_id, matches));
}

}  // namespace korvath
