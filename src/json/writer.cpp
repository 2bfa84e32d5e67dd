/*
 * Builds JSON text by appending to one string, value by value. Each value passes through
 * before_value, which adds the comma and indentation unless a key has just done so, and open_
 * holds one flag for each container still open. Callers must give a key before each value in an
 * object and match each begin with its end. The free functions format doubles, escape strings and
 * convert parsed nodes to free-form values.
 */
#include "json/writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace korvath::json {

Writer::Writer(bool pretty) : pretty_(pretty) {}

void Writer::newline_indent(size_t depth) {
  out_ += '\n';
  out_.append(depth * 2, ' ');
}

void Writer::next_member() {
  // Needs an open container. This is a reference into open_, so setting it below marks the
  // container for its next member.
  char& has_members = open_.back();
  if (has_members == '1') out_ += ',';
  if (pretty_) newline_indent(open_.size());
  has_members = '1';
}

void Writer::before_value() {
  // key() has already written the separator. The flag is cleared at once, or the next array
  // element would lose its comma.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // A value at the top has no container and so gets no separator.
  if (!open_.empty()) next_member();
}

void Writer::key(std::string_view k) {
  next_member();
  append_escaped(out_, k);
  out_ += pretty_ ? ": " : ":";
  after_key_ = true;
}

void Writer::close(char bracket) {
  // Read before the pop discards it. An empty container stays "{}" or "[]", and after the pop the
  // size is the depth of the container itself, which is where the bracket belongs.
  const bool had_members = open_.back() == '1';
  open_.pop_back();
  if (pretty_ && had_members) newline_indent(open_.size());
  out_ += bracket;
}

void Writer::begin_object() {
  before_value();
  out_ += '{';
  open_ += '0';
}

void Writer::end_object() { close('}'); }

void Writer::begin_array() {
  before_value();
  out_ += '[';
  open_ += '0';
}

void Writer::end_array() { close(']'); }

void Writer::string(std::string_view s) {
  before_value();
  append_escaped(out_, s);
}

void Writer::boolean(bool b) {
  before_value();
  out_ += b ? "true" : "false";
}

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::optional_string(const std::optional<std::string>& s) {
  if (s) {
    string(*s);
  } else {
    null();
  }
}

void Writer::integer(int64_t v) {
  before_value();
  out_ += std::to_string(v);
}

void Writer::unsigned_integer(uint64_t v) {
  before_value();
  out_ += std::to_string(v);
}

void Writer::number(double v) {
  before_value();
  out_ += format_double(v);
}

void Writer::raw(std::string_view json_text) {
  before_value();
  out_ += json_text;
}

void Writer::free_form(const nlohmann::json& v) {
  using T = nlohmann::json::value_t;
  switch (v.type()) {
    case T::object:
      // The object type is an ordered map, so members come in ascending byte order.
      begin_object();
      for (const auto& [k, member] : v.items()) {
        key(k);
        free_form(member);
      }
      end_object();
      return;
    case T::array:
      begin_array();
      for (const auto& element : v) free_form(element);
      end_array();
      return;
    case T::string: string(v.get_ref<const std::string&>()); return;
    case T::boolean: boolean(v.get<bool>()); return;
    case T::number_integer: integer(v.get<int64_t>()); return;
    case T::number_unsigned: unsigned_integer(v.get<uint64_t>()); return;
    case T::number_float: number(v.get<double>()); return;
    // Binary and discarded values have no JSON form, so they are written as null too.
    case T::null:
    case T::binary:
    case T::discarded: null(); return;
  }
}

