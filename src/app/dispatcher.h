// The command dispatcher: maps the 73 command names to their handlers. Runs on the
// main thread: synchronous commands run there at once, every other one is moved
// into a task on the runtime and decodes its arguments there.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/strand.hpp>
#include <memory>
#include <optional>

#include "app/command_call.h"
#include "app/commands.h"

namespace korvath {

class Dispatcher {
 public:
  Dispatcher(CommandRegistry registry, CommandEnv env);

  // True when the name is a command with a handler (the call is then answered by
  // it, now or later); false otherwise, and the shell rejects the call with
  // command_not_found_text(name).
  bool dispatch(CommandCall call);

 private:
  CommandRegistry registry_;
  CommandEnv env_;
  // Ordered commands start on this strand in arrival order, so their first wait
  // for the AppState lock (a FIFO) is queued in the order the page called them.
  // Made at the first ordered call (dispatch runs on the main thread only).
  std::optional<boost::asio::strand<boost::asio::any_io_executor>> ordered_;
};

}  // namespace korvath
