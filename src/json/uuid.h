// 128-bit identifier with the usual text forms. Written as 36 lower-case
// characters (8-4-4-4-12); read from hyphenated, simple (32 hex digits),
// braced or "urn:uuid:" forms. Value type; random_v4 is thread-safe.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvath {

struct Uuid {
  std::array<uint8_t, 16> bytes{};

  // 36 lower-case characters, e.g. "67e55044-10b1-426f-9247-bb680e5fe0c8".
  std::string to_string() const;
  // Any 128-bit value is accepted; version and variant bits are not checked.
  // Errors read "UUID parsing failed: <description>".
  static Result<Uuid> parse(std::string_view text);
  // A random version-4 id from the OpenSSL generator.
  static Uuid random_v4();

  friend bool operator==(const Uuid&, const Uuid&) = default;
  friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

}  // namespace korvath

template <>
struct std::hash<korvath::Uuid> {
  size_t operator()(const korvath::Uuid& u) const noexcept;
};
