// The command input pipeline: ";" splitting, alias expansion, "#echo", the loaded
// profile's pause between the commands of one expansion, and sending. It takes the
// AppState lock only for its own short steps (never across a sleep or a write), so
// a caller must not hold the lock when it hands a command over.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <string>

#include "app/commands.h"
#include "base/result.h"
#include "trigger/trigger_action.h"

namespace korvath {

// Typed input (below send_command's speedwalk forms) and a rule's own text.
// Answers nothing, or the text of a failed write.
boost::asio::awaitable<Status> process_command_input(std::string command, CommandEnv env);

// A secret line (a password): written as one line exactly as given, with no splitting,
// aliases or "#echo", and never reported in "command-sent". Nothing without a connection.
boost::asio::awaitable<void> send_secret_line(std::string text, CommandEnv env);

// A SendCommand action of a trigger, timer or vitals rule. Text captured from a
// game line (action.captured) is data: it never splits into more commands at ";",
// never picks an alias of its own and never forms a client command ("#echo"); the
// action's own text behaves as typed.
boost::asio::awaitable<Status> process_action_command(SendCommand action, CommandEnv env);

}  // namespace korvath
