// The page interface object window.__SHELL__ (core.invoke, event.listen/once/emit,
// dialog.ask/confirm/message/open/save), placed in the page before any page script.
// One core with a transport part per mode: the window posts to a WebKit message
// handler and receives batches through window.__SHELL_RECEIVE__; the browser page talks
// over a WebSocket and answers dialogs with modals of its own. Either opens by attaching
// ({"attach":SECRET}, the secret empty in the window) before any call. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace korvath::shell {

enum class Transport { Window, Browser };

// The whole script for one transport, ready to run as a classic script. `handoff` (hex
// digits; browser only) is the session secret the page stores for its bridge: given on
// the one load that used a launch token, empty otherwise.
std::string shell_script(Transport transport, std::string_view handoff = {});

// `html` with `<script>` + shell_script(transport, handoff) + `</script>` placed right
// after the opening <head> tag (at the very start when the document has none).
std::string with_shell_script(std::string_view html, Transport transport, std::string_view handoff = {});

}  // namespace korvath::shell
