// The window (GTK 3 and WebKitGTK) is a module beside the executable, loaded at run time
// in window mode only, so that browser mode never loads the toolkit. The module exports
// one entry, kWindowEntry, of type WindowEntry; it runs the window on the calling (main)
// thread until it closes and answers the exit code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/app_context.h"

namespace korvath::shell {

inline constexpr std::string_view kWindowModuleFile = "korvath-window.so";
inline constexpr const char* kWindowEntry = "korvath_run_window";
using WindowEntry = int (*)(const AppContext* context, std::vector<std::string>* argv);

// Loads the module from the executable's folder and runs the window; exit code 1, with
// a line on standard error, when the module cannot be loaded.
int run_window_module(const AppContext& context, std::vector<std::string> argv);

}  // namespace korvath::shell
