#include "vorl/room_queries.h"

#include <sqlite3.h>

#include <unordered_map>

#include "vorl/route_graph.h"

namespace korvath::vorl {

namespace {

constexpr std::string_view kRoomById =
    "SELECT room_id, map_id, xpos, ypos, room_short, room_type FROM rooms WHERE room_id = ?1";
constexpr std::string_view kRoomByPrefix =
    "SELECT room_id, map_id, xpos, ypos, room_short, room_type FROM rooms WHERE room_id LIKE ?1 "
    "LIMIT 1";
constexpr std::string_view kExitsOfRoom =
    "SELECT room_id, connect_id, exit, guessed FROM room_exits WHERE room_id = ?1";
constexpr std::string_view kNpcsOfRoom =
    "SELECT npc_id, map_id, npc_name, room_id FROM npc_info WHERE room_id = ?1";
constexpr std::string_view kShopOfRoom =
    "SELECT room_id, item_name, COALESCE(CAST(sale_price AS TEXT),'') FROM shop_items WHERE "
    "room_id = ?1";
constexpr std::string_view kAreaRooms =
    "SELECT room_id, map_id, xpos, ypos, room_short, room_type FROM rooms WHERE map_id = ?1";
constexpr std::string_view kAreaRoomIds = "SELECT room_id FROM rooms WHERE map_id = ?1";
constexpr std::string_view kAllExits = "SELECT room_id, connect_id, exit, guessed FROM room_exits";
constexpr std::string_view kAreaExits =
    "SELECT e.room_id, e.connect_id, e.exit, e.guessed FROM room_exits e INNER JOIN rooms r ON "
    "e.room_id = r.room_id WHERE r.map_id = ?1";
// A row when the file has an index that leads with room_exits.room_id in binary order and
// covers every row: the join looks each room's exits up through it.
constexpr std::string_view kExitsIndexedByRoom =
    "SELECT 1 FROM pragma_index_list('room_exits') AS l, pragma_index_xinfo(l.name) AS i "
    "WHERE l.partial = 0 AND i.seqno = 0 AND i.name = 'room_id' AND i.coll = 'BINARY' LIMIT 1";
constexpr std::string_view kNpcWares =
    "SELECT npc_id, item_name, COALESCE(CAST(sale_price AS TEXT),''), COALESCE(special_note,'') "
    "FROM npc_items WHERE npc_id = ?1 ORDER BY item_name";

std::optional<ShopItem> read_shop_item(const Statement& row) {
  auto room_id = row.text(0);
  auto item_name = row.text(1);
  auto sale_price = row.text(2);
  if (!room_id || !item_name || !sale_price) return std::nullopt;
  return ShopItem{std::move(*room_id), std::move(*item_name), std::move(*sale_price)};
}

std::optional<NpcItem> read_npc_item(const Statement& row) {
  auto npc_id = row.text(0);
  auto item_name = row.text(1);
  auto sale_price = row.text(2);
  auto special_note = row.text(3);
  if (!npc_id || !item_name || !sale_price || !special_note) return std::nullopt;
  return NpcItem{std::move(*npc_id), std::move(*item_name), std::move(*sale_price),
                 std::move(*special_note)};
}

// Runs a statement with one text parameter and reads all its rows.
template <class T, class Convert>
std::vector<T> list_by_text(const MapDb& db, std::string_view sql, std::string_view value,
                            Convert convert) {
  std::optional<Statement> stmt = Statement::prepare(db, sql);
  if (!stmt || !stmt->bind_text(1, value)) return {};
  return read_rows<T>(*stmt, convert);
}

template <class T, class Convert>
std::vector<T> list_by_int(const MapDb& db, std::string_view sql, int64_t value, Convert convert) {
  std::optional<Statement> stmt = Statement::prepare(db, sql);
  if (!stmt || !stmt->bind_int(1, value)) return {};
  return read_rows<T>(*stmt, convert);
}

// One read transaction for as long as it lives, so that several statements see
// one state of the file; without it each statement would see its own.
class ReadSnapshot {
 public:
  explicit ReadSnapshot(const MapDb& db)
      : db_(db.handle() && sqlite3_exec(db.handle(), "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK
                ? db.handle()
                : nullptr) {}
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;
  ~ReadSnapshot() {
    if (db_) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  }

 private:
  sqlite3* db_;
};

bool exits_indexed_by_room(const MapDb& db) {
  std::optional<Statement> stmt = Statement::prepare(db, kExitsIndexedByRoom);
  return stmt && stmt->step() == Statement::Step::Row;
}

std::optional<MapRoom> first_room(const MapDb& db, std::string_view sql, std::string_view value) {
  std::optional<Statement> stmt = Statement::prepare(db, sql);
  if (!stmt || !stmt->bind_text(1, value)) return std::nullopt;
  return read_first_row<MapRoom>(*stmt, read_map_room);
}

}  // namespace

std::optional<MapRoom> read_map_room(const Statement& row) {
  auto room_id = row.text(0);
  auto map_id = row.integer(1);
  auto xpos = row.integer(2);
  auto ypos = row.integer(3);
  auto room_short = row.text(4);
  auto room_type = row.text(5);
  if (!room_id || !map_id || !xpos || !ypos || !room_short || !room_type) return std::nullopt;
  return MapRoom{std::move(*room_id), *map_id, *xpos, *ypos, std::move(*room_short),
                 std::move(*room_type)};
}

std::optional<RoomExit> read_room_exit(const Statement& row) {
  auto room_id = row.text(0);
  auto connect_id = row.text(1);
  auto exit = row.text(2);
  auto guessed = row.integer(3);
  if (!room_id || !connect_id || !exit || !guessed) return std::nullopt;
  return RoomExit{std::move(*room_id), std::move(*connect_id), std::move(*exit), *guessed};
}

std::optional<NpcInfo> read_npc_info(const Statement& row) {
  auto npc_id = row.text(0);
  auto map_id = row.integer(1);
  auto npc_name = row.text(2);
  auto room_id = row.text(3);
  if (!npc_id || !map_id || !npc_name || !room_id) return std::nullopt;
  return NpcInfo{std::move(*npc_id), *map_id, std::move(*npc_name), std::move(*room_id)};
}

std::optional<MapRoom> lookup_room(const MapDb& db, std::string_view room_id) {
  return first_room(db, kRoomById, room_id);
}

std::optional<MapRoom> lookup_room_prefix(const MapDb& db, std::string_view prefix) {
  return first_room(db, kRoomByPrefix, std::string(prefix) + "%");
}

std::vector<RoomExit> get_exits(const MapDb& db, std::string_view room_id) {
  return list_by_text<RoomExit>(db, kExitsOfRoom, room_id, read_room_exit);
}

std::optional<RoomInfo> get_room_info(const MapDb& db, std::string_view room_id) {
  std::optional<MapRoom> room = lookup_room(db, room_id);
  if (!room) return std::nullopt;
  RoomInfo info;
  info.room = std::move(*room);
  info.exits = get_exits(db, room_id);
  info.npcs = list_by_text<NpcInfo>(db, kNpcsOfRoom, room_id, read_npc_info);
  info.shops = list_by_text<ShopItem>(db, kShopOfRoom, room_id, read_shop_item);
  return info;
}

std::vector<MapRoom> get_area(const MapDb& db, int64_t map_id) {
  return list_by_int<MapRoom>(db, kAreaRooms, map_id, read_map_room);
}

// The rows of kAreaExits. A file with an index of the exits by room runs the join
// through it. Without one SQLite would build a temporary index of every exit on
// each call, so the rows are joined here instead: the map's room ids are counted
// (a room id held by n rows of the map gives each of its exits n times, as the
// join does), then the exits are read in one pass. Either way in one snapshot of
// the file. Only text ids can join a row that reads as a RoomExit; the map's ids
// are valid UTF-8, so an exit's bytes need no check before they are looked up.
std::vector<RoomExit> get_area_exits(const MapDb& db, int64_t map_id) {
  ReadSnapshot snapshot(db);
  if (exits_indexed_by_room(db)) return list_by_int<RoomExit>(db, kAreaExits, map_id, read_room_exit);
  std::unordered_map<std::string, size_t, TextHash, std::equal_to<>> room_rows;
  {
    std::optional<Statement> rooms = Statement::prepare(db, kAreaRoomIds);
    if (!rooms || !rooms->bind_int(1, map_id)) return {};
    while (rooms->step() == Statement::Step::Row) {
      if (std::optional<std::string> id = rooms->text(0)) ++room_rows[std::move(*id)];
    }
  }
  std::vector<RoomExit> exits;
  std::optional<Statement> all = Statement::prepare(db, kAllExits);
  if (room_rows.empty() || !all) return exits;
  while (all->step() == Statement::Step::Row) {
    const std::optional<std::string_view> room_id = all->text_bytes(0);
    const auto rows = room_id ? room_rows.find(*room_id) : room_rows.end();
    if (rows == room_rows.end()) continue;
    if (std::optional<RoomExit> exit = read_room_exit(*all)) exits.insert(exits.end(), rows->second, *exit);
  }
  return exits;
}

std::vector<NpcItem> get_npc_items(const MapDb& db, std::string_view npc_id) {
  return list_by_text<NpcItem>(db, kNpcWares, npc_id, read_npc_item);
}

}  // namespace korvath::vorl
