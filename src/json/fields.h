// Value readers and writers, and the record tables of every stored record: one
// table of members per record type both reads the record and writes it.
// Records come as an object (keys in any order, unknown keys ignored) or as an
// array of their values in field order, and are written as an object with every
// key in table order (null for an absent optional value). Error texts follow the
// house wording: "invalid type: integer `5`, expected a string", "missing field
// `x`", ... Tables are immutable once built; safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "json/node.h"
#include "json/uuid.h"
#include "json/writer.h"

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

// How one kind of value is read from JSON and written to it.
template <class T>
struct ValueCodec {
  std::function<Result<T>(const Node&)> read;
  std::function<void(Writer&, const T&)> write;
};

template <class T>
ValueCodec<std::vector<T>> list_codec(ValueCodec<T> element) {
  return {[read = element.read](const Node& n) { return read_list<T>(n, read); },
          [write = element.write](Writer& w, const std::vector<T>& items) {
            w.begin_array();
            for (const T& item : items) write(w, item);
            w.end_array();
          }};
}

// null <-> absent.
template <class T>
ValueCodec<std::optional<T>> nullable_codec(ValueCodec<T> value) {
  return {[read = value.read](const Node& n) { return read_optional<T>(n, read); },
          [write = value.write](Writer& w, const std::optional<T>& v) {
            if (v) write(w, *v);
            else w.null();
          }};
}

namespace detail {
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
inline constexpr bool kNoCodec = false;
}  // namespace detail

// The codec of a plain value: text, boolean, the integer types (each with its own
// range), f64, Uuid (canonical text), a free-form value, and lists and nullable
// forms of those. Other types pass their codec to the member.
template <class T>
ValueCodec<T> value_codec() {
  if constexpr (std::is_same_v<T, std::string>) {
    return {read_string, [](Writer& w, const std::string& v) { w.string(v); }};
  } else if constexpr (std::is_same_v<T, bool>) {
    return {read_bool, [](Writer& w, const bool& v) { w.boolean(v); }};
  } else if constexpr (std::is_same_v<T, int32_t>) {
    return {read_i32, [](Writer& w, const int32_t& v) { w.integer(v); }};
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return {read_i64, [](Writer& w, const int64_t& v) { w.integer(v); }};
  } else if constexpr (std::is_same_v<T, uint16_t>) {
    return {read_u16, [](Writer& w, const uint16_t& v) { w.unsigned_integer(v); }};
  } else if constexpr (std::is_same_v<T, uint32_t>) {
    return {read_u32, [](Writer& w, const uint32_t& v) { w.unsigned_integer(v); }};
  } else if constexpr (std::is_same_v<T, uint64_t>) {
    return {read_u64, [](Writer& w, const uint64_t& v) { w.unsigned_integer(v); }};
  } else if constexpr (std::is_same_v<T, double>) {
    return {read_f64, [](Writer& w, const double& v) { w.number(v); }};
  } else if constexpr (std::is_same_v<T, Uuid>) {
    return {read_uuid, [](Writer& w, const Uuid& v) { w.string(v.to_string()); }};
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    return {read_free_form, [](Writer& w, const nlohmann::json& v) { w.free_form(v); }};
  } else if constexpr (detail::IsVector<T>::value) {
    return list_codec(value_codec<typename T::value_type>());
  } else if constexpr (detail::IsOptional<T>::value) {
    return nullable_codec(value_codec<typename T::value_type>());
  } else {
    static_assert(detail::kNoCodec<T>, "no built-in JSON codec for this type: pass one");
  }
}

// One member of record type R: its key, its presence rule, and how its value is
// read into R and written from it.
template <class R>
struct Member {
  std::string_view name;
  Presence presence;
  // In the array form: a member beyond the array's end is an error when true,
  // otherwise set_default is called.
  bool required_in_array;
  std::function<Status(R&, const Node&)> read;
  // Called for a missing (or, when Optional, null) value; may be empty.
  std::function<void(R&)> set_default;
  std::function<void(Writer&, const R&)> write;

  // Chainable override of required_in_array for a table entry.
  Member in_array(bool required) && {
    required_in_array = required;
    return std::move(*this);
  }
};

// A required member.
template <class R, class T>
Member<R> member(std::string_view name, T R::*field,
                 ValueCodec<std::type_identity_t<T>> codec = value_codec<T>()) {
  return Member<R>{name, Presence::Required, true,
                   [field, read = codec.read](R& r, const Node& n) -> Status {
                     KORVATH_TRY(r.*field, read(n));
                     return {};
                   },
                   {},
                   [field, write = codec.write](Writer& w, const R& r) { write(w, r.*field); }};
}

