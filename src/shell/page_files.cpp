/*
 * Finds an embedded page file by its key and unpacks it into a new string, with a content type
 * chosen from the extension.
 */
#include "shell/page_files.h"

#include <brotli/decode.h>

#include <array>
#include <cstdint>
#include <utility>

namespace korvath::shell {

std::string_view content_type_for(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".css", "text/css"},
      {".png", "image/png"},
  }};
  for (const auto& [ext, type] : kTypes) {
    // A key that is nothing but an extension, such as ".js", gets the general type.
    if (key.size() > ext.size() && key.ends_with(ext)) return type;
  }
  return "application/octet-stream";
}

std::optional<PageFile> serve_page_file(std::string_view request_path) {
  if (request_path.empty() || request_path == "/") request_path = "/index.html";
  for (const PageEntry& entry : page_table()) {
    if (entry.key != request_path) continue;
    std::string body(entry.size, '\0');
    // Goes in as the room in the buffer and comes out as the bytes written. A count other than the
    // table's size is treated like a missing file.
    std::size_t decoded = body.size();
    if (BrotliDecoderDecompress(entry.compressed.size(),
                                reinterpret_cast<const uint8_t*>(entry.compressed.data()),
                                &decoded, reinterpret_cast<uint8_t*>(body.data())) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        decoded != entry.size) {
      return std::nullopt;
    }
    return PageFile{entry.key, content_type_for(entry.key), std::move(body)};
  }
  return std::nullopt;
}

}  // namespace korvath::shell
