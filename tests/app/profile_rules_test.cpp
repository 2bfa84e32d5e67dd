// Installing a profile's rules into the live engines: a trigger that could answer
// itself without end stays in the profile but never runs, with a warning line.
#include "app/profile_rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "support/test_runtime.h"

namespace korvath {
namespace {

using ::testing::ElementsAre;

std::string trigger_json(std::string_view id, std::string_view name, std::string_view pattern, bool regex,
                         std::string_view action) {
  // The texts are spliced in without escaping, so they must hold no quotes or backslashes. The
  // action is ready JSON and may be several objects joined by commas, as in "regex flood".
  return R"({"id":")" + std::string(id) + R"(","name":")" + std::string(name) + R"(","pattern":")" +
         std::string(pattern) + R"(","is_regex":)" + (regex ? "true" : "false") +
         R"(,"group":"","enabled":true,"sort_order":0,"actions":[)" + std::string(action) +
         R"(],"response_delay_enabled":false,"response_delay_min_ms":0,"response_delay_max_ms":0,"color_match":null})";
}

// A pattern that matches an empty line ("", "^", ".*") would have a trigger that
// sends answer every line or its own empty replies: left out when it sends.
TEST(ProfileRules, APatternMatchingAnEmptyLineThatSendsIsLeftOutWithAWarning) {
  const std::string send = R"({"type":"SendCommand","command":"say loop"})";
  const std::string message = R"({"type":"LocalMessage","message":"seen"})";
  struct Rule {
    std::string name, pattern;
    bool regex;
    std::string actions;
  };
  // The order matters: the first four match an empty line and send, so they are left out, and the
  // loop over the warnings counts on them being first. "every line" and "caret any" match an empty
  // line but only show a message; "echo" and "say" send but need some text.
  const std::vector<Rule> rules = {
      {"plain flood", "", false, send},        {"regex flood", "", true, message + "," + send},
      {"caret flood", "^", true, send},        {"any flood", ".*", true, send},
      {"every line", "", false, message},      {"echo", "loop", false, send},
      {"caret any", "^.*", true, message},     {"say", "^You say", true, send},
  };
  std::string triggers;
  for (size_t i = 0; i < rules.size(); ++i) {
    if (i > 0) triggers += ",";
    // Ids end in the rule's place counted from one, a single digit, so the list can hold nine
    // rules at most before the ids get too long.
    triggers += trigger_json("00000000-0000-4000-8000-00000000000" + std::to_string(i + 1), rules[i].name,
                             rules[i].pattern, rules[i].regex, rules[i].actions);
  }
  Result<Profile> profile = parse_profile_json(
      R"({"id":"00000000-0000-4000-8000-0000000000aa","name":"p","host":"h","port":1,"auto_connect":false,)"
      R"("auto_login":false,"character_name":null,"default_layout_id":null,"inter_command_delay_ms":0,"triggers":[)" +
      triggers + R"(],"aliases":[],"timers":[],"vitals_triggers":[]})");
  ASSERT_TRUE(profile.ok()) << profile.error();

  AppState state(test::test_runtime().executor());
  std::ostringstream warnings;
  install_profile_rules(state, *profile, warnings);

  std::vector<std::string> running;
  // The rules that run keep the profile's order.
  for (const Trigger& t : state.trigger_engine.triggers()) running.push_back(t.name);
  EXPECT_THAT(running, ElementsAre("every line", "echo", "caret any", "say"));
  // This line matches all four remaining triggers: the empty text and "^.*" match anything, "loop"
  // is at its end and "You say" at its start.
  const std::vector<telnet::StyledSegment> line{telnet::make_segment("You say: loop", {})};
  std::vector<std::string> matched;
  for (const TriggerMatch& m : state.trigger_engine.match_triggers(line[0].text, line)) matched.push_back(m.trigger_name);
  EXPECT_THAT(matched, ElementsAre("every line", "echo", "caret any", "say"));
  // Leaving a trigger out touches the engine only; the profile still has all eight.
  EXPECT_EQ(profile->triggers.size(), rules.size());
  std::string expected;
  for (size_t i = 0; i < 4; ++i) {
    expected += "[profile] Skipped trigger \"" + rules[i].name + "\" (00000000-0000-4000-8000-00000000000" +
                std::to_string(i + 1) + "): its pattern matches an empty line and the trigger sends a command\n";
  }
  EXPECT_EQ(warnings.str(), expected);
}

}  // namespace
}  // namespace korvath
