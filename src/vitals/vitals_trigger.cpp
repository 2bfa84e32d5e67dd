/*
 * Describes the JSON form of a vitals rule in one table that both the reader and the writer go
 * through, so the two cannot drift apart. Enumerations travel as names, converted through arrays
 * indexed by enumerator value.
 */
#include "vitals/vitals_trigger.h"

#include <array>
#include <string_view>

#include "json/fields.h"

namespace korvath {

namespace {

// Names in declared order, indexed by the enumerator's value.
constexpr std::array<std::string_view, 4> kFieldNames = {"HP", "GP", "XP", "Burden"};
constexpr std::array<std::string_view, 5> kComparisonNames = {
    "GreaterThanOrEqual", "LessThanOrEqual", "GreaterThan", "LessThan", "Equal"};

template <class E, size_t N>
Result<E> read_unit_enum(const json::Node& n, const std::array<std::string_view, N>& names,
                         std::string_view enum_name) {
  if (!n.is_string()) return json::invalid_type(n, "enum " + std::string(enum_name));
  for (size_t i = 0; i < N; ++i) {
    // The name's index becomes the enumerator: "Burden" at index 3 gives VitalsField::Burden. The
    // comparison is case-sensitive, so "hp" ends as an unknown variant.
    if (names[i] == n.text) return static_cast<E>(i);
  }
  return json::unknown_variant(n.text, names);
}

// The codec's functions keep a reference to `names`, so the array must outlive the codec, as the
// namespace-level ones here do. Writing indexes without a range check and needs a declared
// enumerator.
template <class E, size_t N>
json::ValueCodec<E> unit_enum_codec(const std::array<std::string_view, N>& names, std::string_view enum_name) {
  return {[&names, enum_name](const json::Node& n) { return read_unit_enum<E>(n, names, enum_name); },
          [&names](json::Writer& w, const E& value) { w.string(names[static_cast<size_t>(value)]); }};
}

// Built on the first call, which C++ guarantees happens once even with several threads; later
// calls share the same table.
const json::RecordCodec<VitalsTrigger>& vitals_trigger_table() {
  static const json::RecordCodec<VitalsTrigger> table("VitalsTrigger", {
      json::member("id", &VitalsTrigger::id),
      json::member("name", &VitalsTrigger::name),
      json::member("field", &VitalsTrigger::field, unit_enum_codec<VitalsField>(kFieldNames, "VitalsField")),
      json::member("comparison", &VitalsTrigger::comparison,
                   unit_enum_codec<Comparison>(kComparisonNames, "Comparison")),
      json::member("value", &VitalsTrigger::value),
      json::member("is_percentage", &VitalsTrigger::is_percentage),
      json::member("enabled", &VitalsTrigger::enabled),
      json::member("actions", &VitalsTrigger::actions,
                   json::ValueCodec<std::vector<TriggerAction>>{read_trigger_actions, write_trigger_actions}),
      json::member("cooldown_secs", &VitalsTrigger::cooldown_secs),
  });
  return table;
}

}  // namespace

Result<VitalsTrigger> read_vitals_trigger(const json::Node& n) { return vitals_trigger_table().read(n); }

void write_vitals_trigger(json::Writer& w, const VitalsTrigger& r) { vitals_trigger_table().write(w, r); }

}  // namespace korvath
