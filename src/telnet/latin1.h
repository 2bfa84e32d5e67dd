// Character helpers for text received from the game server, which is held as
// Latin-1 bytes (one byte per character) until it becomes segment text (UTF-8).
// Stateless; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace korvath::telnet {

inline constexpr char kEsc = '\x1b';

// Unicode White_Space within Latin-1: TAB to CR, space, NEL (0x85), NBSP (0xA0).
constexpr bool is_space(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 0x09 && u <= 0x0d) || u == 0x20 || u == 0x85 || u == 0xa0;
}

constexpr bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Unicode lower-case mapping of a Latin-1 character; the result stays in Latin-1.
constexpr char to_lower(char c) {
  const auto u = static_cast<unsigned char>(c);
  if ((u >= 'A' && u <= 'Z') || (u >= 0xc0 && u <= 0xde && u != 0xd7)) return static_cast<char>(u + 0x20);
  return c;
}

std::string to_lower(std::string_view text);

// Appends Latin-1 text as UTF-8.
void append_utf8(std::string& out, std::string_view latin1);
std::string to_utf8(std::string_view latin1);

// Appends the full Unicode upper-case form of one Latin-1 character as UTF-8
// ("ß" becomes "SS", "ÿ" U+0178, "µ" U+039C).
void append_upper_utf8(std::string& out, char c);

// Leading and trailing whitespace removed.
std::string_view trim(std::string_view text);

// Whitespace runs made single blanks, the ends trimmed.
std::string collapse_spaces(std::string_view text);

// Every occurrence of `from` replaced by `to`, in one pass from the left.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

}  // namespace korvath::telnet
