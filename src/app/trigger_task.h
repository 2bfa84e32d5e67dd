// The trigger work of received lines. A connection's TriggerQueue takes the lines of
// each tick after their "mud-output" and matches them in arrival order against a
// snapshot of the loaded triggers, taken under the AppState lock once per batch and
// matched after releasing it, so matching never holds up commands, events or
// other tasks. Each line with matches then gets its own task that waits each
// match's response delay, runs its actions and finally emits "trigger-matches";
// a delay on one line never holds up another.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands.h"
#include "telnet/styled_segment.h"
#include "trigger/trigger_engine.h"

namespace korvath {

inline constexpr std::string_view kTriggerMatchesEvent = "trigger-matches";
// Matching gives the runtime's threads to other work at least this often.
inline constexpr std::chrono::milliseconds kTriggerMatchSlice{2};

// A received line waiting to be matched.
struct TriggerLine {
  uint64_t line_id = 0;
  std::vector<telnet::StyledSegment> segments;
};

// {"line_id":N,"results":[TriggerMatch...]}, compact.
std::string trigger_matches_json(uint64_t line_id, const std::vector<TriggerMatch>& results);

// One line's matches: response delays (slept on env.clock), actions, then the event.
boost::asio::awaitable<void> trigger_response_task(CommandEnv env, uint64_t line_id,
                                                   std::vector<TriggerMatch> matches);

// Lines of one connection waiting to be matched, in arrival order. push() may be
// called from any thread; matching runs on the runtime.
class TriggerQueue : public std::enable_shared_from_this<TriggerQueue> {
 public:
  explicit TriggerQueue(CommandEnv env) : env_(std::move(env)) {}

  // Lines in arrival order, after the later of them was emitted. They are matched
  // as one batch against one snapshot of the triggers, and released later by a
  // push on the pushing thread, which made them (memory goes back where it came
  // from, so the threads do not contend for the allocator).
  void push(std::vector<TriggerLine> lines);

 private:
  static boost::asio::awaitable<void> drain(std::shared_ptr<TriggerQueue> self);
  // The oldest waiting batch; empty (and no longer draining) when none.
  std::vector<TriggerLine> take_batch();
  void release(std::vector<TriggerLine> batch);

  const CommandEnv env_;
  std::mutex mutex_;
  std::deque<std::vector<TriggerLine>> pending_;  // guarded by mutex_
  std::vector<std::vector<TriggerLine>> matched_;  // guarded by mutex_; for the next push to free
  bool draining_ = false;                          // guarded by mutex_
};

}  // namespace korvath
