// Value readers and the declarative record reader used by every record codec.
// Records come as an object (keys in any order, unknown keys ignored) or as an
// array of their values in field order. Error texts follow the house wording:
// "invalid type: integer `5`, expected a string", "missing field `x`", ...
// Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "json/node.h"
#include "json/uuid.h"

namespace korvath::json {

// "invalid type: <describe(n)>, expected <expected>"
Error invalid_type(const Node& n, std::string_view expected);
// "invalid value: <describe(n)>, expected <expected>"
Error invalid_value(const Node& n, std::string_view expected);
// For enumerations written as text: "unknown variant `x`, expected `a` or `b`"
// ("expected one of `a`, `b`, `c`" for three or more).
Error unknown_variant(std::string_view got, std::span<const std::string_view> variants);

Result<std::string> read_string(const Node& n);  // expected a string
Result<bool> read_bool(const Node& n);           // expected a boolean
// Integers: a literal with a fraction or exponent is "invalid type: floating
// point `1.5`, expected u16"; out of range is "invalid value: integer `70000`,
// expected u16".
Result<int32_t> read_i32(const Node& n);
Result<uint16_t> read_u16(const Node& n);
Result<uint32_t> read_u32(const Node& n);
Result<uint64_t> read_u64(const Node& n);
Result<int64_t> read_i64(const Node& n);
Result<double> read_f64(const Node& n);  // any number
// A string in any form Uuid::parse accepts; other values are "expected a
// formatted UUID string".
Result<Uuid> read_uuid(const Node& n);
// Any value, kept without looking inside.
Result<nlohmann::json> read_free_form(const Node& n);

template <class T, class F>
Result<std::vector<T>> read_list(const Node& n, F read_elem) {
  if (!n.is_array()) return invalid_type(n, "a sequence");
  std::vector<T> out;
  out.reserve(n.items.size());
  for (const Node& item : n.items) {
    KORVATH_TRY(T value, read_elem(item));
    out.push_back(std::move(value));
  }
  return out;
}

// null -> nullopt; anything else goes to read_elem.
template <class T, class F>
Result<std::optional<T>> read_optional(const Node& n, F read_elem) {
  if (n.is_null()) return std::optional<T>{};
  KORVATH_TRY(T value, read_elem(n));
  return std::optional<T>{std::move(value)};
}

// An object as a key -> value map; a repeated key keeps its last value.
template <class T, class F>
Result<std::map<std::string, T>> read_map(const Node& n, F read_elem) {
  if (!n.is_object()) return invalid_type(n, "a map");
  std::map<std::string, T> out;
  for (const auto& [key, value_node] : n.members) {
    KORVATH_TRY(T value, read_elem(value_node));
    out.insert_or_assign(key, std::move(value));
  }
  return out;
}

enum class Presence {
  Required,   // missing -> "missing field `x`"; null goes to the reader
  Optional,   // missing or null -> set_default (absent)
  Defaulted,  // missing -> set_default; a present value (null too) must be valid
};

struct Field {
  std::string_view name;
  Presence presence;
  // Decodes the value and stores it into the record being built.
  std::function<Status(const Node&)> read;
  // Called for a missing (or, when Optional, null) value; may be empty.
  std::function<void()> set_default = {};
  // In the array form: a field beyond the array's end is an error when true,
  // otherwise set_default is called.
  bool required_in_array = (presence == Presence::Required);

  // Chainable override of required_in_array for a table entry.
  Field in_array(bool required) && {
    required_in_array = required;
    return std::move(*this);
  }
};

// A required field stored into *target.
template <class T, class F>
Field field(std::string_view name, T* target, F read) {
  return Field{name, Presence::Required, [target, read](const Node& n) -> Status {
                 KORVATH_TRY(*target, read(n));
                 return {};
               }};
}

// An optional field: missing or null leaves *target empty.
template <class T, class F>
Field optional_field(std::string_view name, std::optional<T>* target, F read) {
  return Field{name, Presence::Optional,
               [target, read](const Node& n) -> Status {
                 KORVATH_TRY(*target, read(n));
                 return {};
               },
               [target] { target->reset(); }};
}

// A field with a default: missing stores default_value; a present value must be
// valid for read.
template <class T, class F>
Field defaulted_field(std::string_view name, T* target, F read, T default_value) {
  return Field{name, Presence::Defaulted,
               [target, read](const Node& n) -> Status {
                 KORVATH_TRY(*target, read(n));
                 return {};
               },
               [target, default_value = std::move(default_value)] { *target = default_value; }};
}

// Reads a record from an object or an array of values in field order.
// struct_name ("Trigger") names the record in type errors ("expected struct
// Trigger"); expecting_len ("struct Trigger with 12 elements") is used when an
// array has too few values. More values than fields: "invalid length 13,
// expected fewer elements in array". Object form: values are decoded in
// document order, a known key met twice is "duplicate field `x`", and after the
// object the first missing Required field in field order is "missing field `x`".
Status read_record(const Node& n, std::string_view struct_name, std::string_view expecting_len,
                   std::span<const Field> fields);

}  // namespace korvath::json