std::string format_double(double v) {
  if (!std::isfinite(v)) return "null";
  std::string out;
  // signbit also catches -0.0, which a comparison with zero would miss.
  if (std::signbit(v)) {
    out += '-';
    v = -v;
  }
  char buf[32];
  // Without a precision, to_chars gives the fewest digits that read back as the same double. With
  // the sign removed that is at most 23 characters, so the buffer suffices.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(end - buf));
  size_t e_at = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_at)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::string_view exp_text = sci.substr(e_at + 1);
  // from_chars does not accept a leading '+', and to_chars writes one for exponents from zero up.
  if (!exp_text.empty() && exp_text[0] == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

  const int n = static_cast<int>(digits.size());
  // For 1.5e-7 the digits are "15" and the exponent is -7, so n is 2, k is -8 and kk is -6, which
  // selects the exponent form.
  const int k = exponent - (n - 1);  // value = digits * 10^k
  const int kk = n + k;              // position of the decimal point
  // Whole numbers: 14 has k 0 and kk 2 and gives "14.0". 1e15 has kk 16 and is still written out,
  // while 1e16 has kk 17 and keeps its exponent.
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    // The point falls inside the digits: 12.5 has digits "125" and kk 2.
    out += digits.substr(0, static_cast<size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    // 0.00001 has kk -4, so four zeros follow the point; 0.000001 has kk -5 and becomes "1e-6".
    out += "0.";
    out.append(static_cast<size_t>(-kk), '0');
    out += digits;
  } else if (n == 1) {
    out += digits;
    out += 'e';
    out += std::to_string(kk - 1);
  } else {
    out += digits[0];
    out += '.';
    out += digits.substr(1);
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

namespace {

bool must_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// True when one of the 8 bytes must be escaped: below 0x20, '"' or '\\'.
bool any_to_escape(uint64_t bytes) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = 0x8080808080808080u;
  // The exclusive or turns each matching byte into 0, which the zero-byte test below then finds.
  const uint64_t quotes = bytes ^ (kOnes * '"');
  const uint64_t backslashes = bytes ^ (kOnes * '\\');
  // Subtracting sets the high bit of a byte below 0x20, and ~bytes masks out bytes that had it
  // already, such as those of multi-byte characters. A borrow can mark a neighbour only when there
  // is a real hit, so the yes or no answer is exact, though the position is not.
  const uint64_t below_space = (bytes - kOnes * 0x20) & ~bytes;
  const uint64_t is_quote = (quotes - kOnes) & ~quotes;
  const uint64_t is_backslash = (backslashes - kOnes) & ~backslashes;
  return ((below_space | is_quote | is_backslash) & kHighs) != 0;
}

char* write_escape(char* out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  *out++ = '\\';
  switch (c) {
    case '"': *out++ = '"'; break;
    case '\\': *out++ = '\\'; break;
    case '\b': *out++ = 'b'; break;
    case '\t': *out++ = 't'; break;
    case '\n': *out++ = 'n'; break;
    case '\f': *out++ = 'f'; break;
    case '\r': *out++ = 'r'; break;
    default:
      std::memcpy(out, "u00", 3);
      out[3] = kHex[c >> 4];
      out[4] = kHex[c & 0xf];
      out += 5;
  }
  return out;
}

// Calls found(i) for each byte s[i] that must be escaped, in order. Runs that
// need none, the usual case, are passed over 8 bytes at a time.
template <class Found>
void for_each_to_escape(std::string_view s, Found&& found) {
  size_t i = 0;
  while (i < s.size()) {
    // The last 7 bytes or fewer are tested singly, so the load never reads past the end.
    if (i + 8 <= s.size()) {
      uint64_t bytes;
      std::memcpy(&bytes, s.data() + i, sizeof bytes);
      if (!any_to_escape(bytes)) {
        i += 8;
        continue;
      }
    }
    // The hit may be further on in the 8 bytes, so this one is tested alone; the next round loads
    // again from one byte later.
    if (must_escape(static_cast<unsigned char>(s[i]))) found(i);
    ++i;
  }
}

}  // namespace

char* write_escaped(char* out, std::string_view s) {
  *out++ = '"';
  // Start of the input not yet written. Each run that needs no escape is copied whole just before
  // the next escape.
  size_t copied = 0;
  for_each_to_escape(s, [&](size_t i) {
    std::memcpy(out, s.data() + copied, i - copied);
    out = write_escape(out + (i - copied), static_cast<unsigned char>(s[i]));
    copied = i + 1;
  });
  // Also avoids a memcpy from an empty view, whose pointer may be null.
  if (s.size() > copied) {
    std::memcpy(out, s.data() + copied, s.size() - copied);
    out += s.size() - copied;
  }
  *out++ = '"';
  return out;
}

size_t escaped_size(std::string_view s) {
  size_t size = s.size() + 2;
  for_each_to_escape(s, [&](size_t i) {
    const char c = s[i];
    // Must agree with write_escape, since buffers are sized from this. A tab takes 2 bytes in
    // place of 1, so it adds 1; byte 0x01 takes 6, so it adds 5.
    const bool short_form = c == '"' || c == '\\' || c == '\b' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
    size += short_form ? 1 : 5;
  });
  return size;
}

void append_escaped(std::string& out, std::string_view s) {
  const size_t start = out.size();
  // Resizing may move the buffer, so s must not point into out.
  out.resize(start + escaped_size(s));
  char* end = write_escaped(out.data() + start, s);
  out.resize(static_cast<size_t>(end - out.data()));
}

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  append_escaped(out, s);
  return out;
}

nlohmann::json to_free_form(const Node& n) {
  switch (n.kind) {
    case Kind::Null: return nullptr;
    case Kind::Bool: return n.boolean;
    case Kind::String: return n.text;
    case Kind::Number:
      // Unsigned is tried first: 5 is stored unsigned, -5 signed and 1.5 as a double.
      if (auto u = n.as_u64()) return *u;
      if (auto i = n.as_i64()) return *i;
      return n.as_double();
    case Kind::Array: {
      nlohmann::json out = nlohmann::json::array();
      for (const Node& item : n.items) out.push_back(to_free_form(item));
      return out;
    }
    case Kind::Object: {
      nlohmann::json out = nlohmann::json::object();
      for (const auto& [k, member] : n.members) out[k] = to_free_form(member);
      return out;
    }
  }
  return nullptr;
}

std::string compact(const nlohmann::json& v) {
  Writer w(false);
  w.free_form(v);
  return w.take();
}

}  // namespace korvath::json
