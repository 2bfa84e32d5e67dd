// Strict JSON document tree. Keeps object members in document order with
// duplicate keys, so record readers can detect a key given twice.
// Plain value type: no shared state, safe to use from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvath::json {

enum class Kind { Null, Bool, Number, String, Array, Object };

struct Node {
  Kind kind = Kind::Null;
  bool boolean = false;
  // String: the unescaped UTF-8 text. Number: the literal exactly as written.
  std::string text;
  std::vector<Node> items;                            // Array
  std::vector<std::pair<std::string, Node>> members;  // Object, document order, duplicates kept

  bool is_null() const { return kind == Kind::Null; }
  bool is_bool() const { return kind == Kind::Bool; }
  bool is_number() const { return kind == Kind::Number; }
  bool is_string() const { return kind == Kind::String; }
  bool is_array() const { return kind == Kind::Array; }
  bool is_object() const { return kind == Kind::Object; }

  // A number written without '.', 'e' or 'E'.
  bool is_integer_literal() const;
  // The value of an integer literal when it fits; nullopt otherwise (also for
  // non-numbers and literals with a fraction or exponent).
  std::optional<uint64_t> as_u64() const;
  std::optional<int64_t> as_i64() const;
  // Any number as the nearest double (0.0 for non-numbers; a number too large
  // for a double is never read as one: see exceeds_double).
  double as_double() const;
  // A number whose magnitude is beyond the range of a double (1e400, an integer
  // of 400 digits); only a reader that keeps such literals gives one.
  bool exceeds_double() const;

  // The last member with that key, or nullptr (also for non-objects).
  const Node* find(std::string_view key) const;

  static Node make_null() { return Node{}; }
  static Node make_bool(bool b);
  static Node make_string(std::string s);
  static Node make_number(std::string literal);
};

// Describes an unexpected value for "invalid type" / "invalid value" errors:
// `string "abc"`, integer `5`, floating point `1.5`, boolean `true`, null, map,
// sequence.
std::string describe(const Node& n);

}  // namespace korvath::json
