/*
 * Looks up each call by name, runs its handler inline or in a coroutine, and passes the outcome to
 * the call's responder through settle. The registry and environment stay with the dispatcher for
 * later calls. A task gets its own copy of the handler and environment and takes over the call, so
 * it does not refer back to the dispatcher while it runs.
 */
#include "app/dispatcher.h"

#include <boost/asio/co_spawn.hpp>
#include <exception>

#include "app/runtime.h"
#include "json/writer.h"

namespace korvath {

namespace {

// A successful reply is already JSON text and goes out unchanged; an error is plain text and is
// quoted here, so both arrive as JSON.
void settle(const CommandCall::Responder& respond, Reply reply) {
  if (reply.ok()) {
    respond(true, std::move(reply).value());
  } else {
    respond(false, json::quote(reply.error()));
  }
}

}  // namespace

Dispatcher::Dispatcher(CommandRegistry registry, CommandEnv env)
    : registry_(std::move(registry)), env_(std::move(env)) {}

bool Dispatcher::dispatch(CommandCall call) {
  const CommandRegistry::Entry* entry = registry_.find(call.name);
  if (!entry) return false;

  if (entry->runs_on == RunsOn::Main) {
    Args args(std::move(call.name), std::move(call.args), call.bytes_payload);
    Reply reply = make_error("");
    try {
      reply = entry->main(env_, args);
    } catch (const std::exception& e) {
      reply = make_error(e.what());
    }
    settle(call.respond, std::move(reply));
    return true;
  }

  // Decoding happens inside the task, so the main thread only hands the call over.
  TaskHandler handler = entry->task;
  CommandEnv env = env_;
  boost::asio::any_io_executor executor = env_.runtime->executor();
  // The name must be tested before the call is moved into the task below. The strand orders the
  // starts, not whole commands: once one task suspends, the next may run.
  if (keeps_call_order(call.name)) {
    if (!ordered_) ordered_.emplace(boost::asio::make_strand(executor));
    executor = *ordered_;
  }
  boost::asio::co_spawn(
      executor,
      [handler = std::move(handler), env = std::move(env),
       call = std::move(call)]() mutable -> boost::asio::awaitable<void> {
        auto respond = std::move(call.respond);
        Args args(std::move(call.name), std::move(call.args), call.bytes_payload);
        // A handler that throws still answers the call, with the exception's text.
        std::string failure;
        try {
          Reply reply = co_await handler(std::move(env), std::move(args));
          settle(respond, std::move(reply));
          co_return;
        } catch (const std::exception& e) {
          failure = e.what();
        }
        settle(respond, make_error(std::move(failure)));
      },
      [](std::exception_ptr) {});
  return true;
}

}  // namespace korvath
