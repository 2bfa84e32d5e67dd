// The font lists: the name rule on fixed input, the fallbacks through an
// injected lister, and the machine's own fonts through fontconfig.
#include "services/system_fonts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace korvath {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

TEST(FontNames, FirstNameTrimmedSortedByBytesWithoutRepeats) {
  // Only the part before the first comma counts, trimmed: "Zeta Sans,Zeta Sans Localised" gives
  // "Zeta Sans", " Alpha " repeats "Alpha", and "  ,x" is empty and dropped. In byte order "Z"
  // (5a) comes before "b" (62), and the accented name, starting with c3, comes last.
  EXPECT_THAT(normalize_family_names({"Zeta Sans,Zeta Sans Localised", "Alpha", " Alpha ", "", "  ,x",
                                      "beta", "Beta", "\xC3\x89" "cole"}),
              ElementsAre("Alpha", "Beta", "Zeta Sans", "beta", "\xC3\x89" "cole"));
  EXPECT_THAT(normalize_family_names({}), IsEmpty());
}

TEST(FontLists, FallbackListsWhenNothingCanBeListed) {
  FontLists lists = system_font_lists([](std::optional<std::string_view>) {
    return std::optional<std::vector<std::string>>{};
  });
  EXPECT_THAT(lists.all, ElementsAreArray(FALLBACK_FONT_FAMILIES));
  EXPECT_THAT(lists.monospace, ElementsAreArray(FALLBACK_MONO_FONT_FAMILIES));
  // The sizes and end names are written out because a comparison with the constants alone would
  // still pass after an edit to them.
  EXPECT_EQ(lists.all.size(), 29u);
  EXPECT_EQ(lists.monospace.size(), 16u);
  EXPECT_EQ(lists.all.front(), "Arial");
  EXPECT_EQ(lists.monospace.back(), "Ubuntu Mono");
}

TEST(FontLists, MonospaceFailureAloneGivesAnEmptyList) {
  std::vector<std::optional<std::string>> asked;
  FontLists lists = system_font_lists([&](std::optional<std::string_view> spacing) {
    // Copied into a string, so the record does not depend on the view after the call.
    asked.emplace_back(spacing);
    if (spacing) return std::optional<std::vector<std::string>>{};
    return std::optional<std::vector<std::string>>{{"Mine"}};
  });
  EXPECT_THAT(lists.all, ElementsAre("Mine"));
  // The monospace fallbacks are used only when the full list fails too; otherwise they could name
  // fonts the full list lacks.
  EXPECT_THAT(lists.monospace, IsEmpty());
  EXPECT_THAT(asked, ElementsAre(std::nullopt, std::optional<std::string>("mono")));
  EXPECT_EQ(font_lists_json(lists), R"({"all":["Mine"],"monospace":[]})");
}

TEST(FontLists, MachineFontsAreSortedDistinctAndMonospaceIsASubset) {
  std::optional<std::vector<std::string>> all = list_font_families(std::nullopt);
  std::optional<std::vector<std::string>> mono = list_font_families("mono");
  ASSERT_TRUE(all.has_value());
  ASSERT_TRUE(mono.has_value());
  // greater_equal matches a neighbour that is out of order or equal, so finding none proves the
  // list both sorted and free of repeats. std::includes below needs that order.
  EXPECT_TRUE(std::adjacent_find(all->begin(), all->end(), std::greater_equal<>()) == all->end());
  EXPECT_TRUE(std::adjacent_find(mono->begin(), mono->end(), std::greater_equal<>()) == mono->end());
  EXPECT_TRUE(std::includes(all->begin(), all->end(), mono->begin(), mono->end()));
  EXPECT_LE(mono->size(), all->size());
  for (const std::string& name : *all) {
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find(','), std::string::npos) << name;
  }
  FontLists lists = system_font_lists();
  EXPECT_EQ(lists.all, *all);
  EXPECT_EQ(lists.monospace, *mono);
}

}  // namespace
}  // namespace korvath
