/*
 * Drives the vitals engine with JSON messages and a hand-moved clock, and checks the stored values
 * and the action lists that come back. A message first updates the values, then the rules are
 * evaluated, and a rule fires when its condition turns from false to true. Installing rules resets
 * that per-rule state but leaves the values alone. The fixture is built anew for each test, so
 * time and rule state do not leak between tests. The final test calls the number parser directly,
 * without an engine.
 */
#include "vitals/vitals_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace korvath {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The number n goes into the id, the name and the command, so different numbers give rules with
// separate state and "act n" tells which one fired.
VitalsTrigger rule(uint8_t n, VitalsField field, Comparison cmp, double value,
                   bool percentage = false, double cooldown = 0.0) {
  VitalsTrigger r;
  r.id.bytes[15] = n;
  r.name = "rule " + std::to_string(n);
  r.field = field;
  r.comparison = cmp;
  r.value = value;
  r.is_percentage = percentage;
  r.cooldown_secs = cooldown;
  r.actions = {SendCommand{"act " + std::to_string(n)}};
  return r;
}

// The first command of each fired list, in order.
std::vector<std::string> fired(const std::vector<std::vector<TriggerAction>>& lists) {
  std::vector<std::string> out;
  for (const auto& list : lists) {
    // A rule without actions still fires, so its empty list gets a marker instead of vanishing
    // from the result. std::get throws if the first action is anything but a SendCommand.
    out.push_back(list.empty() ? "<none>" : std::get<SendCommand>(list.front()).command);
  }
  return out;
}

using Names = std::vector<std::string>;

class VitalsEngineTest : public ::testing::Test {
 protected:
  // Must stay declared before the engine: members are initialised in declaration order and the
  // engine is built from this clock. The test keeps its own pointer so it can move time.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  VitalsEngine engine = new_vitals_engine(clock);

  Names feed(std::string_view data) { return fired(engine.parse_gmcp_vitals(data)); }
};

