// Calls command handlers the way the page does: through a Dispatcher on a real
// runtime, with JSON arguments, waiting for the answer. Gives tests a locked
// look at the shared state between calls.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "app/runtime.h"
#include "support/dispatch_call.h"

namespace korvath::testing {

class CommandHarness {
 public:
  CommandHarness(CommandRegistry registry, AppState state, AppHandle app = {})
      : state_(std::make_shared<SharedState>(std::move(state))),
        dispatcher_(std::move(registry), CommandEnv{std::move(app), state_, nullptr, &runtime_, real_clock()}) {}

  Answer call(std::string name, const std::string& args_json = "{}") {
    return wait_answer(call_async(std::move(name), args_json));
  }
  std::future<Answer> call_async(std::string name, const std::string& args_json = "{}") {
    return dispatch_call(dispatcher_, std::move(name), args_json);
  }

  // Runs f(AppState&) while holding the state's lock; answers what f answers.
  template <class F>
  auto with_state(F f) {
    return with_locked_state(runtime_, state_, std::move(f));
  }

 private:
  Runtime runtime_{2};
  std::shared_ptr<SharedState> state_;
  Dispatcher dispatcher_;
};

}  // namespace korvath::testing
