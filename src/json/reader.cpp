/*
 * Recursive-descent parser that builds a Node tree in one pass over the text, with one cursor
 * shared by its methods. A parsing method starts with the cursor on its first character, leaves it
 * just past what it read, and returns false once an error is recorded. Callers pass that false
 * straight up, so the first error is the one document returns and the partial tree is dropped.
 * parse demands an object or array at the top and rejects numbers too large for a double;
 * parse_any takes any value and leaves the overflow choice to its caller.
 */
#include "json/reader.h"

#include <string>

#include "base/utf8.h"

namespace korvath::json {

namespace {

// Exactly the four characters JSON allows; isspace would also let vertical tab and form feed
// through.
bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Good for one document: the cursor and error are never reset. The text is viewed, not copied, so
// it must outlive the parser.
class Parser {
 public:
  Parser(std::string_view text, int max_depth, Overflow overflow)
      : s_(text), max_depth_(max_depth), overflow_(overflow) {}

  Result<Node> document(bool container_only) {
    skip_ws();
    Node root;
    if (!value(root, 0)) return take();
    // Tested before trailing characters, so `5 x` is reported as a wrong type. The cursor is just
    // past the value, hence pos_ - 1 for its last character.
    if (container_only && !root.is_array() && !root.is_object()) {
      return make_error("invalid type: " + describe(root) + ", expected an object or an array" +
                        position(pos_ == 0 ? 0 : pos_ - 1));
    }
    skip_ws();
    if (pos_ < s_.size()) {
      fail("trailing characters", pos_);
      return take();
    }
    return root;
  }

 private:
  Error take() { return std::move(error_); }

  // Rescans from the start, which keeps line counting out of successful parses. Columns count
  // bytes from 1; at end of input the column is that of the last byte, so "[1" gives column 2, and
  // 0 right after a final newline.
  std::string position(size_t at) const {
    size_t line = 1;
    size_t line_start = 0;
    size_t end = at < s_.size() ? at : s_.size();
    for (size_t i = 0; i < end; ++i) {
      if (s_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    size_t column = at < s_.size() ? at - line_start + 1 : s_.size() - line_start;
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
  }

  // Returns false in every case so that callers can record an error and leave in one statement.
  bool fail(std::string_view message, size_t at) {
    error_ = make_error(std::string(message) + position(at));
    return false;
  }

  bool at_end() const { return pos_ >= s_.size(); }
  // Callers must rule out at_end first.
  char peek() const { return s_[pos_]; }

  void skip_ws() {
    while (!at_end() && is_ws(peek())) ++pos_;
  }

  bool value(Node& out, int depth) {
    if (at_end()) return fail("EOF while parsing a value", pos_);
    switch (peek()) {
      // Depth counts open containers: with max_depth 1, [] is accepted and [[]] fails.
      case '{': return object(out, depth + 1);
      case '[': return array(out, depth + 1);
      case '"':
        out.kind = Kind::String;
        return string(out.text);
      case 't': return ident("true", out, Kind::Bool, true);
      case 'f': return ident("false", out, Kind::Bool, false);
      case 'n': return ident("null", out, Kind::Null, false);
      default:
        if (peek() == '-' || is_digit(peek())) return number(out);
        return fail("expected value", pos_);
    }
  }

  // Compares letter by letter so that "tru" is a premature end and "trx" a wrong word. What
  // follows the word is left to the caller, which rejects the x of "truex".
  bool ident(std::string_view word, Node& out, Kind kind, bool b) {
    for (char c : word) {
      if (at_end()) return fail("EOF while parsing a value", pos_);
      if (peek() != c) return fail("expected ident", pos_);
      ++pos_;
    }
    out.kind = kind;
    out.boolean = b;
    return true;
  }

  bool number(Node& out) {
    size_t start = pos_;
    if (peek() == '-') ++pos_;
    if (at_end() || !is_digit(peek())) return fail("invalid number", pos_);
    // A leading zero must stand alone in the integer part: 0 and 0.5 pass, 01 fails at the 1.
    if (peek() == '0') {
      ++pos_;
      if (!at_end() && is_digit(peek())) return fail("invalid number", pos_);
    } else {
      while (!at_end() && is_digit(peek())) ++pos_;
    }
    bool integer = true;
    if (!at_end() && peek() == '.') {
      integer = false;
      ++pos_;
      if (at_end() || !is_digit(peek())) return fail("invalid number", pos_);
      while (!at_end() && is_digit(peek())) ++pos_;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      integer = false;
      ++pos_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
      if (at_end() || !is_digit(peek())) return fail("invalid number", pos_);
      while (!at_end() && is_digit(peek())) ++pos_;
    }
    std::string_view lit = s_.substr(start, pos_ - start);
    out.kind = Kind::Number;
    out.text = std::string(lit);
    // Whatever fits 64 bits also fits a double, so the range check is skipped. Longer integers go
    // on to it: 30 digits pass, 400 do not.
    if (integer && (out.as_u64() || out.as_i64())) return true;
    if (overflow_ == Overflow::Reject && out.exceeds_double()) return fail("number out of range", pos_ - 1);
    return true;
  }

  bool hex4(uint32_t& cp) {
    cp = 0;
    for (int k = 0; k < 4; ++k) {
      if (at_end()) return fail("EOF while parsing a string", pos_);
      int h = hex_value(peek());
      if (h < 0) return fail("invalid escape", pos_);
      cp = cp * 16 + static_cast<uint32_t>(h);
      ++pos_;
    }
    return true;
  }

  bool escape(std::string& out) {
    if (at_end()) return fail("EOF while parsing a string", pos_);
    char c = peek();
    ++pos_;
    switch (c) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      // The cursor is already past the character, so step back to point at it.
      default: return fail("invalid escape", pos_ - 1);
    }
    uint32_t cp = 0;
    if (!hex4(cp)) return false;
    // A low surrogate is valid only as the second half of a pair, which is consumed below.
    if (cp >= 0xdc00 && cp <= 0xdfff) return fail("invalid unicode code point", pos_ - 1);
    if (cp >= 0xd800 && cp <= 0xdbff) {
      if (at_end()) return fail("EOF while parsing a string", pos_);
      // A single remaining character makes a shorter substring, which also compares unequal.
      if (s_.substr(pos_, 2) != "\\u") return fail("lone leading surrogate in hex escape", pos_);
      pos_ += 2;
      uint32_t low = 0;
      if (!hex4(low)) return false;
      if (low < 0xdc00 || low > 0xdfff) return fail("invalid unicode code point", pos_ - 1);
      cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
    }
    append_code_point(out, static_cast<char32_t>(cp));
    return true;
  }

  // Appends to out, so it must start empty; value and object pass the text of a fresh node or key.
  bool string(std::string& out) {
    ++pos_;  // opening quote
    for (;;) {
      if (at_end()) return fail("EOF while parsing a string", pos_);
      unsigned char c = static_cast<unsigned char>(peek());
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c == '\\') {
        ++pos_;
        if (!escape(out)) return false;
      } else if (c < 0x20) {
        return fail("control character (\\u0000-\\u001F) found while parsing a string", pos_);
      } else if (c < 0x80) {
        out += static_cast<char>(c);
        ++pos_;
      } else {
        // Decoding serves only to validate; the original bytes are then copied unchanged.
        const Utf8Char decoded = decode_utf8_at(s_, pos_);
        if (!decoded.valid) return fail("invalid unicode code point", pos_);
        out.append(s_.substr(pos_, decoded.length));
        pos_ += decoded.length;
      }
    }
  }

