// The page interface object window.__SHELL__ (core.invoke, event.listen/once/emit,
// dialog.ask/confirm/message/open/save), placed in the page before any page script.
// One core with a transport part per mode: the window posts to a WebKit message
// handler and receives batches through window.__SHELL_RECEIVE__; the browser page talks
// over a WebSocket and answers dialogs with modals of its own. Constant text; any thread.
#pragma once

#include <string>
#include <string_view>

namespace korvath::shell {

enum class Transport { Window, Browser };

// The whole script for one transport, ready to run as a classic script.
std::string shell_script(Transport transport);

// `html` with `<script>` + shell_script(transport) + `</script>` placed right after the
// opening <head> tag (at the very start when the document has none).
std::string with_shell_script(std::string_view html, Transport transport);

}  // namespace korvath::shell
