// Command-line options of the program and the choice between window and browser mode.
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/result.h"

namespace korvath::shell {

struct Options {
  bool browser = false;  // --browser
  uint16_t port = 0;     // --port N (browser mode; 0 = any free port)
  bool help = false;     // --help
};

Result<Options> parse_options(std::span<const char* const> args);

inline constexpr std::string_view kUsage =
    "usage: korvath [--browser [--port N]]\n"
    "  --browser   serve the page on 127.0.0.1 instead of opening a window\n"
    "  --port N    the port for --browser (default 0: any free port)\n";

enum class Mode { Window, Browser };

// The window when it was built in, a display is present and --browser was not given.
Mode choose_mode(const Options& options, bool window_built, bool display_present);

// DISPLAY or WAYLAND_DISPLAY is set and not empty.
bool display_present();

}  // namespace korvath::shell
