#include "vorl/room_queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "map_fixture.h"

namespace korvath::vorl {
namespace {

using testing::MapFile;

class RoomQueries : public ::testing::Test {
 protected:
  MapFile file_;
  MapDb db_ = file_.open();
};

TEST_F(RoomQueries, LookupIsExactAndSkipsRowsThatDoNotConvert) {
  EXPECT_EQ(lookup_room(db_, "A1"), (MapRoom{"A1", 1, 0, 0, "Market Square", "street"}));
  for (const char* id : {"a1", "A1 ", "", "A", "N1"}) {
    EXPECT_FALSE(lookup_room(db_, id).has_value()) << id;
  }
}

TEST_F(RoomQueries, PrefixLookupIgnoresAsciiCaseAndKeepsWildcards) {
  struct Case {
    const char* prefix;
    std::optional<std::string> room;
  };
  const Case cases[] = {
      {"3a9f0c", "3A9F0C77"}, {"3A9F", "3A9F0C77"}, {"3_9", "3A9F0C77"},
      {"E", "E2"},            {"Q", std::nullopt},  {"3A9F0C77X", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<MapRoom> room = lookup_room_prefix(db_, c.prefix);
    EXPECT_EQ(room ? std::optional<std::string>(room->room_id) : std::nullopt, c.room) << c.prefix;
  }
  EXPECT_TRUE(lookup_room_prefix(db_, "").has_value());
}

TEST_F(RoomQueries, ExitsSkipRowsWithNullGuessed) {
  EXPECT_EQ(get_exits(db_, "B1"), (std::vector<RoomExit>{{"B1", "A1", "west", 0}}));
  EXPECT_EQ(get_exits(db_, "C1"), (std::vector<RoomExit>{{"C1", "D1", "down", 1}}));
  EXPECT_TRUE(get_exits(db_, "nowhere").empty());
  // Exits of an id without a room row are still answered.
  EXPECT_EQ(get_exits(db_, "ZZ").size(), 1u);
}

TEST_F(RoomQueries, RoomInfoGathersExitsNpcsAndWares) {
  std::optional<RoomInfo> info = get_room_info(db_, "B1");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->room.room_short, "Baker Street");
  EXPECT_EQ(info->exits, get_exits(db_, "B1"));
  // n4 has a NULL name and is left out.
  EXPECT_EQ(info->npcs, (std::vector<NpcInfo>{{"n1", 1, "Dr. Jones", "B1"}}));
  EXPECT_EQ(info->shops, (std::vector<ShopItem>{{"B1", "Bread", "4"}}));
  EXPECT_EQ(to_json(*get_room_info(db_, "3A9F0C77")),
            R"({"room":{"room_id":"3A9F0C77","map_id":2,"xpos":1,"ypos":1,"room_short":"Hex Room","room_type":"room"},"exits":[],"npcs":[],"shops":[]})");
  EXPECT_FALSE(get_room_info(db_, "N1").has_value());
  EXPECT_FALSE(get_room_info(db_, "nowhere").has_value());
}

TEST(RoomInfoPartialFile, MissingTableLeavesOnlyItsListEmpty) {
  MapFile file(
      "DROP TABLE npc_info; INSERT INTO rooms VALUES ('R',1,0,0,'Room','t');"
      "INSERT INTO room_exits VALUES ('R','S','north',0);"
      "INSERT INTO shop_items VALUES ('R','Rope',2.5);");
  MapDb db = file.open();
  std::optional<RoomInfo> info = get_room_info(db, "R");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->exits.size(), 1u);
  EXPECT_TRUE(info->npcs.empty());
  EXPECT_EQ(info->shops, (std::vector<ShopItem>{{"R", "Rope", "2.5"}}));
}

TEST_F(RoomQueries, AreaRoomsAndExitsBelongToTheSourceMap) {
  std::vector<std::string> ids;
  for (const MapRoom& room : get_area(db_, 1)) ids.push_back(room.room_id);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"A1", "B1", "C1", "D1"}));

  std::vector<std::string> exits;
  for (const RoomExit& e : get_area_exits(db_, 1)) exits.push_back(e.exit);
  std::sort(exits.begin(), exits.end());
  // "alley" has a NULL guessed; "portal" leaves map 1 for map 2; "ghost" leaves a room not in rooms.
  EXPECT_EQ(exits, (std::vector<std::string>{"down", "east", "portal", "south", "west"}));
  EXPECT_TRUE(get_area_exits(db_, 2).empty());
  EXPECT_TRUE(get_area(db_, 3).empty());
}

