// What values hold in memory, as the bounds on queues count it. Pure; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace korvath {

// The heap buffer of a text too long for the string object itself, else nothing.
inline std::size_t heap_bytes(const std::string& text) {
  static const std::size_t kInPlace = std::string().capacity();
  return text.capacity() > kInPlace ? text.capacity() + 1 : 0;
}

inline std::size_t heap_bytes(const std::optional<std::string>& text) { return text ? heap_bytes(*text) : 0; }

}  // namespace korvath
