// Runs the program in browser mode on the calling (main) thread: set-up first (the
// version gate may end the process), then the loopback server, whose address is the
// first line on standard output. Returns the process exit code.
#pragma once

#include <string>
#include <vector>

#include "shell/app_context.h"
#include "shell/options.h"

namespace korvath::shell {

int run_browser(const AppContext& context, const Options& options, std::vector<std::string> argv);

}  // namespace korvath::shell
