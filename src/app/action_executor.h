// The one executor of every rule's action list (trigger matches, timer firings
// and warnings, vitals rules). It must be awaited without the AppState lock: it
// takes the lock itself only for a StartTimer or StopTimer step, and the command
// pipeline takes it for its own short steps.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <string_view>
#include <vector>

#include "app/commands.h"
#include "host/page_events.h"
#include "trigger/trigger_action.h"

namespace korvath {

inline constexpr std::string_view kPlaySoundEvent = "play-sound";
inline constexpr std::string_view kSpeakTextEvent = "speak-text";
inline constexpr std::string_view kRunScriptEvent = "run-script";

// Runs the actions in order, each finished before the next starts. Never fails:
// a failed send or emit is dropped and the next action runs.
boost::asio::awaitable<void> run_actions(std::vector<TriggerAction> actions, CommandEnv env);

}  // namespace korvath
