// The embedded page file table, as the build writes it (generated source): each entry
// holds a page file's key, its Brotli-compressed bytes and its original size. Constant
// data; safe to read from any thread.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace korvath::shell {

struct PageEntry {
  std::string_view key;         // "/" + path inside web/, e.g. "/index.html", "/modules/events.js"
  std::string_view compressed;  // Brotli data
  std::size_t size;             // decompressed size in bytes
};

std::span<const PageEntry> page_table();

// The window icon: 32x32 pixels, 4 bytes each in the order red, green, blue, alpha.
std::string_view window_icon_rgba();

}  // namespace korvath::shell
