// Text searches over the map database (rooms by short description, items by
// name, the sellers of one item), ordered nearest first when the player's room
// is known. Every user text travels as a bound parameter. Callers have the
// connection to themselves; nothing reports an error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorl/map_db.h"
#include "vorl/map_records.h"

namespace korvath::vorl {

// The distance given to places on another map than the player's, or to none.
inline constexpr int64_t kFarAway = 999999999;
inline constexpr int kSearchLimit = 50;

// Squared distance of (map_id, x, y) from the player's room on the same map,
// else kFarAway. Wrapping 64-bit arithmetic.
int64_t distance_from_player(const MapRoom& player, int64_t map_id, int64_t x, int64_t y);

// "%" + query + "%": the query keeps its LIKE wildcards.
std::string contains_pattern(std::string_view query);

// At most 50 rooms whose room_short contains the query; nearest first when the
// player's room id names a room, else in room_short order.
std::vector<MapRoom> search_rooms(const MapDb& db, std::string_view query,
                                  const std::optional<std::string>& player_room_id);
// At most 50 items whose name contains the query; nearest seller first when
// the player's room is known (shops decide over NPCs), else by name.
std::vector<ItemInfo> search_items(const MapDb& db, std::string_view query,
                                   const std::optional<std::string>& player_room_id);

// Every shop and NPC that sells exactly this item: shops first, each group
// nearest first when the player's room is known.
std::vector<ItemLocation> get_item_locations(const MapDb& db, std::string_view item_name,
                                             const std::optional<std::string>& player_room_id);

}  // namespace korvath::vorl
