// Speedwalks: starting a walk (from a path or from a ready step list), cancelling
// it, and the background runner that sends one step per pause straight to the
// connection and reports "speedwalk-progress". All of it runs on the asynchronous
// runtime; the walk fields of AppState are touched only in short locked steps.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands.h"
#include "base/result.h"

namespace korvath {

inline constexpr std::string_view kSpeedwalkProgressEvent = "speedwalk-progress";
// The least pause of a walk started from a step list.
inline constexpr uint64_t kMinPathWalkPauseMs = 150;

struct SpeedwalkProgress {
  uint64_t current_step = 0;
  uint64_t total_steps = 0;
  std::string direction;
  bool finished = false;
  bool cancelled = false;
};

// The compact event payload, keys in field order.
std::string speedwalk_progress_json(const SpeedwalkProgress& progress);

// Parses path and starts its walk with the settings' pause; answers the parser's
// error text (a running walk is then left alone).
boost::asio::awaitable<Status> start_speedwalk(CommandEnv env, std::string path);

// Starts a walk of the given step texts, used as they are, pausing at least
// kMinPathWalkPauseMs; answers "Empty path" for an empty list.
boost::asio::awaitable<Status> start_speedwalk_path(CommandEnv env, std::vector<std::string> steps);

// Asks the active walk, if any, to stop before its next step.
boost::asio::awaitable<void> cancel_speedwalk(std::shared_ptr<SharedState> state);

// The task of one walk: acts only while `generation` is the state's current walk
// number, so a replaced walk's runner ends at its next step without a report.
// Sleeps on env.clock; spawned on the runtime and never awaited by its starter.
boost::asio::awaitable<void> speedwalk_runner_task(CommandEnv env, std::vector<std::string> steps,
                                                   uint64_t pause_ms, uint64_t generation);

}  // namespace korvath
