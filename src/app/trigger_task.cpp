#include "app/trigger_task.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <random>
#include <utility>

#include "app/action_executor.h"
#include "app/app_state.h"
#include "app/runtime.h"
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

asio::awaitable<void> trigger_response_task(CommandEnv env, uint64_t line_id,
                                            std::vector<TriggerMatch> matches) {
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

void TriggerQueue::push(std::string line, std::vector<telnet::StyledSegment> segments, uint64_t line_id) {
  {
    std::lock_guard guard(mutex_);
    pending_.push_back({std::move(line), std::move(segments), line_id});
    if (std::exchange(draining_, true)) return;
  }
  env_.runtime->spawn(drain(shared_from_this()));
}

std::vector<TriggerQueue::Pending> TriggerQueue::take_batch() {
  std::lock_guard guard(mutex_);
  std::vector<Pending> batch;
  while (!pending_.empty() && batch.size() < kTriggerBatchLines) {
    batch.push_back(std::move(pending_.front()));
    pending_.pop_front();
  }
  if (batch.empty()) draining_ = false;
  return batch;
}

asio::awaitable<void> TriggerQueue::drain(std::shared_ptr<TriggerQueue> self) {
  for (;;) {
    std::vector<Pending> batch = self->take_batch();
    if (batch.empty()) co_return;
    std::vector<std::pair<uint64_t, std::vector<TriggerMatch>>> matched;
    {
      StateLock state = co_await self->env_.state->lock();
      for (const Pending& line : batch) {
        std::vector<TriggerMatch> matches = state->trigger_engine.match_triggers(line.line, line.segments);
        if (!matches.empty()) matched.emplace_back(line.line_id, std::move(matches));
      }
    }
    for (auto& [line_id, matches] : matched) {
      auto task = trigger_response_task(self->env_, line_id, std::move(matches));
      self->env_.runtime->spawn(std::move(task));
    }
  }
}

}  // namespace korvath
