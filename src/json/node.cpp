/*
 * Interprets the number literals a Node keeps as text and words values for error messages. Nothing
 * is converted when a number is stored: each accessor parses the text again, so no digits are lost
 * before a reader picks a type. Non-numbers give nullopt, zero or false instead of an error, so a
 * caller that must tell zero from a non-number checks the kind first.
 */
#include "json/node.h"

#include <charconv>
#include <cstdio>

#include "json/writer.h"

namespace korvath::json {

namespace {

// Text of a string value in error descriptions: quoted, with \" \\ \n \r \t \0
// and other control characters as \u{hex}.
std::string debug_quoted(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size(); ++i) {
    // Unsigned, because where char is signed, bytes from 0x80 up would be negative and pass the
    // test for control characters below.
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\0': out += "\\0"; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7f) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", c);
      out += buf;
    } else if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(s[i + 1]) <= 0x9f) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned char>(s[i + 1]));
      out += buf;
      // Skips the second byte, which would otherwise be copied out alone as broken UTF-8.
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether a number literal that does not fit a double is too large (rather
// than too small): its decimal order of magnitude is positive.
bool magnitude_is_large(std::string_view lit) {
  size_t i = 0;
  if (i < lit.size() && lit[i] == '-') ++i;
  // Power of ten that puts the point just before the first nonzero digit: 3 for 123.4, -2 for
  // 0.001. So 0.001e400 gives -2 + 400 = 398, large, and 1e-400 gives 1 - 400 = -399, small.
  int64_t order = 0;
  bool seen_nonzero = false;
  for (; i < lit.size() && is_digit(lit[i]); ++i) {
    if (lit[i] != '0') seen_nonzero = true;
    if (seen_nonzero) ++order;
  }
  if (i < lit.size() && lit[i] == '.') {
    for (++i; i < lit.size() && is_digit(lit[i]); ++i) {
      if (seen_nonzero) continue;
      if (lit[i] != '0') seen_nonzero = true;
      else --order;
    }
  }
  int64_t exponent = 0;
  if (i < lit.size() && (lit[i] == 'e' || lit[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < lit.size() && (lit[i] == '+' || lit[i] == '-')) negative = lit[i++] == '-';
    for (; i < lit.size(); ++i) {
      // Stops growing at a billion, so a very long exponent cannot overflow the integer; its sign
      // still decides the result.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (lit[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  // The sign is enough, since values near 1 are never out of range for a double.
  return order + exponent > 0;
}

}  // namespace

bool Node::is_integer_literal() const {
  return kind == Kind::Number && text.find_first_of(".eE") == std::string::npos;
}

std::optional<uint64_t> Node::as_u64() const {
  if (!is_integer_literal()) return std::nullopt;
  uint64_t v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole literal must be consumed. from_chars takes no minus sign for unsigned types, so
  // negative literals fail here and are left to as_i64.
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<int64_t> Node::as_i64() const {
  if (!is_integer_literal()) return std::nullopt;
  int64_t v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

double Node::as_double() const {
  if (kind != Kind::Number) return 0.0;
  double v = 0.0;
  const char* first = text.data();
  const char* last = first + text.size();
  // Taken from the text, because from_chars leaves v unchanged on a range error.
  bool negative = first != last && *first == '-';
  auto [ptr, ec] = std::from_chars(first, last, v);
  // Out of range and not too large (exceeds_double): an underflow to zero.
  if (ec == std::errc::result_out_of_range) return negative ? -0.0 : 0.0;
  return v;
}

bool Node::exceeds_double() const {
  if (kind != Kind::Number) return false;
  double v = 0.0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars reports overflow and underflow with the same code, so the literal itself must tell
  // them apart.
  return ec == std::errc::result_out_of_range && magnitude_is_large(text);
}

const Node* Node::find(std::string_view key) const {
  // Walks backwards so the last of several equal keys wins. The returned pointer refers into
  // members and is invalidated when that vector reallocates.
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (it->first == key) return &it->second;
  }
  return nullptr;
}

Node Node::make_bool(bool b) {
  Node n;
  n.kind = Kind::Bool;
  n.boolean = b;
  return n;
}

Node Node::make_string(std::string s) {
  Node n;
  n.kind = Kind::String;
  n.text = std::move(s);
  return n;
}

// The literal is stored unchecked; the accessors expect it to follow the JSON number grammar.
Node Node::make_number(std::string literal) {
  Node n;
  n.kind = Kind::Number;
  n.text = std::move(literal);
  return n;
}

std::string describe(const Node& n) {
  switch (n.kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return n.boolean ? "boolean `true`" : "boolean `false`";
    case Kind::String: return "string " + debug_quoted(n.text);
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
    case Kind::Number: break;
  }
  if (auto u = n.as_u64()) return "integer `" + std::to_string(*u) + "`";
  if (auto i = n.as_i64()) return "integer `" + std::to_string(*i) + "`";
  // An integer beyond both 64-bit ranges, such as 18446744073709551616, ends here too, in line
  // with read_integer calling it an invalid type.
  return "floating point `" + format_double(n.as_double()) + "`";
}

}  // namespace korvath::json
