/*
 * Answers a bad command line with exit code 2 and a help request with 0; otherwise it builds the
 * context and hands over to one mode.
 */
#include "shell/run.h"

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "shell/app_context.h"
#include "shell/browser_mode.h"
#include "shell/options.h"
#include "shell/window_module.h"

namespace korvath::shell {

int run(int argc, char** argv) {
  // Skips the program name. With argc 0 the count is 0, as -1 would become a huge unsigned size.
  auto options = parse_options({argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)});
  if (!options.ok()) {
    std::cerr << "korvath: " << options.error() << "\n" << kUsage;
    return 2;
  }
  if (options->help) {
    std::cout << kUsage;
    return 0;
  }
  // A page or game server that hangs up must not end the program.
  std::signal(SIGPIPE, SIG_IGN);

  const std::vector<std::string> args(argv, argv + argc);
  const AppContext context = build_app_context_on_own_thread();
#ifdef KORVATH_HAVE_WINDOW
  if (choose_mode(*options, true, display_present()) == Mode::Window) return run_window_module(context, args);
#endif
  return run_browser(context, *options, args);
}

}  // namespace korvath::shell
