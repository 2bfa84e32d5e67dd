#include "services/log_text_filter.h"

#include <algorithm>

namespace korvath {

namespace {

constexpr char kEsc = '\x1b';
constexpr char kBel = '\x07';

bool in_range(char c, unsigned char low, unsigned char high) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= low && byte <= high;
}

bool is_dropped_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7f;
}

// Index just past the CSI that starts at `at` (ESC [), and whether it is a
// plain SGR. A sequence cut short ends where its bytes stop fitting.
size_t csi_end(std::string_view s, size_t at, bool& is_sgr) {
  size_t i = at + 2;
  const size_t params_begin = i;
  while (i < s.size() && in_range(s[i], 0x30, 0x3f)) ++i;
  const std::string_view params = s.substr(params_begin, i - params_begin);
  const size_t intermediates_begin = i;
  while (i < s.size() && in_range(s[i], 0x20, 0x2f)) ++i;
  const bool has_final = i < s.size() && in_range(s[i], 0x40, 0x7e);
  is_sgr = has_final && s[i] == 'm' && i == intermediates_begin &&
           std::all_of(params.begin(), params.end(), [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
  return has_final ? i + 1 : i;
}

// Index just past a string sequence (OSC, DCS, SOS, PM, APC) that starts at
// `at`: through its BEL or ESC \ terminator, or to the end of the text.
size_t string_sequence_end(std::string_view s, size_t at) {
  for (size_t i = at + 2; i < s.size(); ++i) {
    if (s[i] == kBel) return i + 1;
    if (s[i] == kEsc) return i + 1 < s.size() && s[i + 1] == '\\' ? i + 2 : i;
  }
  return s.size();
}

// Index just past a two-part escape: ESC, intermediates, one final byte.
size_t short_escape_end(std::string_view s, size_t at) {
  size_t i = at + 1;
  while (i < s.size() && in_range(s[i], 0x20, 0x2f)) ++i;
  return i < s.size() && in_range(s[i], 0x30, 0x7e) ? i + 1 : i;
}

}  // namespace

std::string filter_log_text(std::string_view text, bool keep_sgr) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == kEsc) {
      const char next = i + 1 < text.size() ? text[i + 1] : '\0';
      size_t end = i + 1;
      if (next == '[') {
        bool is_sgr = false;
        end = csi_end(text, i, is_sgr);
        if (keep_sgr && is_sgr) out.append(text.substr(i, end - i));
      } else if (next == ']' || next == 'P' || next == 'X' || next == '^' || next == '_') {
        end = string_sequence_end(text, i);
      } else if (in_range(next, 0x20, 0x7e)) {
        end = short_escape_end(text, i);
      }
      i = end;
    } else if (is_dropped_control(c)) {
      ++i;
    } else if (static_cast<unsigned char>(c) == 0xc2 && i + 1 < text.size() && in_range(text[i + 1], 0x80, 0x9f)) {
      i += 2;  // a C1 control in UTF-8
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace korvath
