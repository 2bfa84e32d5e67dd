// get_community_config: the hosted project's configuration file in the data folder.
#include "app/community_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "app/command_harness.h"
#include "plugin/plugin_fixture.h"
#include "support/scratch_dir.h"
#include "support/test_runtime.h"

namespace korvath {
namespace {

using testing::Answer;
using testing::CommandHarness;
using testing::put_file;
using testing::ScratchDir;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kConfig = R"({
  "apiKey": "AIzaSyA-0123456789abcdefghijklmnopqrstu",
  "authDomain": "korvath-test.firebaseapp.com",
  "projectId": "korvath-test",
  "storageBucket": "korvath-test.appspot.com",
  "messagingSenderId": "123456789012",
  "appId": "1:123456789012:web:0123456789abcdef012345"
})";

class CommunityConfigTest : public ::testing::Test {
 protected:
  CommunityConfigTest() : harness_(build_command_registry(), state()) {}

  AppState state() {
    AppState s(test::test_runtime().executor());
    s.data_dir = data_.path();
    return s;
  }

  Answer call() { return harness_.call("get_community_config"); }
  void write(const std::string& text) { put_file(data_ / kCommunityConfigFileName, text); }

  ScratchDir data_;
  CommandHarness harness_;
};

TEST_F(CommunityConfigTest, NoFileMeansNotConfigured) {
  Answer answer = call();
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, "null");
}

TEST_F(CommunityConfigTest, AnswersTheSixKeysAsWritten) {
  write(kConfig);
  Answer answer = call();
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json,
            R"({"apiKey":"AIzaSyA-0123456789abcdefghijklmnopqrstu","authDomain":"korvath-test.firebaseapp.com",)"
            R"("projectId":"korvath-test","storageBucket":"korvath-test.appspot.com",)"
            R"("messagingSenderId":"123456789012","appId":"1:123456789012:web:0123456789abcdef012345"})");
}

TEST_F(CommunityConfigTest, RefusesAnythingButTheSixKeysAsNonEmptyTexts) {
  const std::string full = kConfig;
  const std::string without_app_id = full.substr(0, full.find(",\n  \"appId\"")) + "}";
  const struct {
    std::string text;
    std::string cause;
  } cases[] = {
      {"[]", "expected an object"},
      {"{\"apiKey\": \"k\",}", "at line 1"},                       // trailing comma: strict JSON
      {"// keys\n" + full, "at line 1"},                           // no comments
      {without_app_id, "missing field `appId`"},
      {full.substr(0, full.size() - 1) + ", \"databaseURL\": \"x\"}", "unknown key `databaseURL`"},
      {full.substr(0, full.size() - 1) + ", \"apiKey\": \"again\"}", "duplicate key `apiKey`"},
      {"{\"apiKey\": 5}", "`apiKey`: invalid type: integer `5`, expected a string"},
      {"{\"apiKey\": \"\"}", "`apiKey` is empty"},
  };
  for (const auto& c : cases) {
    write(c.text);
    Answer answer = call();
    EXPECT_FALSE(answer.ok) << c.text;
    EXPECT_THAT(answer.json, StartsWith("\"Invalid community-config.json: ")) << c.text;
    EXPECT_THAT(answer.json, HasSubstr(c.cause)) << c.text;
  }
}

}  // namespace
}  // namespace korvath
