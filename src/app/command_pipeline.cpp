#include "app/command_pipeline.h"

#include <algorithm>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "alias/alias_engine.h"
#include "app/app_state.h"
#include "base/clock.h"
#include "base/split_commands.h"
#include "base/utf8.h"
#include "host/page_events.h"
#include "json/writer.h"
#include "telnet/connection.h"

namespace korvath {

namespace asio = boost::asio;

namespace {

constexpr std::string_view kEcho = "#echo";
constexpr std::string_view kEchoPrefix = "#echo ";

// One command of a text as split at its separators, with one flag per byte:
// true where the byte came from a game line.
struct Piece {
  std::string text;
  std::vector<bool> captured;
};

// One command an expansion gave. `data` when a game line put its leading "#echo"
// there: then it goes to the game like any text, never obeyed by the client.
struct Command {
  std::string text;
  bool data = false;
};

// What one piece became: its commands, whether a limit stopped the expansion,
// and the pause between its commands.
struct Expansion {
  std::vector<Command> commands;
  bool loop = false;
  uint64_t delay_ms = 0;
};

Piece trimmed(const Piece& piece) {
  const std::string_view text = trim_white_space(piece.text);
  const auto begin = piece.captured.begin() + (text.data() - piece.text.data());
  return {std::string(text), std::vector<bool>(begin, begin + static_cast<std::ptrdiff_t>(text.size()))};
}

// The split of split_commands, where a captured ";" never separates and a
// captured "\" never escapes; the action's own "\;" stays a literal ";".
std::vector<Piece> split_action(const SendCommand& action) {
  const std::string& text = action.command;
  std::vector<bool> captured(text.size(), false);
  for (const TextRange& range : action.captured) {
    for (size_t i = range.begin; i < range.end && i < text.size(); ++i) captured[i] = true;
  }
  std::vector<Piece> pieces;
  Piece current;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!captured[i] && c == '\\' && i + 1 < text.size() && text[i + 1] == ';' && !captured[i + 1]) {
      current.text += ';';
      current.captured.push_back(false);
      ++i;
    } else if (!captured[i] && c == ';') {
      pieces.push_back(trimmed(current));
      current = {};
    } else {
      current.text += c;
      current.captured.push_back(captured[i]);
    }
  }
  pieces.push_back(trimmed(current));
  if (pieces.size() >= 2 && pieces.front().text.empty()) pieces.erase(pieces.begin());
  if (std::all_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.text.empty(); })) pieces.clear();
  return pieces;
}

bool keyword_captured(const Piece& piece) {
  const size_t end = std::min(piece.text.find(' '), piece.text.size());
  return std::any_of(piece.captured.begin(), piece.captured.begin() + static_cast<std::ptrdiff_t>(end),
                     [](bool b) { return b; });
}

// A captured "#" that begins "#echo": a game line must never write a client command.
bool captured_client_command_at(const Piece& piece, size_t i) {
  return piece.captured[i] && std::string_view(piece.text).substr(i).starts_with(kEcho);
}

bool has_captured_syntax(const Piece& piece) {
  for (size_t i = 0; i < piece.text.size(); ++i) {
    if (piece.captured[i] && (piece.text[i] == ';' || piece.text[i] == '\\')) return true;
    if (captured_client_command_at(piece, i)) return true;
  }
  return false;
}

// Stand-ins that carry a captured ";", "\" and the "#" of a captured "#echo"
// through alias expansion, where none may act as syntax. They are Unicode
// noncharacters (U+FDD0 to U+FDEF) that occur neither in the piece nor in any
// alias expansion, so every one in the expansion's output stands for a captured
// character.
struct Shield {
  std::string semicolon;
  std::string backslash;
  std::string hash;
};

