/*
 * Searches rooms and items by part of their name and lists who sells an item. Each entry point
 * first looks up the player's room: when it is found, results are ranked by squared distance,
 * otherwise the room and item searches go by name. Those two rank and limit in SQL through
 * run_search, while get_item_locations gathers shop and NPC sellers from two queries and sorts
 * them in memory.
 */
#include "vorl/search_queries.h"

#include <algorithm>

#include "vorl/room_queries.h"

namespace korvath::vorl {

namespace {

// dist is a seventh column used only for ordering; read_map_room reads the first six, so it must
// stay last.
constexpr std::string_view kRoomsByDistance =
    "SELECT room_id, map_id, xpos, ypos, room_short, room_type, CASE WHEN map_id = ?2 THEN "
    "(xpos - ?3)*(xpos - ?3) + (ypos - ?4)*(ypos - ?4) ELSE 999999999 END as dist FROM rooms "
    "WHERE room_short LIKE ?1 ORDER BY dist ASC, room_short ASC LIMIT 50";
constexpr std::string_view kRoomsByName =
    "SELECT room_id, map_id, xpos, ypos, room_short, room_type FROM rooms WHERE room_short LIKE "
    "?1 ORDER BY room_short LIMIT 50";
// An item has a row per seller, and MIN over the group keeps the nearest. The room is the shop's
// when a shop sells the item, otherwise the NPC's. An item without a seller is kept by the left
// joins and gets 999999999, because the comparison with a null map is not true.
constexpr std::string_view kItemsByDistance =
    "SELECT i.item_name, COALESCE(i.description,''), COALESCE(CAST(i.weight AS TEXT),''), "
    "COALESCE(CAST(i.dollar_value AS TEXT),''), COALESCE(i.special_find_note,''), MIN( CASE WHEN "
    "r.map_id = ?2 THEN (r.xpos - ?3)*(r.xpos - ?3) + (r.ypos - ?4)*(r.ypos - ?4) ELSE 999999999 "
    "END ) as dist FROM items i LEFT JOIN shop_items si ON si.item_name = i.item_name LEFT JOIN "
    "(npc_items ni INNER JOIN npc_info n ON ni.npc_id = n.npc_id) ON ni.item_name = i.item_name "
    "LEFT JOIN rooms r ON r.room_id = COALESCE(si.room_id, n.room_id) WHERE i.item_name LIKE ?1 "
    "GROUP BY i.item_name ORDER BY dist ASC, i.item_name ASC LIMIT 50";
constexpr std::string_view kItemsByName =
    "SELECT item_name, COALESCE(description,''), COALESCE(CAST(weight AS TEXT),''), "
    "COALESCE(CAST(dollar_value AS TEXT),''), COALESCE(special_find_note,'') FROM items WHERE "
    "item_name LIKE ?1 ORDER BY item_name LIMIT 50";
// Sellers whose room has no row in rooms stay in the result, with an empty room_short, map 0 and
// null coordinates.
constexpr std::string_view kShopSellers =
    "SELECT s.room_id, COALESCE(r.room_short,''), COALESCE(r.map_id,0), s.item_name, "
    "COALESCE(CAST(s.sale_price AS TEXT),''), r.xpos, r.ypos FROM shop_items s LEFT JOIN rooms r "
    "ON s.room_id = r.room_id WHERE s.item_name = ?1";
constexpr std::string_view kNpcSellers =
    "SELECT n.room_id, COALESCE(r.room_short,''), COALESCE(r.map_id,0), ni.item_name, "
    "COALESCE(CAST(ni.sale_price AS TEXT),''), n.npc_name, r.xpos, r.ypos FROM npc_items ni INNER "
    "JOIN npc_info n ON ni.npc_id = n.npc_id LEFT JOIN rooms r ON n.room_id = r.room_id WHERE "
    "ni.item_name = ?1";

// Unsigned multiplication wraps where a signed overflow would be undefined.
int64_t wrapping_square(int64_t d) {
  const auto u = static_cast<uint64_t>(d);
  return static_cast<int64_t>(u * u);
}

int64_t wrapping_sub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

// No id and an id that is not found both give nullopt, so callers treat them alike.
std::optional<MapRoom> player_room(const MapDb& db, const std::optional<std::string>& id) {
  if (!id) return std::nullopt;
  return lookup_room(db, *id);
}

// Runs a search: the pattern as ?1 and, with a player's room, its map and
// coordinates as ?2..?4.
template <class T, class Convert>
std::vector<T> run_search(const MapDb& db, std::string_view sql, const std::string& pattern,
                          const std::optional<MapRoom>& player, Convert convert) {
  std::optional<Statement> stmt = Statement::prepare(db, sql);
  if (!stmt || !stmt->bind_text(1, pattern)) return {};
  // The SQL must fit the player argument: the distance queries use ?2 to ?4, the name queries have
  // only ?1.
  if (player && !(stmt->bind_int(2, player->map_id) && stmt->bind_int(3, player->xpos) &&
                  stmt->bind_int(4, player->ypos))) {
    return {};
  }
  return read_rows<T>(*stmt, convert);
}

std::optional<ItemInfo> read_item_info(const Statement& row) {
  auto name = row.text(0);
  auto description = row.text(1);
  auto weight = row.text(2);
  auto value = row.text(3);
  auto note = row.text(4);
  if (!name || !description || !weight || !value || !note) return std::nullopt;
  return ItemInfo{std::move(*name), std::move(*description), std::move(*weight), std::move(*value),
                  std::move(*note)};
}

// Reads the five leading columns shared by both seller queries, then the
// optional npc name and the two optional coordinates.
std::optional<ItemLocation> read_seller(const Statement& row, bool npc) {
  auto room_id = row.text(0);
  auto room_short = row.text(1);
  auto map_id = row.integer(2);
  auto item_name = row.text(3);
  auto sale_price = row.text(4);
  if (!room_id || !room_short || !map_id || !item_name || !sale_price) return std::nullopt;
  ItemLocation location;
  location.source_type = npc ? "npc" : "shop";
  location.room_id = std::move(*room_id);
  location.room_short = std::move(*room_short);
  location.map_id = *map_id;
  location.item_name = std::move(*item_name);
  location.sale_price = std::move(*sale_price);
  // Coordinates follow the shared columns at 5 and 6 for shops; npc_name takes 5 for NPCs and
  // moves them to 6 and 7. They stay optional, unlike the columns before them, so a seller without
  // a known room is still listed.
  int coordinate_column = 5;
  if (npc) {
    auto npc_name = row.text(5);
    if (!npc_name) return std::nullopt;
    location.npc_name = std::move(*npc_name);
    coordinate_column = 6;
  }
  location.xpos = row.integer(coordinate_column);
  location.ypos = row.integer(coordinate_column + 1);
  return location;
}

// A failed prepare or bind leaves out as it was, so the other kind of seller can still be
// returned.
void append_sellers(const MapDb& db, std::string_view sql, std::string_view item_name, bool npc,
                    std::vector<ItemLocation>& out) {
  std::optional<Statement> stmt = Statement::prepare(db, sql);
  if (!stmt || !stmt->bind_text(1, item_name)) return;
  std::vector<ItemLocation> rows =
      read_rows<ItemLocation>(*stmt, [npc](const Statement& row) { return read_seller(row, npc); });
  std::move(rows.begin(), rows.end(), std::back_inserter(out));
}

int64_t seller_distance(const ItemLocation& l, const MapRoom& player) {
  // The coordinates are tested as well as the map, since a seller without a room row reads as map
  // 0 and would otherwise match a player on that map.
  if (l.map_id != player.map_id || !l.xpos || !l.ypos) return kFarAway;
  return distance_from_player(player, l.map_id, *l.xpos, *l.ypos);
}

}  // namespace

// Squared distance orders rooms as the true distance would, without a root: a player at (10, 10)
// and a room at (13, 6) give 9 + 16 = 25.
int64_t distance_from_player(const MapRoom& player, int64_t map_id, int64_t x, int64_t y) {
  if (map_id != player.map_id) return kFarAway;
  const auto sum = static_cast<uint64_t>(wrapping_square(wrapping_sub(x, player.xpos))) +
                   static_cast<uint64_t>(wrapping_square(wrapping_sub(y, player.ypos)));
  return static_cast<int64_t>(sum);
}

// The query is not escaped, so "%" and "_" in it act as LIKE wildcards. An empty query gives "%%",
// which matches any text.
std::string contains_pattern(std::string_view query) {
  std::string pattern = "%";
  pattern += query;
  pattern += "%";
  return pattern;
}

std::vector<MapRoom> search_rooms(const MapDb& db, std::string_view query,
                                  const std::optional<std::string>& player_room_id) {
  const std::optional<MapRoom> player = player_room(db, player_room_id);
  return run_search<MapRoom>(db, player ? kRoomsByDistance : kRoomsByName, contains_pattern(query),
                             player, read_map_room);
}

std::vector<ItemInfo> search_items(const MapDb& db, std::string_view query,
                                   const std::optional<std::string>& player_room_id) {
  const std::optional<MapRoom> player = player_room(db, player_room_id);
  return run_search<ItemInfo>(db, player ? kItemsByDistance : kItemsByName,
                              contains_pattern(query), player, read_item_info);
}

std::vector<ItemLocation> get_item_locations(const MapDb& db, std::string_view item_name,
                                             const std::optional<std::string>& player_room_id) {
  const std::optional<MapRoom> player = player_room(db, player_room_id);
  std::vector<ItemLocation> out;
  append_sellers(db, kShopSellers, item_name, false, out);
  append_sellers(db, kNpcSellers, item_name, true, out);
  // Shops come before NPCs whatever their distance; within each kind the nearer seller comes
  // first. Without a player's room, sellers of one kind compare equal, and the stable sort then
  // keeps the order in which the queries returned them.
  std::stable_sort(out.begin(), out.end(), [&player](const ItemLocation& a, const ItemLocation& b) {
    const bool a_shop = a.source_type == "shop";
    const bool b_shop = b.source_type == "shop";
    if (a_shop != b_shop) return a_shop;
    if (!player) return false;
    return seller_distance(a, *player) < seller_distance(b, *player);
  });
  return out;
}

}  // namespace korvath::vorl
