// The page's trigger catalogue and the trigger wizard's patterns against the real trigger
// engine: every catalogue entry, stored as the page installs it, is read back as a profile's
// trigger, compiles, and fires on its sample line (and not on the lines about the player that
// its look-ahead rules out); every wizard case matches and misses as the page's table says.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/reader.h"
#include "regex/regex.h"
#include "telnet/styled_segment.h"
#include "trigger/trigger.h"
#include "trigger/trigger_engine.h"

namespace korvath {
namespace {

nlohmann::json read_json(const std::string& relative_path) {
  std::ifstream in(std::string(KORVATH_SOURCE_DIR) + "/" + relative_path, std::ios::binary);
  EXPECT_TRUE(in) << relative_path;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return nlohmann::json::parse(text);
}

// The record the catalogue window writes for an installed entry, read by the profile codec.
Trigger installed_trigger(const nlohmann::json& category, const nlohmann::json& entry, int serial) {
  char id[37];
  std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", serial);
  nlohmann::ordered_json record = {
      {"id", id},
      {"name", entry.at("name")},
      {"pattern", entry.at("pattern")},
      {"is_regex", entry.at("is_regex")},
      {"group", category.at("category")},
      {"enabled", true},
      {"sort_order", 0},
      {"actions", entry.at("actions")},
      {"response_delay_enabled", false},
      {"response_delay_min_ms", 0},
      {"response_delay_max_ms", 0},
  };
  Result<json::Node> node = json::parse(record.dump());
  EXPECT_TRUE(node.ok()) << node.error();
  Result<Trigger> trigger = read_trigger(*node);
  EXPECT_TRUE(trigger.ok()) << entry.at("name") << ": " << trigger.error();
  return trigger.ok() ? *trigger : Trigger{};
}

std::vector<std::string> names_matching(const TriggerRules& rules, const std::string& line) {
  telnet::StyledSegment segment;
  segment.text = line;
  std::vector<telnet::StyledSegment> segments{segment};
  std::vector<std::string> names;
  for (const TriggerMatch& match : rules.match(line, segments)) names.push_back(match.trigger_name);
  return names;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(TriggerCatalogTest, EveryEntryCompilesAndFiresOnItsSampleLine) {
  nlohmann::json catalog = read_json("web/data/trigger-catalog.json");
  nlohmann::json lines = read_json("tests/trigger/catalog_lines.json");
  std::vector<Trigger> triggers;
  int serial = 0;
  for (const auto& category : catalog) {
    for (const auto& entry : category.at("triggers")) {
      triggers.push_back(installed_trigger(category, entry, ++serial));
      EXPECT_TRUE(Regex::compile(entry.at("pattern").get<std::string>()).has_value()) << entry.at("name");
    }
  }
  ASSERT_EQ(triggers.size(), 184u);
  // Every entry installed at once, as a player who takes the whole catalogue has them.
  TriggerRules rules(triggers);
  for (const auto& category : catalog) {
    for (const auto& entry : category.at("triggers")) {
      std::string name = entry.at("name");
      const nlohmann::json* sample = lines.contains(name) ? &lines.at(name) : nullptr;
      std::string line = entry.contains("example") ? entry.at("example").get<std::string>()
                                                   : sample != nullptr ? sample->value("line", "") : "";
      ASSERT_FALSE(line.empty()) << name << " has no sample line";
      EXPECT_TRUE(contains(names_matching(rules, line), name)) << name << " does not fire on: " << line;
      if (entry.at("pattern").get<std::string>().starts_with("^(?:> )?")) {
        EXPECT_TRUE(contains(names_matching(rules, "> " + line), name)) << name << " does not allow a prompt before: " << line;
      }
      if (sample == nullptr || !sample->contains("misses")) continue;
      for (const auto& miss : sample->at("misses")) {
        EXPECT_FALSE(contains(names_matching(rules, miss), name)) << name << " fires on: " << miss;
      }
    }
  }
}

TEST(TriggerCatalogTest, WizardPatternsMatchAsThePageExpects) {
  nlohmann::json cases = read_json("tests/page/wizard-patterns.json");
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    std::string pattern = c.at("pattern");
    std::optional<Regex> regex = Regex::compile(pattern);
    ASSERT_TRUE(regex.has_value()) << pattern;
    for (const auto& line : c.at("matches")) EXPECT_TRUE(regex->search(line.get<std::string>())) << pattern << " / " << line;
    for (const auto& line : c.at("misses")) EXPECT_FALSE(regex->search(line.get<std::string>())) << pattern << " / " << line;
  }
}

}  // namespace
}  // namespace korvath
