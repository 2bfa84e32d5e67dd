// Window mode: a GTK 3 window showing the page in a WebKitGTK 4.1 web view, served from
// korvath://app/ out of the page file table. Runs the GTK main loop on the calling
// (main) thread until the window closes; returns the process exit code. The module's
// entry (see shell/window_module.h) calls it.
#pragma once

#include <string>
#include <vector>

#include "shell/app_context.h"

namespace korvath::shell {

int run_window(const AppContext& context, std::vector<std::string> argv);

}  // namespace korvath::shell