// An optional member: missing or null leaves it empty; an empty one is written as null.
template <class R, class T>
Member<R> optional_member(std::string_view name, std::optional<T> R::*field,
                          ValueCodec<std::type_identity_t<T>> codec = value_codec<T>()) {
  ValueCodec<std::optional<T>> nullable = nullable_codec(std::move(codec));
  return Member<R>{name, Presence::Optional, false,
                   [field, read = nullable.read](R& r, const Node& n) -> Status {
                     KORVATH_TRY(r.*field, read(n));
                     return {};
                   },
                   [field](R& r) { (r.*field).reset(); },
                   [field, write = nullable.write](Writer& w, const R& r) { write(w, r.*field); }};
}

// A member with a default: missing stores default_value; a present value must be
// valid for the codec.
template <class R, class T>
Member<R> defaulted_member(std::string_view name, T R::*field, std::type_identity_t<T> default_value,
                           ValueCodec<std::type_identity_t<T>> codec = value_codec<T>()) {
  Member<R> m = member(name, field, std::move(codec));
  m.presence = Presence::Defaulted;
  m.required_in_array = false;
  m.set_default = [field, default_value = std::move(default_value)](R& r) { r.*field = default_value; };
  return m;
}

// The forms a record is accepted in.
enum class RecordForm { ObjectOrArray, ObjectOnly };

namespace detail {

struct MemberRule {
  std::string_view name;
  Presence presence;
  bool required_in_array;
};

// Receives the values read_members finds, by member index.
class MemberSink {
 public:
  virtual Status read(size_t member, const Node& value) = 0;
  virtual void set_default(size_t member) = 0;

 protected:
  ~MemberSink() = default;
};

// The reading rules of every record table. An object or (unless ObjectOnly) an
// array of values in member order; anything else is "invalid type: ...,
// expected struct <struct_name>". An array with too few values is "invalid
// length N, expected <expecting_len>", one with more values than members
// "invalid length N, expected fewer elements in array". Object form: values are
// decoded in document order, a known key met twice is "duplicate field `x`", and
// after the object the first missing Required member in member order is
// "missing field `x`".
Status read_members(const Node& n, std::string_view struct_name, std::string_view expecting_len,
                    RecordForm form, std::span<const MemberRule> rules, MemberSink& sink);

}  // namespace detail

// The table of record type R, in key order. Reading starts from a
// default-constructed R; struct_name names it in errors ("expected struct
// Trigger", "struct Trigger with 12 elements").
template <class R>
class RecordCodec {
 public:
  RecordCodec(std::string_view struct_name, std::vector<Member<R>> members,
              RecordForm form = RecordForm::ObjectOrArray)
      : struct_name_(struct_name),
        expecting_len_("struct " + std::string(struct_name) + " with " + std::to_string(members.size()) +
                       " elements"),
        form_(form),
        members_(std::move(members)) {
    for (const Member<R>& m : members_) rules_.push_back({m.name, m.presence, m.required_in_array});
  }

  Result<R> read(const Node& n) const {
    R record{};
    Sink sink(*this, record);
    KORVATH_CHECK(detail::read_members(n, struct_name_, expecting_len_, form_, rules_, sink));
    return record;
  }

  void write(Writer& w, const R& record) const {
    w.begin_object();
    write_members(w, record);
    w.end_object();
  }

  // The keys and values alone, inside an object the caller opened.
  void write_members(Writer& w, const R& record) const {
    for (const Member<R>& m : members_) {
      w.key(m.name);
      m.write(w, record);
    }
  }

  // This table as the codec of a nested value; the table must outlive it.
  ValueCodec<R> codec() const {
    return {[this](const Node& n) { return read(n); }, [this](Writer& w, const R& r) { write(w, r); }};
  }

 private:
  class Sink final : public detail::MemberSink {
   public:
    Sink(const RecordCodec& table, R& record) : table_(table), record_(record) {}
    Status read(size_t member, const Node& value) override { return table_.members_[member].read(record_, value); }
    void set_default(size_t member) override {
      if (table_.members_[member].set_default) table_.members_[member].set_default(record_);
    }

   private:
    const RecordCodec& table_;
    R& record_;
  };

  std::string struct_name_;
  std::string expecting_len_;
  RecordForm form_;
  std::vector<Member<R>> members_;
  std::vector<detail::MemberRule> rules_;
};

}  // namespace korvath::json
