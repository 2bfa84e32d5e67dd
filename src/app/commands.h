// The command surface: the table of the 73 command names with where each runs,
// argument decoding with the bridge's error texts, and the registry in which each
// subsystem installs its handlers. A name without an installed handler is
// answered like an unknown name.
#pragma once

#include <array>
#include <boost/asio/awaitable.hpp>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "host/app_handle.h"
#include "json/node.h"
#include "json/uuid.h"

namespace korvath {

class Clock;
class Runtime;
class SharedState;

enum class RunsOn { Main, Task };

struct CommandSpec {
  std::string_view name;
  RunsOn runs_on;
};

// The 73 commands, in the order of the command table.
const std::array<CommandSpec, 73>& command_table();

// Commands whose calls must reach AppState in the order the page made them (the
// lines of a session log, typed commands, speedwalk starts and cancels).
bool keeps_call_order(std::string_view name);

// What handlers may receive besides their arguments.
struct CommandEnv {
  AppHandle app;
  std::shared_ptr<SharedState> state;
  std::shared_ptr<const std::optional<std::string>> update_info;
  Runtime* runtime = nullptr;
  std::shared_ptr<Clock> clock;  // time for every sleep, tick and timestamp
};

// Decodes named arguments of one call. Every accessor answers the bridge's
// error text "invalid args `{key}` for command `{name}`: {cause}" on failure.
class Args {
 public:
  Args(std::string command, json::Node args, bool bytes_payload);

  Result<std::string> text(std::string_view key) const;
  Result<std::optional<std::string>> optional_text(std::string_view key) const;
  // A non-negative integer that may be absent or null (both nullopt).
  Result<std::optional<uint64_t>> optional_u64(std::string_view key) const;
  // A boolean that may be absent or null (both false).
  Result<bool> flag(std::string_view key) const;
  Result<Uuid> uuid(std::string_view key) const;
  Result<uint16_t> u16(std::string_view key) const;
  Result<int64_t> i64(std::string_view key) const;
  Result<double> number(std::string_view key) const;
  Result<std::vector<std::string>> text_list(std::string_view key) const;
  Result<std::vector<std::pair<std::string, std::string>>> text_map(std::string_view key) const;
  Result<json::Node> any(std::string_view key) const;

  // A record read by its codec (AppSettings, Profile, Alias ...).
  template <class T, class Read>
  Result<T> record(std::string_view key, Read read) const {
    KORVATH_TRY(const json::Node* node, lookup(key));
    Result<T> value = read(*node);
    if (!value.ok()) return fail(key, value.error());
    return value;
  }

  const std::string& command() const { return command_; }

 private:
  Result<const json::Node*> lookup(std::string_view key) const;
  template <class T, class Read>
  Result<T> decode(std::string_view key, Read read) const;
  Error fail(std::string_view key, std::string_view cause) const;

  std::string command_;
  json::Node args_;
  bool bytes_payload_;
};

// A handler answers the compact JSON text of its result ("null" for none) or an
// error text, which rejects the call as a JSON string.
using Reply = Result<std::string>;
using MainHandler = std::function<Reply(const CommandEnv&, const Args&)>;
using TaskHandler = std::function<boost::asio::awaitable<Reply>(CommandEnv, Args)>;

class CommandRegistry {
 public:
  struct Entry {
    RunsOn runs_on;
    MainHandler main;
    TaskHandler task;
  };

  // Installs a handler; the name must be in the command table with the same RunsOn.
  void add_main(std::string_view name, MainHandler handler);
  void add_task(std::string_view name, TaskHandler handler);

  const Entry* find(std::string_view name) const;

 private:
  std::map<std::string, Entry, std::less<>> entries_;
};

inline constexpr std::string_view kNullReply = "null";

// Every handler that has landed, installed into one registry.
CommandRegistry build_command_registry();

}  // namespace korvath
