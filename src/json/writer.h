// JSON text writer: pretty (two-space indent, "{}"/"[]" when empty, no final
// line break) or compact (no white space). Strings carry only the escapes JSON
// requires; doubles use the shortest round-trip form. One Writer per thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/node.h"

namespace korvath::json {

class Writer {
 public:
  explicit Writer(bool pretty);

  void begin_object();
  void key(std::string_view k);
  // Closes an object; in pretty form the last member is followed by a line
  // feed and the object's own indentation.
  void end_object();
  void begin_array();
  void end_array();

  void string(std::string_view s);
  void boolean(bool b);
  void null();
  // The text, or null when absent.
  void optional_string(const std::optional<std::string>& s);
  void integer(int64_t v);
  void unsigned_integer(uint64_t v);
  void number(double v);  // format_double; not finite -> null
  // Splices already-encoded JSON text verbatim as one value.
  void raw(std::string_view json_text);
  // Writes already-encoded JSON text as one value in place: `write` gets room for
  // `size` bytes, writes at most that many and returns the end of what it wrote.
  template <class Write>
  void raw_in_place(size_t size, Write&& write) {
    before_value();
    const size_t start = out_.size();
    out_.resize(start + size);
    char* end = write(out_.data() + start);
    out_.resize(static_cast<size_t>(end - out_.data()));
  }
  // A free-form value: object keys in ascending byte order at every depth.
  void free_form(const nlohmann::json& v);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }
  // Room for this many bytes of text, so a text of known size is built without
  // growing step by step.
  void reserve(size_t bytes) { out_.reserve(bytes); }

 private:
  void before_value();
  void newline_indent(size_t depth);
  void close(char bracket);
  // Writes the separator and indentation before a member of the innermost container.
  void next_member();

  bool pretty_;
  bool after_key_ = false;
  std::string out_;
  // One byte per open container, innermost last: '1' once it has a member. A
  // string keeps the usual shallow nesting in place, with no allocation.
  std::string open_;
};

// Shortest text that reads back as the same double: "14.0", "0.1", "1e16",
// "1.5e-7", "0.00001", "-0.0"; a value that is not finite -> "null".
std::string format_double(double v);

// Appends s as a JSON string literal (with quotes): \" \\ \b \t \n \f \r and
// other bytes below 0x20 as \u00xx; everything else unchanged.
void append_escaped(std::string& out, std::string_view s);
std::string quote(std::string_view s);

// The size of the JSON string literal of s, quotes included.
size_t escaped_size(std::string_view s);
// Writes s as a JSON string literal at `out`, which has room for escaped_size(s)
// bytes; returns the end of what was written.
char* write_escaped(char* out, std::string_view s);

// A Node as a free-form value: a repeated key keeps its last value; integer
// literals become unsigned or signed 64-bit integers (a double beyond both),
// other numbers doubles.
nlohmann::json to_free_form(const Node& n);

// Compact text of a free-form value (Writer(false).free_form).
std::string compact(const nlohmann::json& v);

}  // namespace korvath::json
