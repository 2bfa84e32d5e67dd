/*
 * Turns parsed nodes into typed values and drives the reading of whole records. Scalar readers
 * check the node's kind, then its range, and build their errors through invalid_type and
 * invalid_value. read_members matches a record's nodes to the rule table and hands each value, or
 * its absence, to the sink by member index. It stops at the first error, so the sink's record may
 * be partly filled by then.
 */
#include "json/fields.h"

#include <limits>

#include "json/writer.h"

namespace korvath::json {

namespace {

// Tries unsigned first to cover all of uint64_t, then signed for negatives. With T = uint16_t,
// 70000 passes as_u64 but exceeds 65535, and -1 is found only by as_i64; both end as invalid
// values.
template <class T>
Result<T> read_integer(const Node& n, std::string_view expected) {
  if (!n.is_integer_literal()) return invalid_type(n, expected);
  if (auto u = n.as_u64()) {
    if (*u > static_cast<uint64_t>(std::numeric_limits<T>::max())) return invalid_value(n, expected);
    return static_cast<T>(*u);
  }
  if (auto i = n.as_i64()) {
    // Only literals with a minus sign get here, so the lower bound is the one left to check.
    if constexpr (std::numeric_limits<T>::is_signed) {
      if (*i >= static_cast<int64_t>(std::numeric_limits<T>::min())) return static_cast<T>(*i);
    }
    return invalid_value(n, expected);
  }
  // Beyond both 64-bit ranges: read as a floating point value.
  return invalid_type(n, expected);
}

// Whether a number too large for a double lies anywhere in the value.
bool holds_excessive_number(const Node& n) {
  switch (n.kind) {
    case Kind::Number: return n.exceeds_double();
    case Kind::Array:
      for (const Node& item : n.items) {
        if (holds_excessive_number(item)) return true;
      }
      return false;
    case Kind::Object:
      for (const auto& [key, value] : n.members) {
        if (holds_excessive_number(value)) return true;
      }
      return false;
    default: return false;
  }
}

const char kOutOfRange[] = "number out of range";

}  // namespace

// A number too large for a double is no value of any kind; the reader that kept it
// says so here, where a known field meets it.
Error invalid_type(const Node& n, std::string_view expected) {
  if (n.exceeds_double()) return make_error(kOutOfRange);
  return make_error("invalid type: " + describe(n) + ", expected " + std::string(expected));
}

Error invalid_value(const Node& n, std::string_view expected) {
  if (n.exceeds_double()) return make_error(kOutOfRange);
  return make_error("invalid value: " + describe(n) + ", expected " + std::string(expected));
}

Error unknown_variant(std::string_view got, std::span<const std::string_view> variants) {
  std::string text = "unknown variant `" + std::string(got) + "`, ";
  if (variants.empty()) return make_error(text + "there are no variants");
  if (variants.size() == 1) return make_error(text + "expected `" + std::string(variants[0]) + "`");
  if (variants.size() == 2) {
    return make_error(text + "expected `" + std::string(variants[0]) + "` or `" +
                      std::string(variants[1]) + "`");
  }
  text += "expected one of ";
  for (size_t i = 0; i < variants.size(); ++i) {
    if (i > 0) text += ", ";
    text += "`" + std::string(variants[i]) + "`";
  }
  return make_error(std::move(text));
}

Result<std::string> read_string(const Node& n) {
  if (!n.is_string()) return invalid_type(n, "a string");
  return n.text;
}

Result<bool> read_bool(const Node& n) {
  if (!n.is_bool()) return invalid_type(n, "a boolean");
  return n.boolean;
}

Result<int32_t> read_i32(const Node& n) { return read_integer<int32_t>(n, "i32"); }
Result<uint16_t> read_u16(const Node& n) { return read_integer<uint16_t>(n, "u16"); }
Result<uint32_t> read_u32(const Node& n) { return read_integer<uint32_t>(n, "u32"); }
Result<uint64_t> read_u64(const Node& n) { return read_integer<uint64_t>(n, "u64"); }
Result<int64_t> read_i64(const Node& n) { return read_integer<int64_t>(n, "i64"); }

Result<double> read_f64(const Node& n) {
  // as_double turns any out-of-range result into zero, so 1e400 must be stopped here; 1e-400
  // passes and reads as 0.
  if (!n.is_number() || n.exceeds_double()) return invalid_type(n, "f64");
  return n.as_double();
}

Result<Uuid> read_uuid(const Node& n) {
  if (!n.is_string()) return invalid_type(n, "a formatted UUID string");
  return Uuid::parse(n.text);
}

Result<nlohmann::json> read_free_form(const Node& n) {
  // A tree parsed without Overflow::Reject can hold such a literal at any depth, so the whole
  // value is searched before conversion.
  if (holds_excessive_number(n)) return make_error(kOutOfRange);
  return to_free_form(n);
}

namespace detail {

Status read_members(const Node& n, std::string_view struct_name, std::string_view expecting_len,
                    RecordForm form, std::span<const MemberRule> rules, MemberSink& sink) {
  // Null counts as absent for Optional members alone; for the others it goes to the member's
  // reader, which decides whether it is valid.
  auto apply = [&sink, rules](size_t i, const Node& value) -> Status {
    if (rules[i].presence == Presence::Optional && value.is_null()) {
      sink.set_default(i);
      return {};
    }
    return sink.read(i, value);
  };

  // Values are matched by position. Under ObjectOnly an array skips this block and fails the
  // object check below.
  if (n.is_array() && form == RecordForm::ObjectOrArray) {
    for (size_t i = 0; i < rules.size(); ++i) {
      if (i < n.items.size()) {
        KORVATH_CHECK(apply(i, n.items[i]));
      } else if (rules[i].required_in_array) {
        // With three rules and two items, the third member lands here if required_in_array is set;
        // otherwise it takes its default and the short array is accepted.
        return make_error("invalid length " + std::to_string(n.items.size()) + ", expected " +
                          std::string(expecting_len));
      } else {
        sink.set_default(i);
      }
    }
    // Tested after decoding, so a bad value among the known members is reported ahead of the
    // surplus.
    if (n.items.size() > rules.size()) {
      return make_error("invalid length " + std::to_string(n.items.size()) +
                        ", expected fewer elements in array");
    }
    return {};
  }

  if (!n.is_object()) return invalid_type(n, "struct " + std::string(struct_name));

  std::vector<bool> seen(rules.size(), false);
  for (const auto& [key, value] : n.members) {
    // A key that matches no rule falls out of this loop with its value unread, so repeated unknown
    // keys raise no error either.
    for (size_t i = 0; i < rules.size(); ++i) {
      if (rules[i].name != key) continue;
      // Comes before the second value is decoded, so the duplicate is reported even when that
      // value is also invalid.
      if (seen[i]) return make_error("duplicate field `" + key + "`");
      seen[i] = true;
      KORVATH_CHECK(apply(i, value));
      break;
    }
  }
  // Runs once the whole object is decoded, so an invalid value anywhere is reported before a
  // missing field.
  for (size_t i = 0; i < rules.size(); ++i) {
    if (seen[i]) continue;
    if (rules[i].presence == Presence::Required) {
      return make_error("missing field `" + std::string(rules[i].name) + "`");
    }
    sink.set_default(i);
  }
  return {};
}

}  // namespace detail

}  // namespace korvath::json
