/*
 * Checks the textual forms of a UUID in both directions and the shape of randomly generated ones.
 * Accepted spellings are parsed and written back, which must give the lowercase hyphenated form;
 * refused spellings must give an exact description. Random ids take the same round trip and then
 * go into an ordered and a hashed set, which exercises comparison, equality and hashing together.
 */
#include "json/uuid.h"

#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

namespace korvath {
namespace {

constexpr const char* kCanonical = "67e55044-10b1-426f-9247-bb680e5fe0c8";

TEST(Uuid, AcceptedForms) {
  const char* forms[] = {
      "67e55044-10b1-426f-9247-bb680e5fe0c8",
      "67E55044-10B1-426F-9247-BB680E5FE0C8",
      "67e5504410b1426f9247bb680e5fe0c8",
      "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
      "urn:uuid:67e55044-10B1-426f-9247-bb680e5fe0c8",
  };
  for (const char* f : forms) {
    auto r = Uuid::parse(f);
    ASSERT_TRUE(r.ok()) << f << ": " << r.error();
    EXPECT_EQ(r->to_string(), kCanonical) << f;
  }
  // Version and variant bits are not checked; every 128-bit value is an id.
  auto nil = Uuid::parse("00000000-0000-0000-0000-000000000000");
  ASSERT_TRUE(nil.ok());
  EXPECT_EQ(*nil, Uuid{});
  auto max = Uuid::parse("ffffffffffffffffffffffffffffffff");
  ASSERT_TRUE(max.ok());
  EXPECT_EQ(max->to_string(), "ffffffff-ffff-ffff-ffff-ffffffffffff");
}

// The rows also fix which fault wins. A bad character is reported before a wrong length, as
// 67x55044 shows, and of two wrong groups the first is named. Characters count from 1 over the
// whole text, opening brace included, and a multi-byte character is shown whole; groups count from
// 0. The urn:uuid: prefix is case-sensitive although the hex digits are not.
TEST(Uuid, RejectedFormsWithDescription) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "invalid length: expected length 32 for simple format, found 0"},
      {"abcde", "invalid length: expected length 32 for simple format, found 5"},
      {"67x55044", "invalid character: expected an optional prefix of `urn:uuid:` followed by "
                   "[0-9a-fA-F-], found `x` at 3"},
      {"67e55044-10b1-426f-9247-bb680e5fe0cg",
       "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], "
       "found `g` at 36"},
      {"{67e55044-10b1-426f-9247-bb680e5fe0c\xC3\xA9}",
       "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], "
       "found `\xC3\xA9` at 37"},
      {"URN:UUID:67e55044-10b1-426f-9247-bb680e5fe0c8",
       "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], "
       "found `U` at 1"},
      {"67e55044-10b1-426f-9247", "invalid group count: expected 5, found 4"},
      {"67e5504-410b1-426f-9247-bb680e5fe0c8", "invalid group length in group 0: expected 8, found 7"},
      {"67e55044-10b1-426f9-247-bb680e5fe0c8", "invalid group length in group 2: expected 4, found 5"},
      {"67e55044-10b1-426f-9247-bb680e5fe0c", "invalid group length in group 4: expected 12, found 11"},
      {"{67e55044-10b1-426f-9247-bb680e5fe0c80}",
       "invalid group length in group 4: expected 12, found 13"},
      {"67e55044-10b1-426f-9247-bb680e5fe0c8-", "invalid group count: expected 5, found 6"},
  };
  for (const auto& [text, why] : cases) {
    auto r = Uuid::parse(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error(), std::string("UUID parsing failed: ") + why) << text;
  }
}

TEST(Uuid, RandomV4SetsVersionAndVariantAndDiffers) {
  std::set<Uuid> ordered;
  std::unordered_set<Uuid> hashed;
  for (int i = 0; i < 64; ++i) {
    Uuid u = Uuid::random_v4();
    std::string s = u.to_string();
    ASSERT_EQ(s.size(), 36u);
    // Hyphens sit at 8, 13, 18 and 23, so index 14 opens the third group with the version digit
    // and index 19 opens the fourth. The variant fixes the top two bits there to 10, which leaves
    // 8, 9, a or b.
    EXPECT_EQ(s[14], '4');
    EXPECT_NE(std::string("89ab").find(s[19]), std::string::npos) << s;
    auto back = Uuid::parse(s);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, u);
    ordered.insert(u);
    hashed.insert(u);
  }
  // A repeat among 64 ids with 122 random bits is practically impossible, so a smaller set means
  // broken generation or comparison.
  EXPECT_EQ(ordered.size(), 64u);
  EXPECT_EQ(hashed.size(), 64u);
}

}  // namespace
}  // namespace korvath
