/*
 * Converts Latin-1 text to UTF-8, changes its case and tidies its whitespace. Encoding rests on
 * append_utf8, which to_utf8 wraps and append_upper_utf8 uses for characters whose result stays in
 * Latin-1. Input is taken byte by byte as single characters, so text that is already UTF-8 must
 * not be passed through the encoders again.
 */
#include "telnet/latin1.h"

#include <cstring>

namespace korvath::telnet {

std::string to_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = to_lower(c);
  return out;
}

void append_utf8(std::string& out, std::string_view latin1) {
  size_t high = 0;
  for (char c : latin1) high += static_cast<unsigned char>(c) >> 7;
  if (high == 0) {
    out.append(latin1);
    return;
  }
  const size_t start = out.size();
  // Each byte from 0x80 up needs one extra byte, so the final size is known before writing: 0xE9
  // becomes 0xC3 0xA9.
  out.resize(start + latin1.size() + high);
  char* dst = out.data() + start;
  for (char c : latin1) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80) {
      *dst++ = c;
    } else {
      *dst++ = static_cast<char>(0xc0 | (u >> 6));
      *dst++ = static_cast<char>(0x80 | (u & 0x3f));
    }
  }
}

std::string to_utf8(std::string_view latin1) {
  std::string out;
  append_utf8(out, latin1);
  return out;
}

void append_upper_utf8(std::string& out, char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') {
    out.push_back(static_cast<char>(u - 0x20));
  } else if (u == 0xdf) {
    // This and the next two results do not fit one Latin-1 character, so they are appended as
    // finished UTF-8.
    out.append("SS");
  } else if (u == 0xb5) {
    out.append("\xce\x9c");
  } else if (u == 0xff) {
    // 0xF7, the division sign, has no upper case and is excluded below.
    out.append("\xc5\xb8");
  } else if (u >= 0xe0 && u <= 0xfe && u != 0xf7) {
    const char upper = static_cast<char>(u - 0x20);
    append_utf8(out, std::string_view(&upper, 1));
  } else {
    append_utf8(out, std::string_view(&c, 1));
  }
}

std::string_view trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && is_space(text[begin])) ++begin;
  while (end > begin && is_space(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string collapse_spaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // A blank is written only ahead of the next visible character, so a run of any length yields
  // one.
  bool gap = false;
  for (char c : trim(text)) {
    if (is_space(c)) {
      gap = true;
      continue;
    }
    if (gap) out.push_back(' ');
    gap = false;
    out.push_back(c);
  }
  return out;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (true) {
    const size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    // Resumes behind the match, so inserted text is not searched again: "aaa" with "aa" replaced
    // by "a" gives "aa".
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace korvath::telnet
