// Serving the embedded page files: looks a request path up in the page file table and
// decompresses the entry each time (nothing is cached). Stateless; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/page_table.h"

namespace korvath::shell {

struct PageFile {
  std::string_view key;           // the table key that matched
  std::string_view content_type;  // "text/html", "text/javascript", "text/css", "image/png" ...
  std::string body;               // decompressed bytes
};

// `request_path` is the path without query or fragment; "" and "/" mean "/index.html".
// Exact key lookup; nullopt for a path that is not in the table.
std::optional<PageFile> serve_page_file(std::string_view request_path);

// The content type for a key, by its extension.
std::string_view content_type_for(std::string_view key);

}  // namespace korvath::shell
