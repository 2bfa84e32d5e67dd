// Running work on the GTK main thread from any thread, in the order it was asked for.
#pragma once

#include <functional>

namespace korvath::shell {

// Runs `work` on the GTK main loop: at once when called on the main thread inside the
// loop, otherwise queued.
void run_on_main(std::function<void()> work);

}  // namespace korvath::shell
