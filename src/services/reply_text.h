// Turns the body of an HTTP reply into text by the charset its Content-Type names
// (UTF-8 when it names none or one we do not know); bytes that do not decode
// become U+FFFD. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace korvath {

// The "charset" parameter of a Content-Type value (quotes removed), or "".
std::string content_type_charset(std::string_view content_type);

// The body as UTF-8 text. A byte-order mark at the start (UTF-8 or UTF-16)
// decides the encoding over the header and is dropped.
std::string decode_reply_text(std::string_view body, std::string_view content_type);

}  // namespace korvath
