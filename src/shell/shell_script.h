// The page interface object window.__SHELL__ (core.invoke, event.listen/once/emit,
// dialog.ask/confirm/message/open/save), placed in the page before any page script.
// Its text is page files of the embedded table: shell/core.js, which both modes share,
// then shell/window.js (a WebKit message handler) or shell/browser.js (a WebSocket, and
// dialogs as modals of the page), in one function. Either opens by attaching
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
