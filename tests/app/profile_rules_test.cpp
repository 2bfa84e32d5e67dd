// Installing a profile's rules into the live engines: a trigger that would answer
// itself on every line stays in the profile but never runs, with a warning line.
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
  return R"({"id":")" + std::string(id) + R"(","name":")" + std::string(name) + R"(","pattern":")" +
         std::string(pattern) + R"(","is_regex":)" + (regex ? "true" : "false") +
         R"(,"group":"","enabled":true,"sort_order":0,"actions":[)" + std::string(action) +
         R"(],"response_delay_enabled":false,"response_delay_min_ms":0,"response_delay_max_ms":0,"color_match":null})";
}

TEST(ProfileRules, AnEmptyPatternThatSendsIsLeftOutWithAWarning) {
  const std::string send = R"({"type":"SendCommand","command":"say loop"})";
  const std::string message = R"({"type":"LocalMessage","message":"seen"})";
  const std::string triggers = trigger_json("00000000-0000-4000-8000-000000000001", "plain flood", "", false, send) +
                               "," +
                               trigger_json("00000000-0000-4000-8000-000000000002", "regex flood", "", true,
                                            message + "," + send) +
                               "," + trigger_json("00000000-0000-4000-8000-000000000003", "every line", "", false, message) +
                               "," + trigger_json("00000000-0000-4000-8000-000000000004", "echo", "loop", false, send);
  Result<Profile> profile = parse_profile_json(
      R"({"id":"00000000-0000-4000-8000-0000000000aa","name":"p","host":"h","port":1,"auto_connect":false,)"
      R"("auto_login":false,"character_name":null,"default_layout_id":null,"inter_command_delay_ms":0,"triggers":[)" +
      triggers + R"(],"aliases":[],"timers":[],"vitals_triggers":[]})");
  ASSERT_TRUE(profile.ok()) << profile.error();

  AppState state(test::test_runtime().executor());
  std::ostringstream warnings;
  install_profile_rules(state, *profile, warnings);

  std::vector<std::string> running;
  for (const Trigger& t : state.trigger_engine.triggers()) running.push_back(t.name);
  EXPECT_THAT(running, ElementsAre("every line", "echo"));
  const std::vector<telnet::StyledSegment> line{telnet::make_segment("You say: loop", {})};
  std::vector<std::string> matched;
  for (const TriggerMatch& m : state.trigger_engine.match_triggers(line[0].text, line)) matched.push_back(m.trigger_name);
  EXPECT_THAT(matched, ElementsAre("every line", "echo"));
  EXPECT_EQ(profile->triggers.size(), 4u);
  EXPECT_EQ(warnings.str(),
            "[profile] Skipped trigger \"plain flood\" (00000000-0000-4000-8000-000000000001): an empty pattern "
            "matches every line and the trigger sends a command\n"
            "[profile] Skipped trigger \"regex flood\" (00000000-0000-4000-8000-000000000002): an empty pattern "
            "matches every line and the trigger sends a command\n");
}

}  // namespace
}  // namespace korvath
