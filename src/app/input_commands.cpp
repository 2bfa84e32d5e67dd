/*
 * Decodes the arguments of the input commands, hands them to the speedwalk runner or the command
 * pipeline, and turns the resulting status into a reply. A typed line is tested in a fixed order:
 * secret, speedwalk with a path, speedwalk cancel, and last the pipeline. The handlers keep no
 * state between calls; each works on the environment and arguments it was given by value.
 */
#include "app/input_commands.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/command_pipeline.h"
#include "app/speedwalk_runner.h"

namespace korvath {

namespace asio = boost::asio;

namespace {

// The trailing space is part of the prefix, so neither a bare "#walk" nor "#walkcancel" matches
// it.
constexpr std::string_view kWalkPrefix = "#walk ";
constexpr std::string_view kShortWalkPrefix = "#sw ";

// Success carries no value and becomes the null reply; a failure passes its error on.
Reply reply_of(Status status) {
  if (!status) return std::move(status).take_error();
  return std::string(kNullReply);
}

// The line is examined exactly as typed: no trimming, no case folding. A secret line
// (the page marks passwords) bypasses the speedwalk forms and the pipeline.
asio::awaitable<Reply> send_command(CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string command, args.text("command"));
  KORVATH_CO_TRY(bool secret, args.flag("secret"));
  if (secret) {
    co_await send_secret_line(std::move(command), std::move(env));
    co_return std::string(kNullReply);
  }
  if (command.starts_with(kWalkPrefix) || command.starts_with(kShortWalkPrefix)) {
    // In both forms the first space is the one ending the prefix. For "#sw 3n" it is at index 3,
    // so the path starts at 4 and is "3n"; "#walk " gives an empty path.
    std::string path = command.substr(command.find(' ') + 1);
    Status started = co_await start_speedwalk(std::move(env), std::move(path));
    co_return reply_of(std::move(started));
  }
  // The whole line is compared: with a trailing space it goes on to the pipeline instead.
  if (command == "#walkcancel" || command == "#swcancel") {
    std::shared_ptr<SharedState> state = env.state;
    co_await cancel_speedwalk(std::move(state));
    co_return std::string(kNullReply);
  }
  Status handled = co_await process_command_input(std::move(command), std::move(env));
  co_return reply_of(std::move(handled));
}

asio::awaitable<Reply> speedwalk(CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string path, args.text("path"));
  Status started = co_await start_speedwalk(std::move(env), std::move(path));
  co_return reply_of(std::move(started));
}

asio::awaitable<Reply> speedwalk_path(CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::vector<std::string> directions, args.text_list("directions"));
  Status started = co_await start_speedwalk_path(std::move(env), std::move(directions));
  co_return reply_of(std::move(started));
}

asio::awaitable<Reply> speedwalk_cancel_cmd(CommandEnv env) {
  std::shared_ptr<SharedState> state = std::move(env.state);
  co_await cancel_speedwalk(std::move(state));
  co_return std::string(kNullReply);
}

}  // namespace

void add_input_commands(CommandRegistry& registry) {
  registry.add_task("send_command", [](CommandEnv env, Args args) {
    return send_command(std::move(env), std::move(args));
  });
  registry.add_task("speedwalk", [](CommandEnv env, Args args) {
    return speedwalk(std::move(env), std::move(args));
  });
  registry.add_task("speedwalk_path", [](CommandEnv env, Args args) {
    return speedwalk_path(std::move(env), std::move(args));
  });
  registry.add_task("speedwalk_cancel_cmd",
                    [](CommandEnv env, Args) { return speedwalk_cancel_cmd(std::move(env)); });
}

}  // namespace korvath
