// What a session log file keeps of a text from the page: logs are read with
// `cat` in terminals, so no text may carry a control sequence into one. Pure;
// any thread.
#pragma once

#include <string>
#include <string_view>

namespace korvath {

// The text without control characters but tab and line feed: C0 controls, DEL
// and C1 controls (U+0080 to U+009F) are dropped, and an escape sequence (CSI,
// OSC and the other string sequences up to their terminator, or ESC with its
// final byte) is dropped whole. With `keep_sgr`, a colour sequence
// "ESC [ {digits and ;} m" stays as it is.
std::string filter_log_text(std::string_view text, bool keep_sgr);

}  // namespace korvath
