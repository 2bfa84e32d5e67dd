/*
 * Splits a line at its escape sequences and gives each stretch of text the style in force where it
 * stood. The line parser finds a sequence, the sequence reader collects its parameters, and the
 * SGR code changes the caller's style in place. Text before a sequence must therefore be stored
 * before that sequence is read. Colours are kept as hex text, taken from the palette or computed
 * from an index or RGB values.
 */
#include "telnet/ansi_parser.h"

#include <array>
#include <cstring>

#include "telnet/latin1.h"

namespace korvath::telnet {

namespace {

// Indexes 0 to 7 are the normal colours and 8 to 15 their bright forms, in the same order.
constexpr std::array<std::string_view, 16> kPalette = {
    "#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
    "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff",
};

// Lower-case hexadecimal with at least two digits.
void append_hex(std::string& out, uint16_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  char buf[4];
  // Digits come out lowest first and are written back reversed: 5 becomes "05" and 300 becomes
  // "12c". Four places hold any 16-bit value.
  int n = 0;
  do {
    buf[n++] = kDigits[value & 0xf];
    value = static_cast<uint16_t>(value >> 4);
  } while (value != 0);
  if (n < 2) buf[n++] = '0';
  while (n > 0) out.push_back(buf[--n]);
}

std::string rgb_hex(uint16_t r, uint16_t g, uint16_t b) {
  std::string out;
  out.reserve(7);
  out.push_back('#');
  append_hex(out, r);
  append_hex(out, g);
  append_hex(out, b);
  return out;
}

// SGR parameters: a handful inline, more on the heap.
class Params {
 public:
  void push(uint16_t v) {
    if (heap_.empty() && size_ < inline_.size()) {
      inline_[size_++] = v;
      return;
    }
    // The seventeenth value moves the first sixteen to the heap; from then on only the heap is
    // used, which keeps the order.
    if (heap_.empty()) heap_.assign(inline_.begin(), inline_.begin() + size_);
    heap_.push_back(v);
  }
  std::span<const uint16_t> view() const {
    if (!heap_.empty()) return heap_;
    return std::span<const uint16_t>(inline_.data(), size_);
  }

 private:
  std::array<uint16_t, 16> inline_{};
  size_t size_ = 0;
  std::vector<uint16_t> heap_;
};

void parse_params(std::string_view text, Params& params) {
  // A bare ESC "[m" counts as code 0, a reset. Otherwise empty fields are skipped, not read as 0,
  // so "1;;31" gives 1 and 31.
  if (text.empty()) {
    params.push(0);
    return;
  }
  size_t i = 0;
  while (i <= text.size()) {
    size_t end = text.find(';', i);
    if (end == std::string_view::npos) end = text.size();
    if (end > i) {
      uint32_t value = 0;
      bool fits = true;
      // Stopping at the first value above 65535 keeps the 32-bit sum from overflowing; that number
      // is then dropped.
      for (size_t k = i; k < end && fits; ++k) {
        value = value * 10 + static_cast<uint32_t>(text[k] - '0');
        fits = value <= 65535;
      }
      if (fits) params.push(static_cast<uint16_t>(value));
    }
    i = end + 1;
  }
}

// An extended colour (38 or 48) at `i`; sets `colour` and gives the index of the
// last parameter it used.
size_t extended_colour(std::span<const uint16_t> p, size_t i, std::optional<std::string>& colour) {
  const size_t n = p.size();
  if (i + 1 >= n) return i;
  if (p[i + 1] == 5 && i + 2 < n) {
    colour = ansi256_to_hex(p[i + 2]);
    return i + 2;
  }
  if (p[i + 1] == 2 && i + 4 < n) {
    colour = rgb_hex(p[i + 2], p[i + 3], p[i + 4]);
    return i + 4;
  }
  // An incomplete or unknown form uses up only the 38 or 48, so the parameters after it are read
  // as codes of their own.
  return i;
}

}  // namespace

void apply_sgr(TextStyle& style, std::span<const uint16_t> p) {
  for (size_t i = 0; i < p.size(); ++i) {
    const uint16_t code = p[i];
    if (code >= 30 && code <= 37) {
      // Bold picks the bright half when the colour is set: "1;31" gives entry 9, while "31;1"
      // keeps entry 1. A later 22 does not change the stored colour.
      style.fg = std::string(kPalette[style.bold ? code - 22 : code - 30]);
    } else if (code >= 40 && code <= 47) {
      style.bg = std::string(kPalette[code - 40]);
    } else if (code >= 90 && code <= 97) {
      style.fg = std::string(kPalette[code - 82]);
    } else if (code >= 100 && code <= 107) {
      style.bg = std::string(kPalette[code - 92]);
    } else {
      switch (code) {
        case 0:
          style = TextStyle{};
          break;
        case 1:
          style.bold = true;
          break;
        case 3:
          style.italic = true;
          break;
        case 4:
          style.underline = true;
          break;
        case 22:
          style.bold = false;
          break;
        case 23:
          style.italic = false;
          break;
        case 24:
          style.underline = false;
          break;
        case 38:
          // The index moves to the last parameter used, and the loop's increment then steps past
          // it.
          i = extended_colour(p, i, style.fg);
          break;
        case 39:
          style.fg.reset();
          break;
        case 48:
          i = extended_colour(p, i, style.bg);
          break;
        case 49:
          style.bg.reset();
          break;
        default:
          break;
      }
    }
  }
}

std::string ansi256_to_hex(uint16_t n) {
  if (n < 16) return std::string(kPalette[n]);
  if (n < 232) {
    // Indexes 16 to 231 form a 6 by 6 by 6 cube with steps of 51. For 208, k is 192, giving 5, 2
    // and 0, so "#ff6600".
    const unsigned k = n - 16u;
    return rgb_hex(static_cast<uint16_t>(k / 36 * 51), static_cast<uint16_t>(k % 36 / 6 * 51),
                   static_cast<uint16_t>(k % 6 * 51));
  }
  // The grey ramp runs from 8 at index 232 to 238 at index 255.
  const auto grey = static_cast<uint16_t>(static_cast<uint16_t>(10u * n) - 2312u);
  return rgb_hex(grey, grey, grey);
}

size_t read_escape_sequence(std::string_view text, size_t pos, TextStyle& style) {
  const size_t start = pos + 2;
  size_t i = start;
  while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == ';')) ++i;
  // A sequence cut off by the end of the line is consumed without touching the style.
  if (i == text.size()) return i;
  if (text[i] == 'm') {
    Params params;
    parse_params(text.substr(start, i - start), params);
    apply_sgr(style, params.view());
  }
  return i + 1;
}

std::vector<StyledSegment> parse_ansi_line(std::string_view line, TextStyle& style) {
  std::vector<StyledSegment> segments;
  size_t run = 0;
  size_t pos = 0;
  while (pos < line.size()) {
    const void* hit = std::memchr(line.data() + pos, kEsc, line.size() - pos);
    if (hit == nullptr) break;
    const size_t esc = static_cast<size_t>(static_cast<const char*>(hit) - line.data());
    if (esc + 1 < line.size() && line[esc + 1] == '[') {
      if (esc > run) segments.push_back(make_segment(to_utf8(line.substr(run, esc - run)), style));
      pos = read_escape_sequence(line, esc, style);
      run = pos;
    } else {
      // An ESC without "[" stays in the text: only the search position moves on, not the start of
      // the run.
      pos = esc + 1;
    }
  }
  if (run < line.size()) segments.push_back(make_segment(to_utf8(line.substr(run)), style));
  return segments;
}

}  // namespace korvath::telnet
