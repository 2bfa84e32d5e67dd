/*
 * Runs commands and state changes as coroutines on the runtime's executor and hands their results
 * to the benchmark's own thread through futures. Commands go through the registry filled in the
 * constructor, while the setters and connection() reach the shared state directly, under its lock.
 * A connect has to finish before send_line, which throws when the state holds no connection.
 */
#include "bench_app.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <stdexcept>

#include "app/connection_commands.h"
#include "app/data_transfer.h"
#include "app/input_commands.h"
#include "app/plugin_commands.h"
#include "json/reader.h"

namespace korvath::bench {

namespace asio = boost::asio;

// runtime_ is declared first, so its executor exists when state_ is built from it.
BenchApp::BenchApp(std::shared_ptr<EventSink> sink)
    : state_(std::make_shared<SharedState>(AppState(runtime_.executor(), real_clock()))),
      env_{AppHandle{std::move(sink), nullptr, nullptr, nullptr, nullptr}, state_, nullptr, &runtime_, real_clock()} {
  add_connection_commands(registry_);
  add_input_commands(registry_);
  add_plugin_commands(registry_);
  add_data_transfer_commands(registry_);
}

std::future<std::string> BenchApp::call(std::string name, std::string args_json) {
  auto task = [this, name = std::move(name), args_json = std::move(args_json)]() -> asio::awaitable<std::string> {
    // The name must be registered and the JSON valid, as both results are dereferenced.
    Args args(name, *json::parse(args_json), false);
    Reply reply = co_await registry_.find(name)->task(env_, std::move(args));
    co_return reply.ok() ? std::string() : reply.error();
  };
  // co_spawn keeps the lambda, and so its captures, until the coroutine ends; an exception in it
  // comes out of the future's get().
  return asio::co_spawn(runtime_.executor(), std::move(task), asio::use_future);
}

void BenchApp::set_triggers(std::vector<Trigger> triggers) {
  auto task = [this, triggers = std::move(triggers)]() mutable -> asio::awaitable<void> {
    StateLock locked = co_await state_->lock();
    locked->trigger_engine.set_triggers(std::move(triggers));
  };
  asio::co_spawn(runtime_.executor(), std::move(task), asio::use_future).get();
}

void BenchApp::set_data_dir(std::filesystem::path data_dir) {
  auto task = [this, data_dir = std::move(data_dir)]() mutable -> asio::awaitable<void> {
    StateLock locked = co_await state_->lock();
    locked->data_dir = std::move(data_dir);
  };
  asio::co_spawn(runtime_.executor(), std::move(task), asio::use_future).get();
}

std::optional<telnet::ConnectionHandle> BenchApp::connection() {
  auto task = [this]() -> asio::awaitable<std::optional<telnet::ConnectionHandle>> {
    StateLock locked = co_await state_->lock();
    co_return locked->mud_connection;
  };
  return asio::co_spawn(runtime_.executor(), std::move(task), asio::use_future).get();
}

void BenchApp::send_line(std::string text) {
  // The lock is released before the write starts, as connection() returns a copy of the handle.
  const std::optional<telnet::ConnectionHandle> handle = connection();
  if (!handle) throw std::runtime_error("not connected");
  auto task = telnet::send_line(*handle, std::move(text));
  asio::co_spawn(runtime_.executor(), std::move(task), asio::use_future).get();
}

}  // namespace korvath::bench
