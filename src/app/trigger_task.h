// The trigger work of received lines. A connection's TriggerQueue takes batches of
// lines after their "mud-output" and matches them in arrival order against a
// snapshot of the loaded triggers, taken under the AppState lock once for all the
// batches waiting and matched after releasing it, so matching never holds up
// commands, events or other tasks. Each line with matches then gets its own task
// that waits each match's response delay, runs its actions and finally emits
// "trigger-matches"; a delay on one line never holds up another. Lines count in
// the connection's backlog (its matching step) until matched, the tasks until
// they end.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands.h"
#include "app/received_backlog.h"
#include "base/batch_queue.h"
#include "host/page_events.h"
#include "telnet/connection_event.h"
#include "trigger/trigger_engine.h"

namespace korvath {

// Matching gives the runtime's threads to other work at least this often.
inline constexpr std::chrono::milliseconds kTriggerMatchSlice{2};

// {"line_id":N,"results":[TriggerMatch...]}, compact.
std::string trigger_matches_json(uint64_t line_id, const std::vector<TriggerMatch>& results);

// One line's matches: response delays (slept on env.clock), actions, then the event.
boost::asio::awaitable<void> trigger_response_task(CommandEnv env, uint64_t line_id,
                                                   std::vector<TriggerMatch> matches);

// Received events of one connection whose lines wait to be matched, in arrival
// order. push() may be called from any thread; matching runs on the runtime, one
// task at a time.
class TriggerQueue : public std::enable_shared_from_this<TriggerQueue> {
 public:
  TriggerQueue(CommandEnv env, std::shared_ptr<ReceivedBacklog> backlog)
      : env_(std::move(env)), backlog_(std::move(backlog)) {}

  // Events in arrival order, after the last of them was emitted; their lines, as
  // the batch's load says, count in the backlog until matched.
  void push(EventBatch batch);

  // Frees the events matched since the last call. The connection's processor
  // calls it, so that their memory goes back on the thread that made it and the
  // threads do not contend for the allocator.
  void free_matched();

 private:
  static boost::asio::awaitable<void> drain(std::shared_ptr<TriggerQueue> self);

  const CommandEnv env_;
  const std::shared_ptr<ReceivedBacklog> backlog_;
  BatchQueue<EventBatch> pending_;
  std::mutex matched_mutex_;
  std::vector<std::vector<telnet::ConnectionEvent>> matched_;  // guarded by matched_mutex_
};

}  // namespace korvath
