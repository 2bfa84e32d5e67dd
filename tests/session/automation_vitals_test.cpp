// Vitals: GMCP "char.vitals" from the sample game through the vitals task (rule
// actions, "vitals-update"), get_vitals, and simulated values through
// evaluate_simulated_vitals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation_harness.h"

namespace korvath::testing {
namespace {

VitalsTrigger low_hp_rule(std::vector<TriggerAction> actions) {
  VitalsTrigger rule;
  rule.id = uuid_of("00000000-0000-4000-8000-00000000c001");
  rule.name = "low hp";
  rule.field = VitalsField::HP;
  rule.comparison = Comparison::LessThan;
  rule.value = 20.0;
  rule.is_percentage = true;
  rule.actions = std::move(actions);
  return rule;
}

nlohmann::json vitals(double hp, double max_hp, double gp, double max_gp, double xp, double burden) {
  return {{"hp", hp}, {"max_hp", max_hp}, {"gp", gp}, {"max_gp", max_gp}, {"xp", xp}, {"burden", burden}};
}

std::function<bool(const Event&)> is_local_message(std::string text) {
  return is_event("local-message", json::quote(text));
}

TEST(AutomationVitalsTest, GmcpVitalsFireRulesAndReportTheValues) {
  GameProcess game;
  AutomationHarness h;
  EventLog& log = h.events();
  h.load(profile_with({}, {}, {low_hp_rule({SendCommand{"echo low hp"}, LocalMessage{"low"}})}));
  h.connect_and_log_in(game);
  // The game's own vitals at login: reported, and the full health fires nothing.
  ASSERT_TRUE(h.wait(is_payload("vitals-update", vitals(100, 100, 50, 50, 0, 0))));
  EXPECT_FALSE(log.find(is_local_message("low")));

  size_t from = log.size();
  h.session().send(R"(gmcp char.vitals {"hp":10,"maxhp":100,"gp":5,"maxgp":50,"xp":7,"burden":1.5})");
  const auto update = h.wait(is_named("vitals-update"), from);
  ASSERT_TRUE(update);
  EXPECT_EQ(nlohmann::json::parse(log.all()[*update].payload), vitals(10, 100, 5, 50, 7, 1.5));
  // The rule's actions ran in order, all before the update left.
  const auto sent = log.find(is_event("command-sent", json::quote("echo low hp")), from);
  const auto message = log.find(is_local_message("low"), from);
  ASSERT_TRUE(sent && message);
  EXPECT_LT(*sent, *message);
  EXPECT_LT(*message, *update);
  ASSERT_TRUE(h.wait(is_line_ending("low hp"), from));
  EXPECT_NE(game.record().find("echo low hp\r\n"), std::string::npos);

  // Another module name starts nothing; "{}" changes nothing and still reports.
  from = log.size();
  h.session().send(R"(gmcp Char.Vitals {"hp":1})");
  h.session().send(R"(gmcp char.vitals.extra {"hp":2})");
  h.session().send("gmcp char.vitals {}");
  const auto unchanged = h.wait(is_named("vitals-update"), from);
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(nlohmann::json::parse(log.all()[*unchanged].payload), vitals(10, 100, 5, 50, 7, 1.5));
  EXPECT_TRUE(log.find(is_gmcp("Char.Vitals"), from));
  EXPECT_TRUE(log.find(is_gmcp("char.vitals.extra"), from));
  EXPECT_EQ(payloads(log, "vitals-update", from).size(), 1u);
  EXPECT_FALSE(log.find(is_local_message("low"), from));

  const Answer current = h.call("get_vitals");
  ASSERT_TRUE(current.ok);
  EXPECT_EQ(nlohmann::json::parse(current.json), vitals(10, 100, 5, 50, 7, 1.5));
}

TEST(AutomationVitalsTest, SimulatedValuesFireOnTheRisingEdgeWithoutAnUpdate) {
  AutomationHarness h;
  EventLog& log = h.events();
  h.load(profile_with({}, {}, {low_hp_rule({LocalMessage{"low"}})}));
  auto simulate = [&](double hp) {
    h.call_null("evaluate_simulated_vitals",
                R"({"hp":)" + json::format_double(hp) + R"(,"maxHp":100,"gp":0,"maxGp":0})");
    // The reply comes after the actions: what they emit is already there.
    return payloads(log, "local-message").size();
  };

  EXPECT_EQ(simulate(10), 1u);
  EXPECT_EQ(simulate(10), 1u);
  EXPECT_EQ(simulate(50.5), 1u);
  EXPECT_EQ(simulate(10), 2u);
  EXPECT_EQ(nlohmann::json::parse(h.call("get_vitals").json), vitals(10, 100, 0, 0, 0, 0));

  // Arguments that do not decode are refused before anything changes.
  for (const char* args : {R"({"hp":5,"maxHp":100,"gp":0})", R"({"hp":"5","maxHp":100,"gp":0,"maxGp":0})"}) {
    EXPECT_FALSE(h.call("evaluate_simulated_vitals", args).ok) << args;
  }
  EXPECT_EQ(nlohmann::json::parse(h.call("get_vitals").json), vitals(10, 100, 0, 0, 0, 0));
  EXPECT_FALSE(log.find(is_named("vitals-update")));
}

}  // namespace
}  // namespace korvath::testing