std::optional<Shield> free_shield(std::string_view text, const std::vector<Alias>& aliases) {
  std::vector<std::string> free;
  for (unsigned char last = 0x90; last <= 0xAF && free.size() < 3; ++last) {
    const std::string marker{'\xEF', '\xB7', static_cast<char>(last)};
    const auto holds = [&](std::string_view s) { return s.find(marker) != std::string_view::npos; };
    if (holds(text) ||
        std::any_of(aliases.begin(), aliases.end(), [&](const Alias& a) { return holds(a.expansion); })) {
      continue;
    }
    free.push_back(marker);
  }
  if (free.size() < 3) return std::nullopt;
  return Shield{free[0], free[1], free[2]};
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Expands one piece; runs under the state lock. A piece whose first word holds
// captured text is taken as it is, so a game line can pick neither an alias nor a
// client command; so is a piece with captured syntax when no stand-ins are free.
Expansion expand_piece(const AppState& state, const Piece& piece) {
  Expansion out;
  out.delay_ms = state.current_profile ? state.current_profile->inter_command_delay_ms : 0;
  if (keyword_captured(piece)) {
    out.commands.push_back({piece.text, true});
    return out;
  }
  std::vector<std::string> commands;
  if (!has_captured_syntax(piece)) {
    state.alias_engine.expand_aliases(piece.text, 0, out.loop, commands);
    for (std::string& command : commands) out.commands.push_back({std::move(command)});
    return out;
  }
  const std::optional<Shield> shield = free_shield(piece.text, state.alias_engine.aliases());
  if (!shield) {
    out.commands.push_back({piece.text});
    return out;
  }
  std::string shielded;
  for (size_t i = 0; i < piece.text.size(); ++i) {
    const char c = piece.text[i];
    if (piece.captured[i] && c == ';') {
      shielded += shield->semicolon;
    } else if (piece.captured[i] && c == '\\') {
      shielded += shield->backslash;
    } else if (captured_client_command_at(piece, i)) {
      shielded += shield->hash;
    } else {
      shielded += c;
    }
  }
  state.alias_engine.expand_aliases(shielded, 0, out.loop, commands);
  for (std::string& command : commands) {
    const bool data = command.starts_with(shield->hash);
    command = replace_all(replace_all(std::move(command), shield->semicolon, ";"), shield->backslash, "\\");
    out.commands.push_back({replace_all(std::move(command), shield->hash, "#"), data});
  }
  return out;
}

asio::awaitable<std::optional<telnet::ConnectionHandle>> current_connection(SharedState& state) {
  StateLock lock = co_await state.lock();
  co_return lock->mud_connection;
}

asio::awaitable<void> send_and_report(const CommandEnv& env, telnet::ConnectionHandle handle, std::string command) {
  std::string line = command;
  co_await telnet::send_line(std::move(handle), std::move(line));
  env.app.emit(kCommandSentEvent, json::quote(command));
}

// A text that holds only white space: a bare line end, when connected.
asio::awaitable<void> send_empty_line(const CommandEnv& env) {
  std::optional<telnet::ConnectionHandle> connection = co_await current_connection(*env.state);
  if (!connection) co_return;
  telnet::ConnectionHandle handle = *connection;
  std::string empty;
  co_await send_and_report(env, std::move(handle), std::move(empty));
}

asio::awaitable<void> run_pieces(std::vector<Piece> pieces, CommandEnv env) {
  const auto executor = co_await asio::this_coro::executor;
  for (const Piece& piece : pieces) {
    Expansion expansion;
    {
      StateLock state = co_await env.state->lock();
      expansion = expand_piece(*state, piece);
    }
    if (expansion.loop) env.app.emit(kLocalEchoEvent, json::quote(alias_loop_notice(piece.text)));
    for (size_t i = 0; i < expansion.commands.size(); ++i) {
      if (i > 0 && expansion.delay_ms > 0) {
        boost::system::error_code ignored;
        co_await env.clock->sleep(executor, sleep_ms(expansion.delay_ms),
                                  asio::redirect_error(asio::use_awaitable, ignored));
      }
      std::string& command = expansion.commands[i].text;
      const bool obeyed = !expansion.commands[i].data;
      if (obeyed && command.starts_with(kEchoPrefix)) {
        env.app.emit(kLocalEchoEvent, json::quote(std::string_view(command).substr(kEchoPrefix.size())));
        continue;
      }
      if (obeyed && command == kEcho) {
        env.app.emit(kLocalEchoEvent, json::quote(""));
        continue;
      }
      std::optional<telnet::ConnectionHandle> connection = co_await current_connection(*env.state);
      if (!connection) continue;
      telnet::ConnectionHandle handle = *connection;
      co_await send_and_report(env, std::move(handle), std::move(command));
    }
  }
}

}  // namespace

asio::awaitable<Status> process_command_input(std::string command, CommandEnv env) {
  if (trim_white_space(command).empty()) {
    co_await send_empty_line(env);
    co_return Status();
  }
  std::vector<Piece> pieces;
  for (std::string& text : split_commands(command)) {
    std::vector<bool> captured(text.size(), false);
    pieces.push_back({std::move(text), std::move(captured)});
  }
  co_await run_pieces(std::move(pieces), std::move(env));
  co_return Status();
}

asio::awaitable<void> send_secret_line(std::string text, CommandEnv env) {
  std::optional<telnet::ConnectionHandle> connection = co_await current_connection(*env.state);
  if (!connection) co_return;
  telnet::ConnectionHandle handle = *connection;
  co_await telnet::send_line(std::move(handle), std::move(text));
}

asio::awaitable<Status> process_action_command(SendCommand action, CommandEnv env) {
  if (trim_white_space(action.command).empty()) {
    co_await send_empty_line(env);
    co_return Status();
  }
  std::vector<Piece> pieces = split_action(action);
  co_await run_pieces(std::move(pieces), std::move(env));
  co_return Status();
}

}  // namespace korvath
