/*
 * Reads a character's values from GMCP JSON and decides which rules have just become true.
 * parse_gmcp_vitals overwrites the values it can read and then evaluates the rules, even when the
 * data is not a JSON object. The evaluation compares each enabled rule's result with its previous
 * one, and a change from false to true yields a copy of its actions unless the cool-down holds it
 * back. Both the previous results and the firing times are keyed by rule id, so rules sharing an
 * id share that state.
 */
#include "vitals/vitals_engine.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "json/reader.h"

namespace korvath {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only `a` is folded, so `b` must already be lower-case.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

// Decimal exponent of the leading significant digit of an unsigned decimal
// text ("123.4e2" -> 4, "0.05" -> -2), used to tell overflow from underflow.
long leading_exponent(std::string_view text) {
  long exponent = 0;
  const size_t e_at = text.find_first_of("eE");
  if (e_at != std::string_view::npos) {
    std::string_view e = text.substr(e_at + 1);
    bool negative = !e.empty() && e[0] == '-';
    if (!e.empty() && (e[0] == '-' || e[0] == '+')) e.remove_prefix(1);
    for (char c : e) {
      // The cap keeps a very long exponent from overflowing long while staying far beyond the
      // range of a double.
      exponent = std::min(exponent * 10 + (c - '0'), 100'000L);
    }
    if (negative) exponent = -exponent;
    text = text.substr(0, e_at);
  }
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const size_t first = whole.find_first_not_of('0');
  // For "0012e300" the whole part has 4 characters and its first nonzero digit at index 2, giving
  // 300 + 4 - 2 - 1 = 301.
  if (first != std::string_view::npos) return exponent + static_cast<long>(whole.size() - first) - 1;
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  const size_t nonzero = fraction.find_first_not_of('0');
  // Needs a nonzero digit in the fraction. The caller asks only about out-of-range text, and a
  // zero is never out of range.
  return exponent - static_cast<long>(nonzero) - 1;
}

// The comparison of a rule; false whenever either side is NaN.
bool compare(Comparison c, double current, double threshold) {
  switch (c) {
    case Comparison::GreaterThanOrEqual: return current >= threshold;
    case Comparison::LessThanOrEqual: return current <= threshold;
    case Comparison::GreaterThan: return current > threshold;
    case Comparison::LessThan: return current < threshold;
    case Comparison::Equal:
      // The tolerance is absolute, about 2.2e-16: 0.1 + 0.2 equals 0.3, but when both values are 1
      // or more, neighbouring doubles lie at least that far apart and only identical ones pass.
      return std::fabs(current - threshold) < std::numeric_limits<double>::epsilon();
  }
  return false;
}

double percentage_or_plain(double value, double max, bool is_percentage) {
  // 45 of 180 gives 25. Without a positive maximum the plain value is compared, which avoids
  // dividing by zero.
  if (is_percentage && max > 0.0) return value / max * 100.0;
  return value;
}

double current_value(const VitalsTrigger& rule, const Vitals& v) {
  switch (rule.field) {
    case VitalsField::HP: return percentage_or_plain(v.hp, v.max_hp, rule.is_percentage);
    case VitalsField::GP: return percentage_or_plain(v.gp, v.max_gp, rule.is_percentage);
    // XP and burden have no maximum, so is_percentage has no effect on them.
    case VitalsField::XP: return v.xp;
    case VitalsField::Burden: return v.burden;
  }
  return 0.0;
}

// A missing key, another JSON type or text that is no number leaves the field as it was, so a
// message may carry just some of the values.
void set_from(const json::Node& object, std::string_view key, double& field) {
  const json::Node* value = object.find(key);
  if (value == nullptr) return;
  if (value->is_number()) {
    field = value->as_double();
  } else if (value->is_string()) {
    if (auto number = parse_vitals_number(value->text)) field = *number;
  }
}

}  // namespace

std::optional<double> parse_vitals_number(std::string_view text) {
  bool negative = false;
  // The sign is taken off first because from_chars accepts no leading plus. A second sign, as in
  // "+-5", then fails for lack of digits.
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  const double sign = negative ? -1.0 : 1.0;
  if (equals_ignoring_ascii_case(text, "inf") || equals_ignoring_ascii_case(text, "infinity")) {
    return sign * std::numeric_limits<double>::infinity();
  }
  if (equals_ignoring_ascii_case(text, "nan")) return std::numeric_limits<double>::quiet_NaN();

  // digits [. digits] with at least one digit, then [e|E [sign] digits].
  size_t i = 0;
  // Counts digits on both sides of the point, so "5." and ".5" pass and "." does not.
  size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exponent_digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return std::nullopt;
  }
  // The whole text must fit the grammar: "12 " and "12hp" are rejected rather than read as 12.
  if (i != text.size()) return std::nullopt;

