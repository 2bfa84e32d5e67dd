// check_patterns and match_empty_line: the page's way to ask the rule engines'
// regular-expression engine whether patterns compile, in order, with the engine's
// own reasons, and which of them match an empty line.
#include "app/pattern_commands.h"

#include <gtest/gtest.h>

#include "app/command_harness.h"
#include "support/test_runtime.h"

namespace korvath {
namespace {

using testing::Answer;
using testing::CommandHarness;

class PatternCommandsTest : public ::testing::Test {
 protected:
  PatternCommandsTest() : harness_(build_command_registry(), AppState(test::test_runtime().executor())) {}
  CommandHarness harness_;
};

TEST_F(PatternCommandsTest, AnswersEachPatternsErrorInOrder) {
  Answer a = harness_.call("check_patterns", R"j({"patterns":["You (stub","^(?!.*friend).*attacks","(","",")"]})j");
  ASSERT_TRUE(a.ok) << a.json;
  EXPECT_EQ(a.json,
            R"j(["missing closing parenthesis at offset 9",null,"missing closing parenthesis at offset 1",null,)j"
            R"j("unmatched closing parenthesis at offset 0"])j");
  Answer none = harness_.call("check_patterns", R"({"patterns":[]})");
  EXPECT_TRUE(none.ok);
  EXPECT_EQ(none.json, "[]");
}

TEST_F(PatternCommandsTest, AnswersWhichPatternsMatchAnEmptyLine) {
  Answer a = harness_.call("match_empty_line", R"j({"patterns":["^",".*","^You","(","","(?i)x?"]})j");
  ASSERT_TRUE(a.ok) << a.json;
  EXPECT_EQ(a.json, "[true,true,false,false,true,true]");
}

TEST_F(PatternCommandsTest, RefusesAnythingButAListOfTexts) {
  for (const std::string command : {"check_patterns", "match_empty_line"}) {
    for (const char* args : {R"({})", R"({"patterns":"("})", R"({"patterns":[1]})"}) {
      Answer a = harness_.call(command, args);
      EXPECT_FALSE(a.ok) << args;
      EXPECT_NE(a.json.find("invalid args `patterns` for command `" + command + "`"), std::string::npos) << a.json;
    }
  }
}

}  // namespace
}  // namespace korvath
