/*
 * Checks how an Alias is read from JSON and written back: the two accepted shapes, the wording of
 * each refusal and the exact output. Reading and writing are both measured against one sample
 * record, whose quotes, backslash, line break and negative number put escaping and sign to the
 * test.
 */
#include "alias/alias.h"

#include <gtest/gtest.h>

#include "json/reader.h"

namespace korvath {
namespace {

// EXPECT does not end the test, so a text that fails to parse is reported and an empty node
// returned instead of reading a missing value.
json::Node doc(std::string_view text) {
  auto r = json::parse_any(text);
  EXPECT_TRUE(r.ok()) << text;
  return r.ok() ? *r : json::Node{};
}

constexpr std::string_view kId = "67e55044-10b1-426f-9247-bb680e5fe0c8";

Alias sample() {
  Alias a;
  a.id = *Uuid::parse(kId);
  a.name = "Kill \"bandits\"";
  a.pattern = "kb";
  a.is_regex = false;
  // In memory this is one backslash before the semicolon and a real line break at the end; the
  // JSON texts below must escape both.
  a.expansion = "kill bandits\\;loot\n";
  a.group = "combat";
  a.enabled = true;
  a.sort_order = -3;
  return a;
}

// The object form takes its keys in any order and skips unknown ones such as "extra"; the array
// form goes by position. Upper case, braces and the urn prefix in an id all lead to the same
// value.
TEST(AliasRecord, ReadsObjectAndArrayForms) {
  Result<Alias> from_object = read_alias(doc(R"({
    "sort_order": -3, "enabled": true, "group": "combat", "expansion": "kill bandits\\;loot\n",
    "is_regex": false, "pattern": "kb", "name": "Kill \"bandits\"", "extra": [1, {"x": null}],
    "id": "{67E55044-10B1-426F-9247-BB680E5FE0C8}"})"));
  ASSERT_TRUE(from_object.ok()) << from_object.error();
  EXPECT_EQ(*from_object, sample());

  Result<Alias> from_array = read_alias(doc(
      R"(["urn:uuid:67E55044-10B1-426F-9247-BB680E5FE0C8", "Kill \"bandits\"", "kb", false,
          "kill bandits\\;loot\n", "combat", true, -3])"));
  ASSERT_TRUE(from_array.ok()) << from_array.error();
  EXPECT_EQ(*from_array, sample());
}

TEST(AliasRecord, RejectionTexts) {
  // Everything except id and sort_order, so that a row adding those two has a single reason to
  // fail.
  const std::string full_tail =
      R"("name": "", "pattern": "", "is_regex": true, "expansion": "", "group": "", "enabled": true)";
  // A bad value or repeated key is reported as soon as it is met, a missing field only after the
  // whole object is read. That is why {"id": 5, "sort_order": 1} complains about the id and not
  // about the absent name. 2147483648 is one more than an i32 can hold, and 1.0 is refused
  // although it is whole.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"id": "67e55044-10b1-426f-9247-bb680e5fe0c8", )" + full_tail + "}",
       "missing field `sort_order`"},
      {R"({"sort_order": 1, )" + full_tail + "}", "missing field `id`"},
      {R"({"id": "67e55044-10b1-426f-9247-bb680e5fe0c8", "sort_order": 2147483648, )" + full_tail + "}",
       "invalid value: integer `2147483648`, expected i32"},
      {R"({"id": "67e55044-10b1-426f-9247-bb680e5fe0c8", "sort_order": 1.0, )" + full_tail + "}",
       "invalid type: floating point `1.0`, expected i32"},
      {R"({"id": "67e55044-10b1-426f-9247-bb680e5fe0c8", "sort_order": 1, "name": null})",
       "invalid type: null, expected a string"},
      {R"({"id": "67e55044-10b1-426f-9247-bb680e5fe0c8", "sort_order": 1, "enabled": "yes"})",
       "invalid type: string \"yes\", expected a boolean"},
      {R"({"id": 5, "sort_order": 1})", "invalid type: integer `5`, expected a formatted UUID string"},
      {R"({"sort_order": 1, "sort_order": 2})", "duplicate field `sort_order`"},
      {R"(["67e55044-10b1-426f-9247-bb680e5fe0c8", "", "", false, "", "", true])",
       "invalid length 7, expected struct Alias with 8 elements"},
      {R"(["67e55044-10b1-426f-9247-bb680e5fe0c8", "", "", false, "", "", true, 0, 1])",
       "invalid length 9, expected fewer elements in array"},
      {R"("kb")", "invalid type: string \"kb\", expected struct Alias"},
  };
  for (const auto& [text, error] : cases) {
    Result<Alias> r = read_alias(doc(text));
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error(), error) << text;
  }
  Result<Alias> bad_id = read_alias(doc(R"({"id": "not-a-uuid", "sort_order": 1})"));
  ASSERT_FALSE(bad_id.ok());
  // rfind from position 0 matches only at the start, so just the prefix is fixed and the detail
  // after it may vary.
  EXPECT_EQ(bad_id.error().rfind("UUID parsing failed: ", 0), 0u) << bad_id.error();
}

TEST(AliasRecord, WritesPrettyAndCompactForms) {
  json::Writer compact(false);
  write_alias(compact, sample());
  EXPECT_EQ(compact.text(),
            R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","name":"Kill \"bandits\"","pattern":"kb",)"
            R"("is_regex":false,"expansion":"kill bandits\\;loot\n","group":"combat","enabled":true,)"
            R"("sort_order":-3})");

  // Inside a profile file the record sits in the aliases array.
  json::Writer pretty(true);
  pretty.begin_array();
  write_alias(pretty, sample());
  pretty.end_array();
  EXPECT_EQ(pretty.text(),
            "[\n"
            "  {\n"
            "    \"id\": \"67e55044-10b1-426f-9247-bb680e5fe0c8\",\n"
            "    \"name\": \"Kill \\\"bandits\\\"\",\n"
            "    \"pattern\": \"kb\",\n"
            "    \"is_regex\": false,\n"
            "    \"expansion\": \"kill bandits\\\\;loot\\n\",\n"
            "    \"group\": \"combat\",\n"
            "    \"enabled\": true,\n"
            "    \"sort_order\": -3\n"
            "  }\n"
            "]");

  // Closes the circle: what the writer produced must read back as an equal record.
  Result<Alias> back = read_alias(doc(compact.text()));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, sample());
}

}  // namespace
}  // namespace korvath
