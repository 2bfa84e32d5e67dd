// The vitals task (one per GMCP "char.vitals" message) and the vitals commands
// get_vitals and evaluate_simulated_vitals. Each takes the AppState lock only to
// evaluate or to copy the values, never while actions run or an event leaves.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <string>
#include <string_view>

#include "app/commands.h"

namespace korvath {

inline constexpr std::string_view kVitalsModule = "char.vitals";
inline constexpr std::string_view kVitalsUpdateEvent = "vitals-update";

// Feeds `data` to the vitals engine, runs the fired rules' action lists one after
// the other, then emits "vitals-update" with the values as they stand then.
boost::asio::awaitable<void> vitals_task(CommandEnv env, std::string data);

void add_vitals_commands(CommandRegistry& registry);

}  // namespace korvath
