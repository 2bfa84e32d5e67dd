// The input commands (send_command and the speedwalk commands) behind a dispatcher of
// their own, so a test chooses the environment, and with it the clock, they run with.
#pragma once

#include <future>
#include <memory>
#include <string>
#include <utility>

#include "app/dispatcher.h"
#include "app/input_commands.h"
#include "json/writer.h"
#include "session_harness.h"

namespace korvath::testing {

class InputCommands {
 public:
  explicit InputCommands(CommandEnv env) : dispatcher_(registry(), std::move(env)) {}
  InputCommands(CommandEnv env, std::shared_ptr<Clock> clock) : InputCommands(with_clock(std::move(env), std::move(clock))) {}

  std::future<Answer> call_async(std::string name, const std::string& args_json) {
    return dispatch_call(dispatcher_, std::move(name), args_json);
  }
  Answer call(std::string name, const std::string& args_json) {
    return wait_answer(call_async(std::move(name), args_json));
  }

  std::future<Answer> send_async(const std::string& command, bool secret = false) {
    return call_async("send_command", send_args(command, secret));
  }
  Answer send(const std::string& command, bool secret = false) { return call("send_command", send_args(command, secret)); }

 private:
  static std::string send_args(const std::string& command, bool secret) {
    return R"({"command":)" + json::quote(command) + (secret ? R"(,"secret":true})" : "}");
  }
  static CommandRegistry registry() {
    CommandRegistry r;
    add_input_commands(r);
    return r;
  }
  static CommandEnv with_clock(CommandEnv env, std::shared_ptr<Clock> clock) {
    env.clock = std::move(clock);
    return env;
  }
  Dispatcher dispatcher_;
};

}  // namespace korvath::testing
