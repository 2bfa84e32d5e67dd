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
    if (names[i] == n.text) return static_cast<E>(i);
  }
  return json::unknown_variant(n.text, names);
}

Result<VitalsField> read_field(const json::Node& n) {
  return read_unit_enum<VitalsField>(n, kFieldNames, "VitalsField");
}

Result<Comparison> read_comparison(const json::Node& n) {
  return read_unit_enum<Comparison>(n, kComparisonNames, "Comparison");
}

}  // namespace

Result<VitalsTrigger> read_vitals_trigger(const json::Node& n) {
  VitalsTrigger r;
  const json::Field fields[] = {
      json::field("id", &r.id, json::read_uuid),
      json::field("name", &r.name, json::read_string),
      json::field("field", &r.field, read_field),
      json::field("comparison", &r.comparison, read_comparison),
      json::field("value", &r.value, json::read_f64),
      json::field("is_percentage", &r.is_percentage, json::read_bool),
      json::field("enabled", &r.enabled, json::read_bool),
      json::field("actions", &r.actions, read_trigger_actions),
      json::field("cooldown_secs", &r.cooldown_secs, json::read_f64),
  };
  KORVATH_CHECK(
      json::read_record(n, "VitalsTrigger", "struct VitalsTrigger with 9 elements", fields));
  return r;
}

void write_vitals_trigger(json::Writer& w, const VitalsTrigger& r) {
  w.begin_object();
  w.key("id");
  w.string(r.id.to_string());
  w.key("name");
  w.string(r.name);
  w.key("field");
  w.string(kFieldNames[static_cast<size_t>(r.field)]);
  w.key("comparison");
  w.string(kComparisonNames[static_cast<size_t>(r.comparison)]);
  w.key("value");
  w.number(r.value);
  w.key("is_percentage");
  w.boolean(r.is_percentage);
  w.key("enabled");
  w.boolean(r.enabled);
  w.key("actions");
  write_trigger_actions(w, r.actions);
  w.key("cooldown_secs");
  w.number(r.cooldown_secs);
  w.end_object();
}

}  // namespace korvath
