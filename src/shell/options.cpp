/*
 * Turns the arguments into an Options value, stopping with an error at the first one it cannot
 * accept. The mode is then chosen from that value and whether a window is possible.
 */
#include "shell/options.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace korvath::shell {
namespace {

Result<uint16_t> parse_port(std::string_view text) {
  // Wider than the result, so 70000 is refused instead of wrapping to 4464. Comparing `end` with
  // the end of the text refuses "80x", where parsing stops early.
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > 65535) {
    return make_error("invalid port: " + std::string(text));
  }
  return static_cast<uint16_t>(value);
}

}  // namespace

Result<Options> parse_options(std::span<const char* const> args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "--browser") {
      options.browser = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--port") {
      if (i + 1 == args.size()) return make_error("--port needs a value");
      // Advancing `i` consumes the value, so it is not read as an option. A later --port replaces
      // an earlier one.
      KORVATH_TRY(options.port, parse_port(args[++i]));
    } else if (arg.starts_with("--port=")) {
      KORVATH_TRY(options.port, parse_port(arg.substr(7)));
    } else {
      return make_error("unknown option: " + std::string(arg));
    }
  }
  return options;
}

Mode choose_mode(const Options& options, bool window_built, bool display) {
  return window_built && display && !options.browser ? Mode::Window : Mode::Browser;
}

bool display_present() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return true;
  }
  return false;
}

}  // namespace korvath::shell
