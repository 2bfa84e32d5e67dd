// The application context: the fixed description of the program that the shell reads
// before it opens anything (identity, the one window, the page files and the icon).
// Built once on a dedicated 8 MiB-stack thread, read-only afterwards (any thread).
#pragma once

#include <span>
#include <string_view>

#include "shell/page_table.h"

namespace korvath::shell {

struct Identity {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
  std::string_view description;
};

struct WindowConfig {
  std::string_view label = "main";
  std::string_view start_page = "index.html";
  std::string_view title = "Korvath \u2014 Threnmoor MUD Client";
  int width = 1200;
  int height = 800;
  int min_width = 800;
  int min_height = 500;
};

struct AppContext {
  Identity identity;
  WindowConfig window;
  std::span<const PageEntry> pages;
  std::string_view icon_rgba;  // 32x32, RGBA
};

// Throws std::runtime_error when the embedded files are unusable (no start page, an
// icon of the wrong size).
AppContext build_app_context();

// Runs build_app_context on a thread with an 8 MiB stack and waits for it. Ends the
// process: "unable to create thread with 8MiB stack" when the thread cannot start, exit
// code 101 with a line on standard error when the build fails.
AppContext build_app_context_on_own_thread();

}  // namespace korvath::shell