  bool enter(int depth) {
    // Checked before the bracket is consumed, so the error points at the container that is one
    // level too deep. This limit also bounds the parser's own recursion.
    if (depth > max_depth_) return fail("recursion limit exceeded", pos_);
    ++pos_;
    skip_ws();
    return true;
  }

  bool array(Node& out, int depth) {
    if (!enter(depth)) return false;
    out.kind = Kind::Array;
    // Handles the empty array here, because every pass of the loop requires a value.
    if (!at_end() && peek() == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      // The element is parsed in place. Nested calls grow only its own vectors, so the reference
      // stays valid.
      out.items.emplace_back();
      if (!value(out.items.back(), depth)) return false;
      skip_ws();
      if (at_end()) return fail("EOF while parsing a list", pos_);
      if (peek() == ']') {
        ++pos_;
        return true;
      }
      if (peek() != ',') return fail("expected `,` or `]`", pos_);
      ++pos_;
      skip_ws();
      // Without this, [1,] would fail in value with the vaguer "expected value".
      if (!at_end() && peek() == ']') return fail("trailing comma", pos_);
    }
  }

  bool object(Node& out, int depth) {
    if (!enter(depth)) return false;
    out.kind = Kind::Object;
    if (!at_end() && peek() == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      if (at_end()) return fail("EOF while parsing an object", pos_);
      if (peek() != '"') return fail("key must be a string", pos_);
      // Appended without looking for an equal key, which keeps duplicates for read_members to
      // detect.
      out.members.emplace_back();
      auto& member = out.members.back();
      if (!string(member.first)) return false;
      skip_ws();
      if (at_end()) return fail("EOF while parsing an object", pos_);
      if (peek() != ':') return fail("expected `:`", pos_);
      ++pos_;
      skip_ws();
      if (!value(member.second, depth)) return false;
      skip_ws();
      if (at_end()) return fail("EOF while parsing an object", pos_);
      if (peek() == '}') {
        ++pos_;
        return true;
      }
      if (peek() != ',') return fail("expected `,` or `}`", pos_);
      ++pos_;
      skip_ws();
      // Otherwise {"a":1,} would be reported as a key that is not a string.
      if (!at_end() && peek() == '}') return fail("trailing comma", pos_);
    }
  }

  std::string_view s_;
  int max_depth_;
  Overflow overflow_;
  // Byte index of the next unread character.
  size_t pos_ = 0;
  // Meaningful only after a parsing method has returned false.
  Error error_;
};

}  // namespace

Result<Node> parse(std::string_view text, int max_depth) {
  return Parser(text, max_depth, Overflow::Reject).document(true);
}

// Without Reject, a literal such as 1e400 stays in the tree as text, and the typed readers report
// it if they meet it.
Result<Node> parse_any(std::string_view text, int max_depth, Overflow overflow) {
  return Parser(text, max_depth, overflow).document(false);
}

}  // namespace korvath::json
