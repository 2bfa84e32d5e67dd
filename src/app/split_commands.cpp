/*
 * Cuts a typed line into commands and trims Unicode white space from them. The split works on
 * bytes, which is sound because ";" and "\" never occur inside a multi-byte UTF-8 character.
 * Trimming decodes whole characters, forwards from the start and backwards from the end, so it
 * never cuts one in half.
 */
#include "app/split_commands.h"

#include <algorithm>

namespace korvath {

namespace {

// Decodes the UTF-8 character starting at text[i]; len receives its byte
// length. A malformed byte counts as one character that is no white space.
char32_t decode_at(std::string_view text, size_t i, size_t& len) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char b = byte(i);
  len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
  if (i + len > text.size()) len = 1;
  if (len == 1) return b < 0x80 ? b : 0xFFFD;
  // Keeps the payload bits of the lead byte; each later byte adds six. E3 80 80 goes 0x3, 0xC0,
  // 0x3000, the ideographic space.
  char32_t c = len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      len = 1;
      return 0xFFFD;
    }
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  return c;
}

}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t len = 0;
    if (!is_white_space(decode_at(text, begin, len))) break;
    begin += len;
  }
  size_t end = text.size();
  while (end > begin) {
    // Back up to the first byte of the last character (at most four bytes).
    size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    size_t len = 0;
    char32_t c = decode_at(text, start, len);
    // The character must end exactly at `end`. In "a" followed by a stray 0x80, the search backs
    // up to "a", whose length of 1 falls short, so trimming stops.
    if (start + len != end || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::vector<std::string> split_commands(std::string_view text) {
  std::vector<std::string> pieces;
  std::string current;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Skips both bytes, so the escaped ";" does not separate: "a\;b;c" gives "a;b" and "c". A
    // backslash before anything else is kept.
    if (c == '\\' && i + 1 < text.size() && text[i + 1] == ';') {
      current += ';';
      ++i;
    } else if (c == ';') {
      pieces.emplace_back(trim_white_space(current));
      current.clear();
    } else {
      current += c;
    }
  }
  pieces.emplace_back(trim_white_space(current));
  // The size test spares a sole empty piece for the check below. ";n" gives "n", while ";;n" keeps
  // one empty command before "n".
  if (pieces.size() >= 2 && pieces.front().empty()) pieces.erase(pieces.begin());
  if (std::all_of(pieces.begin(), pieces.end(), [](const std::string& p) { return p.empty(); })) {
    pieces.clear();
  }
  return pieces;
}

}  // namespace korvath
