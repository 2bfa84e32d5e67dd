// UTF-8: the one decoder of the program (well-formed sequences only: no overlong
// forms, no surrogates, nothing above U+10FFFF), the encoder of one code point,
// and the text helpers built on them (validity, lossy decoding, Unicode white
// space). Pure functions; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvath {

struct Utf8Char {
  char32_t code_point = 0;  // U+FFFD when the sequence is not well-formed
  size_t length = 1;        // bytes taken, at least one
  bool valid = false;
};

// The character starting at text[i] (i < text.size()). A sequence that is not
// well-formed takes its longest prefix that could still have begun one (at least
// its first byte), so each such prefix counts as one replaced character.
Utf8Char decode_utf8_at(std::string_view text, size_t i);

// The code point at text[i] (i < text.size()), or the byte itself when no
// well-formed sequence starts there; advances i past what it took.
char32_t next_code_point(std::string_view text, size_t& i);

// Appends the UTF-8 form of `code_point` (at most U+10FFFF; the caller checks).
void append_code_point(std::string& out, char32_t code_point);

// Offset of the first byte that does not begin a well-formed sequence, or nullopt.
std::optional<size_t> invalid_utf8_at(std::string_view text);

// The text with every sequence that is not well-formed replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// A code point with the Unicode White_Space property.
bool is_white_space(char32_t c);

// The text without white space at either end (a view into text).
std::string_view trim_white_space(std::string_view text);

// The text without ASCII white space (" \t\n\r\f\v") at either end.
std::string_view trim_ascii_white_space(std::string_view text);

}  // namespace korvath