// Area exits are the rows of the join in SQL, row for row, also where a room id
// repeats, is a number or a blob, or is missing: joined in the program, or by SQLite
// where the file has an index of the exits by room.
TEST(AreaExits, AreTheRowsOfTheJoinOfRoomsAndExits) {
  const MapFile file(std::string(testing::kSmallWorld) +
                     "INSERT INTO rooms VALUES ('B1',1,9,9,'Baker Street again','shop'),"
                     "('B1',2,0,0,'Elsewhere','x'),(x'4131',1,0,0,'Blob','x'),(7,1,0,0,'Number','x'),"
                     "(NULL,1,0,0,'None','x');"
                     "INSERT INTO room_exits VALUES (x'4131','B1','blob',0),(7,'A1','number',0),"
                     "(NULL,'A1','none',0),('a1','B1','case',0),('B1',NULL,'nowhere',0);");
  MapDb db = file.open();
  const auto sorted = [](std::vector<RoomExit> exits) {
    std::sort(exits.begin(), exits.end(), [](const RoomExit& a, const RoomExit& b) {
      return std::tie(a.room_id, a.connect_id, a.exit, a.guessed) < std::tie(b.room_id, b.connect_id, b.exit, b.guessed);
    });
    return exits;
  };
  const auto join = [&](int64_t map_id) {
    std::optional<Statement> stmt = Statement::prepare(
        db, "SELECT e.room_id, e.connect_id, e.exit, e.guessed FROM room_exits e INNER JOIN rooms r ON "
            "e.room_id = r.room_id WHERE r.map_id = ?1");
    EXPECT_TRUE(stmt && stmt->bind_int(1, map_id));
    return read_rows<RoomExit>(*stmt, [](const Statement& row) -> std::optional<RoomExit> {
      auto room_id = row.text(0), connect_id = row.text(1), exit = row.text(2);
      auto guessed = row.integer(3);
      if (!room_id || !connect_id || !exit || !guessed) return std::nullopt;
      return RoomExit{*room_id, *connect_id, *exit, *guessed};
    });
  };
  // Indexes the join cannot look exits up by leave the joining to the program.
  file.change("CREATE INDEX partial_exits ON room_exits(room_id) WHERE guessed = 0;"
              "CREATE INDEX exits_any_case ON room_exits(room_id COLLATE NOCASE);"
              "CREATE INDEX exits_by_target ON room_exits(connect_id, room_id);");
  for (const int64_t map_id : {1, 2, 3}) {
    EXPECT_EQ(sorted(get_area_exits(db, map_id)), sorted(join(map_id))) << map_id;
  }
  // B1's row on map 1 is there twice: its exits come twice, as the join gives them.
  const std::vector<RoomExit> first_map = get_area_exits(db, 1);
  EXPECT_EQ(std::count_if(first_map.begin(), first_map.end(), [](const RoomExit& e) { return e.exit == "west"; }), 2);
  EXPECT_NE(first_map, join(1)) << "the program's rows come in the order of the exits, the join's by room";

  // Once another program adds an index of the exits by room, the join runs through it: its rows
  // in its order.
  file.change("CREATE INDEX exits_by_room ON room_exits(room_id);");
  for (const int64_t map_id : {1, 2, 3}) EXPECT_EQ(get_area_exits(db, map_id), join(map_id)) << map_id;
}

TEST_F(RoomQueries, NpcWaresAreByteOrderedAndIdIsExact) {
  std::vector<std::string> names;
  for (const NpcItem& item : get_npc_items(db_, "n1")) names.push_back(item.item_name);
  EXPECT_EQ(names, (std::vector<std::string>{"Bread", "apple"}));
  EXPECT_TRUE(get_npc_items(db_, "N1").empty());
  EXPECT_TRUE(get_npc_items(db_, "n%").empty());
}

}  // namespace
}  // namespace korvath::vorl
