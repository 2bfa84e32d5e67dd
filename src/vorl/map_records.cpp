/*
 * Defines the JSON form of the map records. Each record type has a table pairing JSON keys with
 * struct fields, and its write_json overload passes the record and the caller's writer to that
 * table. The larger RoomInfo table is built from the codecs of smaller ones, so a key changed in
 * the room, exit, NPC or shop table changes there too.
 */
#include "vorl/map_records.h"

#include "json/fields.h"

namespace korvath::vorl {

namespace {

using json::member;

// The static is built on the first call, which C++ makes safe when threads race, and is then
// shared. A struct field reaches the JSON only if it is listed here, and the order of the list is
// the order of the keys.
const json::RecordCodec<MapRoom>& room_table() {
  static const json::RecordCodec<MapRoom> table("MapRoom", {
      member("room_id", &MapRoom::room_id),
      member("map_id", &MapRoom::map_id),
      member("xpos", &MapRoom::xpos),
      member("ypos", &MapRoom::ypos),
      member("room_short", &MapRoom::room_short),
      member("room_type", &MapRoom::room_type),
  });
  return table;
}

const json::RecordCodec<RoomExit>& exit_table() {
  static const json::RecordCodec<RoomExit> table("RoomExit", {
      member("room_id", &RoomExit::room_id),
      member("connect_id", &RoomExit::connect_id),
      member("exit", &RoomExit::exit),
      member("guessed", &RoomExit::guessed),
  });
  return table;
}

const json::RecordCodec<NpcInfo>& npc_table() {
  static const json::RecordCodec<NpcInfo> table("NpcInfo", {
      member("npc_id", &NpcInfo::npc_id),
      member("map_id", &NpcInfo::map_id),
      member("npc_name", &NpcInfo::npc_name),
      member("room_id", &NpcInfo::room_id),
  });
  return table;
}

// Weight and dollar value are strings in the record, although the map file's columns are NUMERIC.
const json::RecordCodec<ItemInfo>& item_table() {
  static const json::RecordCodec<ItemInfo> table("ItemInfo", {
      member("item_name", &ItemInfo::item_name),
      member("description", &ItemInfo::description),
      member("weight", &ItemInfo::weight),
      member("dollar_value", &ItemInfo::dollar_value),
      member("special_find_note", &ItemInfo::special_find_note),
  });
  return table;
}

// Differs from the shop table in its seller key, npc_id instead of room_id, and in the extra note.
const json::RecordCodec<NpcItem>& npc_item_table() {
  static const json::RecordCodec<NpcItem> table("NpcItem", {
      member("npc_id", &NpcItem::npc_id),
      member("item_name", &NpcItem::item_name),
      member("sale_price", &NpcItem::sale_price),
      member("special_note", &NpcItem::special_note),
  });
  return table;
}

const json::RecordCodec<ShopItem>& shop_item_table() {
  static const json::RecordCodec<ShopItem> table("ShopItem", {
      member("room_id", &ShopItem::room_id),
      member("item_name", &ShopItem::item_name),
      member("sale_price", &ShopItem::sale_price),
  });
  return table;
}

// Calling the inner table functions here completes their statics before this one, so at exit they
// are also destroyed after it. The room is a single nested record, the other three members are
// lists.
const json::RecordCodec<RoomInfo>& room_info_table() {
  static const json::RecordCodec<RoomInfo> table("RoomInfo", {
      member("room", &RoomInfo::room, room_table().codec()),
      member("exits", &RoomInfo::exits, json::list_codec(exit_table().codec())),
      member("npcs", &RoomInfo::npcs, json::list_codec(npc_table().codec())),
      member("shops", &RoomInfo::shops, json::list_codec(shop_item_table().codec())),
  });
  return table;
}

// The seller room's coordinates are left out: they only order the answer.
const json::RecordCodec<ItemLocation>& item_location_table() {
  // Shops and NPCs share this table; source_type tells them apart, and npc_name is listed for
  // both.
  static const json::RecordCodec<ItemLocation> table("ItemLocation", {
      member("source_type", &ItemLocation::source_type),
      member("room_id", &ItemLocation::room_id),
      member("room_short", &ItemLocation::room_short),
      member("map_id", &ItemLocation::map_id),
      member("item_name", &ItemLocation::item_name),
      member("sale_price", &ItemLocation::sale_price),
      member("npc_name", &ItemLocation::npc_name),
  });
  return table;
}

}  // namespace

// The header's list and optional templates call these overloads for their elements, so to_json of
// a new record type compiles only once it has an overload of its own.
void write_json(json::Writer& w, const MapRoom& r) { room_table().write(w, r); }
void write_json(json::Writer& w, const RoomExit& e) { exit_table().write(w, e); }
void write_json(json::Writer& w, const NpcInfo& n) { npc_table().write(w, n); }
void write_json(json::Writer& w, const ItemInfo& i) { item_table().write(w, i); }
void write_json(json::Writer& w, const NpcItem& i) { npc_item_table().write(w, i); }
void write_json(json::Writer& w, const ShopItem& s) { shop_item_table().write(w, s); }
void write_json(json::Writer& w, const RoomInfo& info) { room_info_table().write(w, info); }
void write_json(json::Writer& w, const ItemLocation& l) { item_location_table().write(w, l); }

}  // namespace korvath::vorl