TEST_F(VitalsEngineTest, GmcpFormsUpdateOnlyUsableValues) {
  EXPECT_EQ(engine.vitals, Vitals{});
  // Numbers and numeric strings are both accepted: "4.5e1" and "+45" each give 45.
  feed(R"({"hp":45,"maxhp":"100","gp":"4.5e1","maxgp":"+45","xp":1e3,"burden":-2.5})");
  EXPECT_EQ(engine.vitals, (Vitals{45, 100, 45, 45, 1000, -2.5}));

  // The expected values are copied while the table is built, before any case runs, so a case that
  // changes something fails against the old state. Key names are case-sensitive, and text after
  // the closing brace rejects the whole message even though its hp is usable.
  const std::pair<std::string, Vitals> unchanged_cases[] = {
      {R"({"hp":" 45"})", engine.vitals},
      {R"({"hp":"45 "})", engine.vitals},
      {R"({"hp":"0x2d"})", engine.vitals},
      {R"({"hp":""})", engine.vitals},
      {R"({"hp":"4 5"})", engine.vitals},
      {R"({"hp":"."})", engine.vitals},
      {R"({"hp":"1e"})", engine.vitals},
      {"{\"hp\":\"nan(1)\"}", engine.vitals},
      {R"({"maxhp":null,"gp":true,"maxgp":[1],"xp":{"v":1}})", engine.vitals},
      {R"({"HP":1,"Hp":2})", engine.vitals},
      {"[1,2,3]", engine.vitals},
      {"17", engine.vitals},
      {R"("hp")", engine.vitals},
      {"not json", engine.vitals},
      {R"({"hp":1} x)", engine.vitals},
      {"", engine.vitals},
  };
  for (const auto& [data, expected] : unchanged_cases) {
    feed(data);
    EXPECT_EQ(engine.vitals, expected) << data;
  }

  // Blanks around the document are fine; only the present keys change.
  feed(" \n{\"hp\":7.25}\t ");
  EXPECT_EQ(engine.vitals, (Vitals{7.25, 100, 45, 45, 1000, -2.5}));
  // Out-of-range text is not refused: "1e400" exceeds a double and becomes infinity, while
  // "1e-400" becomes 0.
  feed(R"({"hp":".5","maxhp":"5.","gp":"-INF","maxgp":"Infinity","xp":"1e400","burden":"1e-400"})");
  EXPECT_EQ(engine.vitals.hp, 0.5);
  EXPECT_EQ(engine.vitals.max_hp, 5.0);
  EXPECT_EQ(engine.vitals.gp, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(engine.vitals.max_gp, std::numeric_limits<double>::infinity());
  EXPECT_EQ(engine.vitals.xp, std::numeric_limits<double>::infinity());
  EXPECT_EQ(engine.vitals.burden, 0.0);
  feed(R"({"hp":"NaN"})");
  // NaN is unequal to itself, so an equality check could not pass here.
  EXPECT_TRUE(std::isnan(engine.vitals.hp));
  // JSON has no NaN or infinity, so these are written as null. The written key is max_hp, while
  // incoming messages use maxhp.
  EXPECT_EQ(vitals_json(engine.vitals),
            R"({"hp":null,"max_hp":5.0,"gp":null,"max_gp":null,"xp":null,"burden":0.0})");
}

TEST_F(VitalsEngineTest, VitalsAreWrittenWithOneDecimalPlace) {
  engine.vitals.hp = 45;
  EXPECT_EQ(vitals_json(engine.vitals),
            R"({"hp":45.0,"max_hp":0.0,"gp":0.0,"max_gp":0.0,"xp":0.0,"burden":0.0})");
}

TEST_F(VitalsEngineTest, FiresOnRisingEdgesOnly) {
  // hp starts at 0, and 0 < 30 already holds, so the empty object below is enough to fire the
  // rule.
  engine.set_vitals_triggers({rule(1, VitalsField::HP, Comparison::LessThan, 30)});
  // Already true right after the install: fires even when nothing was sent.
  EXPECT_EQ(feed("{}"), Names{"act 1"});
  EXPECT_EQ(feed(R"({"hp":10})"), Names{});  // stays true: no second firing
  EXPECT_EQ(feed("junk"), Names{});
  EXPECT_EQ(feed(R"({"hp":50})"), Names{});
  // The 50 before this made the condition false and re-armed the rule, so 20 counts as a new edge.
  EXPECT_EQ(feed(R"({"hp":20})"), Names{"act 1"});

  // Reinstalling the same rules starts them afresh.
  engine.set_vitals_triggers({rule(1, VitalsField::HP, Comparison::LessThan, 30)});
  EXPECT_EQ(feed("{}"), Names{"act 1"});
  EXPECT_EQ(engine.vitals.hp, 20.0);  // values survive an install
}

// The cool-down of 10 s runs from the firing at 0 s. The edge at 5 s is dropped, not postponed, so
// 12 s stays silent; the rule needs the drop at 13 s before it can fire at 14 s.
TEST_F(VitalsEngineTest, CoolDownUsesUpAHeldBackEdge) {
  engine.set_vitals_triggers({rule(1, VitalsField::HP, Comparison::LessThan, 30, false, 10)});
  struct Step {
    int at_s;
    double hp;
    bool fires;
  };
  const Step steps[] = {
      {0, 10, true},    // fires
      {3, 50, false},   // false: re-armed
      {5, 10, false},   // rising edge held back by the cool-down, and used up
      {12, 10, false},  // still true after the cool-down: no edge
      {13, 50, false},
      {14, 10, true},
  };
  int now_s = 0;
  for (const Step& s : steps) {
    // Steps hold absolute times but the clock moves by a difference, so the step from 5 s to 12 s
    // advances it by 7.
    clock->advance(seconds(s.at_s - now_s));
    now_s = s.at_s;
    const Names got = feed(R"({"hp":)" + std::to_string(s.hp) + "}");
    EXPECT_EQ(got, s.fires ? Names{"act 1"} : Names{}) << "at " << s.at_s << " s";
  }
}

TEST_F(VitalsEngineTest, NonPositiveCoolDownNeverHoldsBack) {
  // NaN belongs here because it must act as no cool-down, just like zero and negative values.
  for (double cooldown : {0.0, -1.0, std::nan("")}) {
    engine.set_vitals_triggers({rule(1, VitalsField::GP, Comparison::GreaterThan, 5, false, cooldown)});
    int firings = 0;
    // Each pass raises gp above 5 and drops it again to re-arm the rule. Passes are 1 ms apart, so
    // even a tiny cool-down would lower the count.
    for (int i = 0; i < 3; ++i) {
      firings += static_cast<int>(feed(R"({"gp":9})").size());
      feed(R"({"gp":1})");
      clock->advance(milliseconds(1));
    }
    EXPECT_EQ(firings, 3) << cooldown;
  }
}

TEST_F(VitalsEngineTest, PercentagesAndComparisons) {
  struct Case {
    Vitals v;
    VitalsTrigger r;
    bool fires;
    const char* label;
  };
  // A percentage is value / maximum * 100, used for hp and gp when the maximum is above zero: 40
  // of 200 is 20, which is below 30, while 40 plain points are not. Otherwise the plain value is
  // compared. Equality is exact, so rounding makes 7 of 100 miss 7.
  const Case cases[] = {
      {{25, 0}, rule(1, VitalsField::HP, Comparison::LessThan, 30, true), true,
       "no maximum yet: plain hp compared"},
      {{25, -5}, rule(1, VitalsField::HP, Comparison::LessThan, 30, true), true,
       "negative maximum: plain hp"},
      {{40, 200}, rule(1, VitalsField::HP, Comparison::LessThan, 30, true), true, "20 percent"},
      {{40, 200}, rule(1, VitalsField::HP, Comparison::LessThan, 30, false), false, "40 points"},
      {{7, 100}, rule(1, VitalsField::HP, Comparison::Equal, 7, true), false,
       "7/100*100 is 7.000000000000001"},
      {{50, 100}, rule(1, VitalsField::HP, Comparison::Equal, 50, true), true, "exactly 50.0"},
      {{0, 0, 30, 60}, rule(1, VitalsField::GP, Comparison::GreaterThanOrEqual, 50, true), true,
       "gp percentage"},
      {{0, 0, 30, 60}, rule(1, VitalsField::GP, Comparison::GreaterThan, 50, true), false,
       "strictly greater"},
      {{0, 0, 0, 0, 5, 0}, rule(1, VitalsField::XP, Comparison::LessThanOrEqual, 5, true), true,
       "xp ignores the percentage flag"},
      {{0, 0, 0, 0, 0, 80}, rule(1, VitalsField::Burden, Comparison::GreaterThan, 79.5, true), true,
       "burden ignores the percentage flag"},
      {{std::nan(""), 100}, rule(1, VitalsField::HP, Comparison::LessThan, 30), false,
       "NaN compares false"},
      {{std::nan(""), 100}, rule(1, VitalsField::HP, Comparison::GreaterThanOrEqual, 30), false,
       "NaN compares false either way"},
      {{10, std::nan("")}, rule(1, VitalsField::HP, Comparison::LessThan, 30, true), true,
       "NaN maximum: plain hp"},
  };
  for (const Case& c : cases) {
    // Reinstalling for every case clears the previous result; otherwise two true cases in a row
    // would show no edge.
    engine.set_vitals_triggers({c.r});
    engine.vitals = c.v;
    EXPECT_EQ(engine.evaluate_vitals_triggers().size(), c.fires ? 1u : 0u) << c.label;
  }
}

TEST_F(VitalsEngineTest, RuleOrderDisabledRulesAndSharedIds) {
  VitalsTrigger off = rule(3, VitalsField::HP, Comparison::LessThan, 30);
  off.enabled = false;
  VitalsTrigger empty = rule(4, VitalsField::HP, Comparison::LessThan, 30);
  empty.actions.clear();
  // The result follows install order, not id order. The disabled rule leaves no entry, while the
  // one without actions leaves an empty list.
  engine.set_vitals_triggers({rule(2, VitalsField::HP, Comparison::LessThan, 30), off, empty,
                              rule(1, VitalsField::HP, Comparison::LessThan, 50)});
  EXPECT_EQ(feed(R"({"hp":10})"), (Names{"act 2", "<none>", "act 1"}));

  // Two rules sharing an id share one state: the second sees the first's result.
  VitalsTrigger a = rule(9, VitalsField::HP, Comparison::LessThan, 30);
  VitalsTrigger b = a;
  b.actions = {SendCommand{"twin"}};
  engine.set_vitals_triggers({a, b});
  EXPECT_EQ(feed(R"({"hp":10})"), Names{"act 9"});
}

TEST(VitalsNumber, TextForms) {
  const std::pair<const char*, double> good[] = {
      {"45", 45}, {"4.5e1", 45}, {"+45", 45}, {"-0.5", -0.5}, {"5.", 5}, {".5", 0.5},
      {"1E+2", 100}, {"inf", INFINITY}, {"-Infinity", -INFINITY}, {"+INF", INFINITY},
  };
  for (const auto& [text, value] : good) {
    auto got = parse_vitals_number(text);
    ASSERT_TRUE(got.has_value()) << text;
    EXPECT_EQ(*got, value) << text;
  }
  EXPECT_TRUE(std::isnan(*parse_vitals_number("nAn")));
  // Several of these, such as "0x10", " 1" and "nan(2)", are accepted by the C function strtod, so
  // it could not replace this parser without extra checks.
  for (const char* bad : {"", "+", "-", ".", "e5", "1e", "1e+", "--1", "1.2.3", "0x10", " 1", "1 ",
                          "infinit", "nan(2)", "1_000", "١"}) {
    EXPECT_FALSE(parse_vitals_number(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace korvath
