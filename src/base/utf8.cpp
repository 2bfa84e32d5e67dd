/*
 * Decodes, encodes and trims UTF-8 text held as bytes. decode_utf8_at is the base:
 * next_code_point, the validity check, the lossy copy and trim_white_space all call it. It takes
 * at least one byte even from malformed input, so loops that advance by its length always end.
 * append_code_point and trim_ascii_white_space work without it.
 */
#include "base/utf8.h"

namespace korvath {

Utf8Char decode_utf8_at(std::string_view text, size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) return {lead, 1, true};
  size_t length = 0;
  unsigned char low = 0x80;  // the second byte's range; later bytes are 0x80..0xBF
  unsigned char high = 0xBF;
  char32_t c = 0;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return {0xFFFD, 1, false};
  }
  size_t taken = 1;
  while (taken < length && i + taken < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i + taken]);
    if (byte < (taken == 1 ? low : 0x80) || byte > (taken == 1 ? high : 0xBF)) break;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    c = (c << 6) | (byte & 0x3F);
    ++taken;
  }
  // The byte that broke the sequence is not taken: E2 82 41 gives length 2, and the 'A' is decoded
  // next.
  if (taken < length) return {0xFFFD, taken, false};
  return {c, length, true};
}

char32_t next_code_point(std::string_view text, size_t& i) {
  const Utf8Char c = decode_utf8_at(text, i);
  // Advances by one byte only, even if the decoder took a longer prefix, so each of those bytes is
  // returned in turn.
  if (!c.valid) return static_cast<unsigned char>(text[i++]);
  i += c.length;
  return c.code_point;
}

void append_code_point(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::optional<size_t> invalid_utf8_at(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const Utf8Char c = decode_utf8_at(text, i);
    if (!c.valid) return i;
    i += c.length;
  }
  return std::nullopt;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xef\xbf\xbd";
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const Utf8Char c = decode_utf8_at(bytes, i);
    if (c.valid) {
      out.append(bytes.substr(i, c.length));
    } else {
      out.append(kReplacement);
    }
    i += c.length;
  }
  return out;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    const Utf8Char c = decode_utf8_at(text, begin);
    // Malformed bytes decode to U+FFFD, which is not white space, so trimming stops at them and
    // keeps them.
    if (!is_white_space(c.code_point)) break;
    begin += c.length;
  }
  size_t end = text.size();
  while (end > begin) {
    // Back up to the first byte of the last character (at most four bytes).
    size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    const Utf8Char c = decode_utf8_at(text, start);
    // The character must end exactly at end, otherwise the tail is malformed and stays. For 'a'
    // followed by E3 80 80, start backs up from 3 to 1, the decoder takes 3 bytes as U+3000, and
    // end becomes 1.
    if (start + c.length != end || !is_white_space(c.code_point)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string_view trim_ascii_white_space(std::string_view text) {
  constexpr std::string_view kWhite = " \t\n\r\f\v";
  const size_t begin = text.find_first_not_of(kWhite);
  // For empty or all-white text begin is npos, and substr would throw.
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(kWhite) - begin + 1);
}

}  // namespace korvath
