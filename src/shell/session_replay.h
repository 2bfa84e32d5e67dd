// What a page that attaches to the running back end receives first, so that a reload or
// a page opened later carries on the session: the command history, the recent output
// in the order it was shown (received lines in the page's short form, trigger matches,
// local echoes and messages, and the lines the page showed itself: typed commands'
// echoes and its notices; within a line and a byte budget), the last GMCP message of
// each package seen on the open connection (so panels fill at once), then the
// connection state and echo mode as they stand (last, so that a log the page starts on
// connecting holds no line twice; marked "replayed" so the page announces nothing).
// Events with effects (sounds, speech, scripts, timers, folder requests) and the commands
// sent are never kept: the history and the echoes hold only the lines the page hands
// over as typed with the game's echo on, kept in memory for this run of the program.
// Not thread-safe: the owner serialises every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/node.h"
#include "shell/bridge_message.h"

namespace korvath::shell {

struct ReplayLimits {
  std::size_t lines = 5000;  // the page keeps no more output lines than this
  std::size_t bytes = std::size_t{4} << 20;
  std::size_t gmcp_packages = 64;  // a game that invents package names stays bounded
  std::size_t gmcp_bytes = std::size_t{1} << 20;
  std::size_t history_lines = 200;  // the page keeps no more history than this
  std::size_t history_bytes = std::size_t{256} << 10;
};

// The page's call that hands over a line it put in its command history: {"line": TEXT}.
inline constexpr std::string_view kRememberCommandCall = "shell:remember-command";
// The event of the replay that gives the history back, newest line first.
inline constexpr std::string_view kCommandHistoryEvent = "command-history";

// The line of a kRememberCommandCall's arguments, or nullopt when they hold none.
std::optional<std::string> remembered_line(const json::Node& args);

// The page's call that hands over a line it showed itself, for the replay:
// {"kind":"echo"|"system","text":T} with "color":C for an echo.
inline constexpr std::string_view kRememberShownCall = "shell:remember-shown";
// The answer to a kRememberShownCall of another form.
inline constexpr std::string_view kUnreadableShownLine = "the call names no kind and text of a shown line";

class SessionReplay {
 public:
  explicit SessionReplay(ReplayLimits limits = ReplayLimits());

  // One emitted event other than a received line or a GMCP message.
  void record(std::string_view name, std::string_view payload_json);
  // A received line, a "mud-output" in its short form (PageMessage::line).
  void record_line(const PageMessage& line);
  // A GMCP message of package `module`, a "mud-output" with its payload.
  void record_gmcp(std::string_view module, const PageMessage& message);
  // A line the page showed itself, from a kRememberShownCall's arguments, kept as a
  // kShownLineEvent with the kind, the text and an echo's colour (nothing else); an
  // echo while the game's echo is off is dropped. False when the arguments are not
  // of that form.
  // The call reaches the back end after lines emitted meanwhile, so it is kept where
  // the page showed it: with "after", the id of the line of this connection the page
  // had shown last (ids start at 1 with each connection; 0 for none yet), just before
  // the first received line after that one; at the end without "after", or when that
  // line is no longer kept.
  bool record_shown(const json::Node& args);

  // A line the player typed with the game's echo on, newest last; an empty line or a
  // repeat of the newest one is not kept again.
  void remember_command(std::string line);

  // The messages that bring a new page up to date, in the order to deliver them.
  std::vector<PageMessage> snapshot() const;

 private:
  struct Kept {
    bool line;  // counts as a line of the output
    PageMessage message;
  };
  struct Package {
    std::string module;
    PageMessage message;
  };

  // Keeps `message` at `at` (an index of kept_), then drops the oldest beyond the limits.
  void keep(bool line, PageMessage message, std::size_t at);
  void keep(bool line, PageMessage message) { keep(line, std::move(message), kept_.size()); }
  // Where a line the page showed after the current connection's line `after` (0: none) goes.
  std::size_t place_after_line(uint64_t after) const;

  ReplayLimits limits_;
  std::deque<Kept> kept_;
  std::size_t connection_start_ = 0;  // where the current connection's entries begin in kept_
  std::size_t lines_ = 0;
  std::size_t bytes_ = 0;
  std::deque<Package> packages_;  // least recently updated first
  std::size_t package_bytes_ = 0;
  std::deque<std::string> history_;  // newest first
  std::size_t history_bytes_ = 0;
  bool connected_ = false;
  bool mxp_ = false;
  bool echo_off_ = false;
};

}  // namespace korvath::shell
