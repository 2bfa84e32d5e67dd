// Calls a command through a Dispatcher the way the page does and waits for its answer,
// and runs test code under the shared state's lock. Header-only, for tests.
#pragma once

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <utility>

#include "app/app_state.h"
#include "app/command_call.h"
#include "app/dispatcher.h"
#include "app/runtime.h"
#include "json/reader.h"

namespace korvath::testing {

struct Answer {
  bool ok = false;
  std::string json;  // the resolved value, or the rejection (a JSON string)
};

// The call's answer; {false, "<not found>"} at once for a name the dispatcher declines.
inline std::future<Answer> dispatch_call(Dispatcher& dispatcher, std::string name, const std::string& args_json) {
  auto promise = std::make_shared<std::promise<Answer>>();
  auto future = promise->get_future();
  CommandCall c;
  c.name = std::move(name);
  c.args = *json::parse(args_json);
  c.respond = [promise](bool ok, std::string json) { promise->set_value({ok, std::move(json)}); };
  if (!dispatcher.dispatch(std::move(c))) promise->set_value({false, "<not found>"});
  return future;
}

// Waits up to 30 s for an answer; a failure of the test otherwise.
inline Answer wait_answer(std::future<Answer> future) {
  if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "no answer within 30 s";
    return {false, "<no answer>"};
  }
  return future.get();
}

// Runs f(AppState&) on the runtime while holding the state's lock; answers what f answers.
template <class F>
auto with_locked_state(Runtime& runtime, const std::shared_ptr<SharedState>& state, F f) {
  using R = decltype(f(std::declval<AppState&>()));
  return boost::asio::co_spawn(
             runtime.executor(),
             [state, f = std::move(f)]() mutable -> boost::asio::awaitable<R> {
               StateLock lock = co_await state->lock();
               co_return f(*lock);
             },
             boost::asio::use_future)
      .get();
}

}  // namespace korvath::testing
