// The trigger work of received lines. A connection's TriggerQueue takes each line after
// its "mud-output" and matches the lines waiting in it against the loaded triggers,
// many at a time under one hold of the AppState lock, so a flood costs one lock turn
// per batch instead of one per line. Each line with matches then gets its own task
// that waits each match's response delay, runs its actions and finally emits
// "trigger-matches"; a delay on one line never holds up another.
#pragma once

#include <boost/asio/awaitable.hpp>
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
// The most lines matched in one hold of the AppState lock: commands waiting for it
// wait for at most this many lines.
inline constexpr std::size_t kTriggerBatchLines = 512;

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

  // `line` is the segments' texts joined in order.
  void push(std::string line, std::vector<telnet::StyledSegment> segments, uint64_t line_id);

 private:
  struct Pending {
    std::string line;
    std::vector<telnet::StyledSegment> segments;
    uint64_t line_id = 0;
  };

  static boost::asio::awaitable<void> drain(std::shared_ptr<TriggerQueue> self);
  // Up to kTriggerBatchLines waiting lines; empty (and no longer draining) when none.
  std::vector<Pending> take_batch();

  const CommandEnv env_;
  std::mutex mutex_;
  std::deque<Pending> pending_;  // guarded by mutex_
  bool draining_ = false;        // guarded by mutex_
};

}  // namespace korvath