  double value = 0.0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // from_chars does not say which way the range was left, so the leading exponent decides:
    // "1e400" becomes infinity and "1e-400" becomes 0.
    value = leading_exponent(text) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return sign * value;
}

void write_vitals(json::Writer& w, const Vitals& v) {
  w.begin_object();
  w.key("hp");
  w.number(v.hp);
  w.key("max_hp");
  w.number(v.max_hp);
  w.key("gp");
  w.number(v.gp);
  w.key("max_gp");
  w.number(v.max_gp);
  w.key("xp");
  w.number(v.xp);
  w.key("burden");
  w.number(v.burden);
  w.end_object();
}

std::string vitals_json(const Vitals& vitals) {
  json::Writer w(false);
  write_vitals(w, vitals);
  return w.take();
}

VitalsEngine::VitalsEngine(std::shared_ptr<const Clock> clock) : clock_(std::move(clock)) {}

void VitalsEngine::set_vitals_triggers(std::vector<VitalsTrigger> rules) {
  last_results_.clear();
  last_fired_.clear();
  // Has to run before the rules are moved away below. With each result reset to false, a condition
  // that already holds fires at the next evaluation.
  for (const VitalsTrigger& rule : rules) last_results_[rule.id] = false;
  rules_ = std::move(rules);
}

std::vector<std::vector<TriggerAction>> VitalsEngine::parse_gmcp_vitals(std::string_view data) {
  auto doc = json::parse_any(data);
  if (doc.ok() && doc->is_object()) {
    set_from(*doc, "hp", vitals.hp);
    set_from(*doc, "maxhp", vitals.max_hp);
    set_from(*doc, "gp", vitals.gp);
    set_from(*doc, "maxgp", vitals.max_gp);
    set_from(*doc, "xp", vitals.xp);
    set_from(*doc, "burden", vitals.burden);
  }
  return evaluate_vitals_triggers();
}

std::vector<std::vector<TriggerAction>> VitalsEngine::evaluate_vitals_triggers() {
  // One reading serves the whole pass, so all rules are measured against the same moment.
  const Clock::SteadyTime now = clock_->steady_now();
  std::vector<std::vector<TriggerAction>> fired;
  for (const VitalsTrigger& rule : rules_) {
    if (!rule.enabled) continue;
    const bool result = compare(rule.comparison, current_value(rule, vitals), rule.value);
    auto previous = last_results_.find(rule.id);
    const bool was_true = previous != last_results_.end() && previous->second;
    if (result && !was_true) {
      bool held_back = false;
      auto last = last_fired_.find(rule.id);
      if (rule.cooldown_secs > 0.0 && last != last_fired_.end()) {
        // A reading earlier than the last firing counts as no time passed.
        const double elapsed =
            now < last->second ? 0.0
                               : std::chrono::duration<double>(now - last->second).count();
        // With a cool-down of 10 seconds, 4 elapsed seconds hold the rule back and exactly 10 let
        // it fire.
        held_back = elapsed < rule.cooldown_secs;
      }
      if (!held_back) {
        fired.push_back(rule.actions);
        last_fired_[rule.id] = now;
      }
    }
    // Recorded even when the cool-down held the rule back, so that rise is used up. With a
    // 10-second cool-down, a rule that fired at 0, turned false at 3 and true at 5 stays silent at
    // 12 if still true; it must turn false and rise again.
    last_results_[rule.id] = result;
  }
  return fired;
}

VitalsEngine new_vitals_engine(std::shared_ptr<const Clock> clock) {
  return VitalsEngine(std::move(clock));
}

}  // namespace korvath
