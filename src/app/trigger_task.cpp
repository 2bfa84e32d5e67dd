/*
 * Matches received lines against the triggers and runs what the matches ask for. push queues a
 * batch and may spawn drain, which works through the waiting batches and spawns a response task
 * for each line that matched. Matched events are set aside in matched_ until free_matched releases
 * them. The queue, its mutex-guarded list and the shared backlog link the pushing side to the
 * matching side.
 */
#include "app/trigger_task.h"

#include <boost/asio/defer.hpp>
#include <boost/asio/post.hpp>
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

// One generator per thread, since the engine is not safe for shared use. Do not keep the reference
// across a co_await: the coroutine may resume on another thread.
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
    // Copied, not moved, because the event after the loop still reports the matches with their
    // actions.
    std::vector<TriggerAction> actions = match.actions;
    CommandEnv actions_env = env;
    co_await run_actions(std::move(actions), std::move(actions_env));
  }
  env.app.emit(kTriggerMatchesEvent, trigger_matches_json(line_id, matches));
}

void TriggerQueue::push(EventBatch batch) {
  if (batch.events.empty()) return;
  if (pending_.put(std::move(batch))) env_.runtime->spawn(drain(shared_from_this()));
}

void TriggerQueue::free_matched() {
  // Declared before the guard, so it is destroyed after the mutex is released and the freeing does
  // not hold up drain.
  std::vector<std::vector<telnet::ConnectionEvent>> matched;
  std::lock_guard guard(matched_mutex_);
  matched.swap(matched_);
}

// The `self` parameter lives in the coroutine frame and keeps the queue alive across the waits.
asio::awaitable<void> TriggerQueue::drain(std::shared_ptr<TriggerQueue> self) {
  const auto executor = co_await asio::this_coro::executor;
  // Off the pushing thread: a spawn would run the task in the caller up to its first wait.
  co_await asio::post(executor, asio::use_awaitable);
  std::string text;
  for (;;) {
    std::vector<EventBatch> batches = self->pending_.take();
    if (batches.empty()) co_return;
    std::shared_ptr<const TriggerRules> rules;
    {
      StateLock state = co_await self->env_.state->lock();
      // Holding the shared pointer keeps this rule set alive after the lock is released. Rules
      // installed meanwhile apply from the next round of batches.
      rules = state->trigger_engine.rules();
    }
    auto slice_end = std::chrono::steady_clock::now() + kTriggerMatchSlice;
    for (EventBatch& batch : batches) {
      for (const telnet::ConnectionEvent& event : batch.events) {
        // Leaves only this batch's events; the batch is still set aside and its lines are still
        // counted off below.
        if (rules->triggers().empty()) break;
        const auto* line = std::get_if<telnet::ConnectionEvent::Line>(&event.value);
        if (!line) continue;
        text.clear();
        // Joins the segments so that a match can span a change of style: "You are " and "hungry"
        // are matched as one text.
        for (const telnet::StyledSegment& segment : line->segments) text += segment.text;
        std::vector<TriggerMatch> matches = rules->match(text, line->segments);
        if (!matches.empty()) {
          auto task = trigger_response_task(self->env_, line->line_id, std::move(matches));
          // start_task is evaluated before the spawn, so the response is in the backlog before
          // lines_matched counts off the batch's lines.
          self->env_.runtime->spawn(run_counted(ReceivedBacklog::start_task(self->backlog_), std::move(task)));
        }
        if (std::chrono::steady_clock::now() >= slice_end) {
          // Requeues this coroutine behind other ready work. The next slice is timed from its
          // resumption, so the waiting does not use it up.
          co_await asio::defer(executor, asio::use_awaitable);
          slice_end = std::chrono::steady_clock::now() + kTriggerMatchSlice;
        }
      }
      {
        std::lock_guard guard(self->matched_mutex_);
        // Moves only the events; batch.load is still read below.
        self->matched_.push_back(std::move(batch.events));
      }
      self->backlog_->lines_matched(batch.load);
    }
  }
}

}  // namespace korvath
