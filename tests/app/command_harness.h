// Calls command handlers the way the page does: through a Dispatcher on a real
// runtime, with JSON arguments, waiting for the answer. Gives tests a locked
// look at the shared state between calls.
#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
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

class CommandHarness {
 public:
  CommandHarness(CommandRegistry registry, AppState state, AppHandle app = {})
      : state_(std::make_shared<SharedState>(std::move(state))),
        dispatcher_(std::move(registry), CommandEnv{std::move(app), state_, nullptr, &runtime_}) {}

  Answer call(std::string name, const std::string& args_json = "{}") {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    CommandCall c;
    c.name = std::move(name);
    c.args = *json::parse(args_json);
    c.respond = [promise](bool ok, std::string json) { promise->set_value({ok, std::move(json)}); };
    if (!dispatcher_.dispatch(std::move(c))) return {false, "<not found>"};
    return future.get();
  }

  // Runs f(AppState&) while holding the state's lock; answers what f answers.
  template <class F>
  auto with_state(F f) {
    using R = decltype(f(std::declval<AppState&>()));
    return boost::asio::co_spawn(
               runtime_.executor(),
               [this, f = std::move(f)]() mutable -> boost::asio::awaitable<R> {
                 StateLock lock = co_await state_->lock();
                 co_return f(*lock);
               },
               boost::asio::use_future)
        .get();
  }

 private:
  Runtime runtime_{2};
  std::shared_ptr<SharedState> state_;
  Dispatcher dispatcher_;
};

}  // namespace korvath::testing
