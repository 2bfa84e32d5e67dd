// Room, exit, area and NPC-ware queries on an open map database. Each prepares
// its statement, binds its one parameter and reads rows by the row rule of
// map_db.h; none reports an error (a failure gives nullopt or a shorter list).
// Callers have the connection to themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "vorl/map_db.h"
#include "vorl/map_records.h"

namespace korvath::vorl {

// Row converters shared by the queries: columns from 0 in record order.
std::optional<MapRoom> read_map_room(const Statement& row);
std::optional<RoomExit> read_room_exit(const Statement& row);
std::optional<NpcInfo> read_npc_info(const Statement& row);

// The room with exactly this id (the first row when the file holds several).
std::optional<MapRoom> lookup_room(const MapDb& db, std::string_view room_id);
// The first room whose id matches prefix + "%" (LIKE: ASCII case ignored,
// "%" and "_" in the prefix act as wildcards).
std::optional<MapRoom> lookup_room_prefix(const MapDb& db, std::string_view prefix);
std::vector<RoomExit> get_exits(const MapDb& db, std::string_view room_id);
// The room with its exits, NPCs and shop wares; nullopt when the room is not found.
std::optional<RoomInfo> get_room_info(const MapDb& db, std::string_view room_id);

// Every room of a map, and every exit leaving a room of that map.
std::vector<MapRoom> get_area(const MapDb& db, int64_t map_id);
std::vector<RoomExit> get_area_exits(const MapDb& db, int64_t map_id);
// An NPC's wares in item_name order.
std::vector<NpcItem> get_npc_items(const MapDb& db, std::string_view npc_id);

}  // namespace korvath::vorl
