// The task of one received line: matches it against the loaded triggers under the
// AppState lock, then (lock released) waits each match's response delay, runs its
// actions and finally emits "trigger-matches". Spawned by the connection event
// dispatcher after the line's "mud-output"; never awaited.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands.h"
#include "telnet/styled_segment.h"
#include "trigger/trigger_engine.h"

namespace korvath {

inline constexpr std::string_view kTriggerMatchesEvent = "trigger-matches";

// {"line_id":N,"results":[TriggerMatch...]}, compact.
std::string trigger_matches_json(uint64_t line_id, const std::vector<TriggerMatch>& results);

// `line` is the segments' texts joined in order. Sleeps on env.clock.
boost::asio::awaitable<void> trigger_task(CommandEnv env, std::string line,
                                          std::vector<telnet::StyledSegment> segments,
                                          uint64_t line_id);

}  // namespace korvath
