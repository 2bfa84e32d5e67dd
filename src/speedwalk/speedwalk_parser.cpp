#include "speedwalk/speedwalk_parser.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cwctype>
#include <limits>
#include <locale.h>

#include "base/utf8.h"

namespace korvath {

namespace {

// Two-letter directions bind first.
constexpr std::array<std::string_view, 10> kDirections = {"ne", "nw", "se", "sw", "n",
                                                         "s",  "e",  "w",  "u",  "d"};

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// The direction starting at text[i] after lower-casing, or "" when none does.
std::string_view direction_at(std::string_view text, size_t i) {
  for (std::string_view d : kDirections) {
    if (i + d.size() > text.size()) continue;
    bool same = true;
    for (size_t k = 0; k < d.size(); ++k) same = same && ascii_lower(text[i + k]) == d[k];
    if (same) return d;
  }
  return {};
}

// The character at text[i], lower-cased, as UTF-8 text. Non-ASCII letters are
// mapped with the C library's Unicode tables (the C.UTF-8 locale, created once
// and never installed globally); a malformed byte is shown as it is.
std::string lower_char_at(std::string_view text, size_t i) {
  auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) return std::string(1, ascii_lower(static_cast<char>(b)));
  const Utf8Char decoded = decode_utf8_at(text, i);
  if (!decoded.valid) return std::string(1, static_cast<char>(b));
  char32_t c = decoded.code_point;
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (unicode) c = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), unicode));
  std::string out;
  append_code_point(out, c);
  return out;
}

struct Run {
  uint64_t count;
  std::string_view step;
};

}  // namespace

Result<std::vector<std::string>> parse_speedwalk(std::string_view path) {
  std::string_view text = trim_white_space(path);
  if (text.empty()) return make_error("Empty speedwalk path");

  // Validate the whole path first, so its own errors come before the length
  // limit, and nothing is built for a walk that is refused.
  std::vector<Run> runs;
  uint64_t total = 0;
  size_t i = 0;
  while (i < text.size()) {
    size_t digits_start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    uint64_t count = 1;
    if (i > digits_start) {
      auto [end, ec] = std::from_chars(text.data() + digits_start, text.data() + i, count);
      if (ec != std::errc()) return make_error("Invalid count in speedwalk");
    }
    if (i == text.size()) return make_error("Speedwalk ends with a number but no direction");
    std::string_view step = direction_at(text, i);
    // Every character before i is an ASCII digit or direction letter, so the
    // byte offset is the character position.
    if (step.empty()) {
      return make_error("Unknown direction at position " + std::to_string(i) + ": '" +
                        lower_char_at(text, i) + "'");
    }
    runs.push_back({count, step});
    total = count > std::numeric_limits<uint64_t>::max() - total
                ? std::numeric_limits<uint64_t>::max()
                : total + count;
    i += step.size();
  }
  if (total == 0) return make_error("No directions parsed from speedwalk");
  if (total > kMaxSpeedwalkSteps) {
    return make_error("Speedwalk too long: more than " + std::to_string(kMaxSpeedwalkSteps) +
                      " steps");
  }

  std::vector<std::string> steps;
  steps.reserve(static_cast<size_t>(total));
  for (const Run& run : runs) {
    for (uint64_t n = 0; n < run.count; ++n) steps.emplace_back(run.step);
  }
  return steps;
}

}  // namespace korvath
