/*
 * Checks the text searches for rooms, items, npcs and sellers, and the splitting of a location
 * phrase into search terms. Most tests read the fixture's small world, while those about limits,
 * missing tables or distances write a map file of their own. Results are reduced to ids, names or
 * short labels and compared as whole lists, so that a wrong order fails like a wrong match.
 * Without a player room the lists go by name or by table order; with one, the nearer places come
 * first.
 */
#include "vorl/search_queries.h"

#include <gtest/gtest.h>

#include "map_fixture.h"
#include "vorl/npc_search.h"
#include "vorl/room_queries.h"

namespace korvath::vorl {
namespace {

using testing::MapFile;

// Applies field to each element and keeps the order, so that the ranking can be compared too.
template <class T, class F>
std::vector<std::string> names_of(const std::vector<T>& list, F field) {
  std::vector<std::string> out;
  for (const T& item : list) out.push_back(field(item));
  return out;
}

std::vector<std::string> room_ids(const std::vector<MapRoom>& rooms) {
  return names_of(rooms, [](const MapRoom& r) { return r.room_id; });
}

class Searches : public ::testing::Test {
 protected:
  // The file must be declared before the database: members are built in this order, and db_ opens
  // what file_ has written. They are destroyed in reverse, so the database closes before the
  // scratch folder goes.
  MapFile file_;
  MapDb db_ = file_.open();
};

TEST_F(Searches, RoomTextKeepsLikeMeaningAndQuotesAreData) {
  struct Case {
    const char* query;
    std::vector<std::string> rooms;
  };
  // Letter case does not matter, so "market" finds Market Square. In "50%" the percent sign
  // matches whatever follows 50, and in "Baker_Street" the underscore matches the space. N1 is
  // missing from the last list because its NULL type does not convert.
  const Case cases[] = {
      {"market", {"A1"}},
      {"50%", {"C1"}},
      {"k_s", {"D1"}},          // "_" matches any one character
      {"Baker_Street", {"B1"}},
      {"' OR 1=1 --", {}},
      {"'); DROP TABLE rooms; --", {}},
      // Empty: every convertible room in byte order of room_short.
      {"", {"B1", "C1", "D1", "E2", "3A9F0C77", "A1"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(room_ids(search_rooms(db_, c.query, std::nullopt)), c.rooms) << c.query;
  }
  // The rooms of map 1 are all still there, so the quoted DROP TABLE was not run as SQL.
  EXPECT_EQ(get_area(db_, 1).size(), 4u);
}

// E2 has the player's own coordinates but lies on map 2, so it comes after D1, which is 18 away on
// map 1. B1 and C1 tie at 1 and come out in name order.
TEST_F(Searches, RoomsNearestFirstOnThePlayersMap) {
  // Player in A1 (map 1, 0,0): B1 at 1, C1 at 1, D1 at 18, map 2 far away.
  EXPECT_EQ(room_ids(search_rooms(db_, "", std::string("A1"))),
            (std::vector<std::string>{"A1", "B1", "C1", "D1", "E2", "3A9F0C77"}));
  // An unknown player room orders by name, like no player room.
  EXPECT_EQ(room_ids(search_rooms(db_, "", std::string("nowhere"))),
            room_ids(search_rooms(db_, "", std::nullopt)));
}

TEST_F(Searches, AtMostFiftyRooms) {
  std::string sql;
  for (int i = 0; i < 60; ++i) {
    // Counting from 100 gives each name three digits, so byte order and number order agree.
    sql += "INSERT INTO rooms VALUES ('x" + std::to_string(i) + "',9,0,0,'Hall " +
           std::to_string(100 + i) + "','t');";
  }
  // This SQL takes the place of the small world, so the halls are the only rooms in the file.
  MapFile big(sql);
  EXPECT_EQ(search_rooms(big.open(), "Hall", std::nullopt).size(), 50u);
}

TEST_F(Searches, ItemsByNameOrByNearestSeller) {
  auto items = [&](const char* q, std::optional<std::string> player) {
    return names_of(search_items(db_, q, player), [](const ItemInfo& i) { return i.item_name; });
  };
  // Byte order puts capitals before small letters, hence apple after Rope.
  EXPECT_EQ(items("", std::nullopt), (std::vector<std::string>{"Ale", "Bread", "Rope 50%", "apple"}));
  // From B1: Bread is sold in B1 (0); apple by n1 in B1 (0); Ale on map 2; Rope by nobody.
  EXPECT_EQ(items("", std::string("B1")),
            (std::vector<std::string>{"Bread", "apple", "Ale", "Rope 50%"}));
  EXPECT_EQ(items("50%", std::nullopt), (std::vector<std::string>{"Rope 50%"}));
  std::vector<ItemInfo> bread = search_items(db_, "Bread", std::nullopt);
  ASSERT_EQ(bread.size(), 1u);
  // The numbers 1 and 4 are given back as text, and the NULL note as an empty string.
  EXPECT_EQ(bread[0], (ItemInfo{"Bread", "Loaf", "1", "4", ""}));
}

TEST(LocationTerms, PhrasesBecomeTerms) {
  struct Case {
    const char* phrase;
    std::vector<std::string> terms;
  };
  // Terms run from the whole phrase through its parts to single words. In the first case "on"
  // splits off "the bakery" and "Elm Lane", then "Elm" stands alone, while "bakery" in small
  // letters and "Lane" do not. A term already listed is not repeated, as with "Mill". The phrase
  // with \xC4\xB0 starts with a two-byte capital that full Unicode lower-casing turns into three
  // bytes, so offsets taken from a lowered copy would cut it in the wrong place.
  const Case cases[] = {
      {"the bakery on Elm Lane", {"the bakery on Elm Lane", "the bakery", "Elm Lane", "Elm"}},
      {"Tavern by the Bridge on Elm Lane",
       {"Tavern by the Bridge on Elm Lane", "Tavern by the Bridge", "Elm Lane", "Tavern", "Bridge",
        "Elm"}},
      {"Guild Hall, Elm Lane", {"Guild Hall, Elm Lane", "Guild Hall", "Guild", "Hall", "Elm"}},
      {"Shop NEAR the docks", {"Shop NEAR the docks", "Shop", "the docks", "NEAR"}},
      {"Mill Lane, Mill", {"Mill Lane, Mill", "Mill Lane", "Mill"}},
      {"\xC4\xB0vel Bakery on Elm Lane",
       {"\xC4\xB0vel Bakery on Elm Lane", "\xC4\xB0vel Bakery", "Elm Lane", "\xC4\xB0vel",
        "Bakery", "Elm"}},
      {"  \t ", {}},
      {"", {}},
      {" docks ", {"docks"}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_location_terms(c.phrase), c.terms) << c.phrase;
}

TEST(LocationTerms, ConditionAndTitles) {
  // With no terms the condition is a plain false, which still fits into a larger SQL expression.
  EXPECT_EQ(npc_location_condition(0, 6), "0");
  // The second argument is the number of the first parameter: two terms from 6 use ?6 and ?7, each
  // against both room aliases.
  EXPECT_EQ(npc_location_condition(2, 6),
            "(r.room_short LIKE ?6 OR r2.room_short LIKE ?6 OR r.room_short LIKE ?7 OR "
            "r2.room_short LIKE ?7)");
  EXPECT_EQ(dotted_titles("Dr Jones and Mrs Smith of St Kilda"),
            "Dr. Jones and Mrs. Smith of St. Kilda");
}

// Dots are ignored on both sides: "Dr Jones" finds the stored "Dr. Jones", and "Mr. Smith" the
// stored "Mr Smith". A location ranks but does not filter, so "Dock" still returns all three npcs.
// n4 is left out for its NULL name.
TEST_F(Searches, NpcNamesIgnoreDotsAndCase) {
  auto npcs = [&](const char* q, std::optional<std::string> player, std::optional<std::string> loc) {
    return names_of(search_npcs(db_, q, player, loc), [](const NpcInfo& n) { return n.npc_id; });
  };
  for (const char* q : {"Dr Jones", "Dr. Jones", "dr jones"}) {
    EXPECT_EQ(npcs(q, std::nullopt, std::nullopt), (std::vector<std::string>{"n1"})) << q;
  }
  EXPECT_EQ(npcs("Mr. Smith", std::nullopt, std::nullopt), (std::vector<std::string>{"n2"}));
  // By name: Barkeep, Dr. Jones, Mr Smith. At "Elm Lane": Barkeep first.
  EXPECT_EQ(npcs("", std::nullopt, std::nullopt), (std::vector<std::string>{"n3", "n1", "n2"}));
  // Location near the Dock: C1 and B1 lead to D1, so n1 (in B1) is one exit away; A1 is not.
  EXPECT_EQ(npcs("", std::nullopt, std::string("Dock")), (std::vector<std::string>{"n1", "n3", "n2"}));
  // Player in A1: n2 there (0), n1 in B1 (1), n3 on map 2.
  EXPECT_EQ(npcs("", std::string("A1"), std::nullopt), (std::vector<std::string>{"n2", "n1", "n3"}));
  // The location counts before the player's distance: n3 in Elm Lane leads though it is on another
  // map, then n2 at 0 and n1 at 1.
  EXPECT_EQ(npcs("", std::string("A1"), std::string("Elm Lane")),
            (std::vector<std::string>{"n3", "n2", "n1"}));
  EXPECT_TRUE(npcs("'; DROP TABLE npc_info; --", std::nullopt, std::string("' OR 1=1")).empty());
}

TEST_F(Searches, ItemSellersShopsFirstThenNearest) {
  // Each label reads type:room:map:price:npc, and a part without a value stays empty.
  auto sellers = [&](const char* item, std::optional<std::string> player) {
    return names_of(get_item_locations(db_, item, player), [](const ItemLocation& l) {
      return l.source_type + ":" + l.room_id + ":" + std::to_string(l.map_id) + ":" + l.sale_price +
             ":" + l.npc_name;
    });
  };
  // ZZ has no row in rooms and so reports map 0, and D1's NULL price comes out empty.
  EXPECT_EQ(sellers("Bread", std::nullopt),
            (std::vector<std::string>{"shop:B1:1:4:", "shop:D1:1::", "shop:ZZ:0:7:",
                                      "npc:B1:1:5:Dr. Jones"}));
  // From D1 (3,3): D1 0, B1 13, ZZ far; the NPC still follows the shops.
  EXPECT_EQ(sellers("Bread", std::string("D1")),
            (std::vector<std::string>{"shop:D1:1::", "shop:B1:1:4:", "shop:ZZ:0:7:",
                                      "npc:B1:1:5:Dr. Jones"}));
  // Unlike the searches, this lookup takes the exact name: neither another letter case nor a part
  // of it matches.
  EXPECT_EQ(sellers("bread", std::nullopt), std::vector<std::string>{});
  EXPECT_EQ(sellers("Brea", std::nullopt), std::vector<std::string>{});
  // n9 has no npc_info row.
  EXPECT_EQ(sellers("Ghost", std::nullopt), std::vector<std::string>{});
}

TEST(ItemSellersPartialFile, EachQueryStandsAlone) {
  // A query on a missing table must not take the other kind of seller down with it.
  MapFile no_npcs("DROP TABLE npc_info; INSERT INTO shop_items VALUES ('S','Rope',1);");
  EXPECT_EQ(get_item_locations(no_npcs.open(), "Rope", std::nullopt).size(), 1u);
  MapFile no_shops(
      "DROP TABLE shop_items; INSERT INTO npc_info VALUES ('n','1','Ann','R');"
      "INSERT INTO npc_info VALUES ('m',1,'Bob','R');"
      "INSERT INTO npc_items VALUES ('m','Rope',1,'');");
  // Ann has no npc_items row, so Bob is the only seller.
  std::vector<ItemLocation> got = get_item_locations(no_shops.open(), "Rope", std::nullopt);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].npc_name, "Bob");
}

TEST(ItemSellersDistance, MissingCoordinateCountsAsFarAway) {
  MapFile file(
      "INSERT INTO rooms VALUES ('P',1,10,10,'Player','t'),('S1',1,13,14,'Near','t'),"
      "('S2',1,20,10,'Farther','t'),('S3',2,10,10,'Other map','t'),('S4',1,NULL,10,'No x','t');"
      "INSERT INTO shop_items VALUES ('S4','Gem',1),('S3','Gem',1),('S2','Gem',1),('S1','Gem',1);"
      "INSERT INTO npc_info VALUES ('n',1,'Here','P');"
      "INSERT INTO npc_items VALUES ('n','Gem',1,'');");
  std::vector<std::string> ids;
  for (const ItemLocation& l : get_item_locations(file.open(), "Gem", std::string("P"))) {
    ids.push_back(l.room_id);
  }
  // From P, S1 is at 9 + 16 = 25 and S2 at 100. S4 has no x and follows them, and S3 comes after
  // it despite having P's coordinates, being on another map. The npc stands in P itself but still
  // follows the shops. The shop rows were inserted as S4, S3, S2, S1, so table order alone would
  // fail.
  EXPECT_EQ(ids, (std::vector<std::string>{"S1", "S2", "S4", "S3", "P"}));
}

}  // namespace
}  // namespace korvath::vorl
