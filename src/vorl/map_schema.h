// The tables of a map database file as the map queries read them, for the tools
// that write such files (the shipped map's generator, test fixtures, benchmarks).
// The program itself only reads map files and never runs this.
#pragma once

namespace korvath::vorl {

inline constexpr const char* kMapSchema =
    "CREATE TABLE rooms (room_id TEXT, map_id INTEGER, xpos INTEGER, ypos INTEGER, "
    "room_short TEXT, room_type TEXT);"
    "CREATE TABLE room_exits (room_id TEXT, connect_id TEXT, exit TEXT, guessed INTEGER);"
    "CREATE TABLE npc_info (npc_id TEXT, map_id INTEGER, npc_name TEXT, room_id TEXT);"
    "CREATE TABLE npc_items (npc_id TEXT, item_name TEXT, sale_price NUMERIC, special_note TEXT);"
    "CREATE TABLE shop_items (room_id TEXT, item_name TEXT, sale_price NUMERIC);"
    "CREATE TABLE items (item_name TEXT, description TEXT, weight NUMERIC, dollar_value NUMERIC, "
    "special_find_note TEXT);";

}  // namespace korvath::vorl
