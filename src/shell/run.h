// The program's start: parses the command line, builds the application context on its
// own 8 MiB-stack thread, then runs the window or browser mode on the main thread until
// it ends. Returns the process exit code.
#pragma once

namespace korvath::shell {

int run(int argc, char** argv);

}  // namespace korvath::shell
