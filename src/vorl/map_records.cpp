#include "vorl/map_records.h"

namespace korvath::vorl {

void write_json(json::Writer& w, const MapRoom& r) {
  w.begin_object();
  w.key("room_id");
  w.string(r.room_id);
  w.key("map_id");
  w.integer(r.map_id);
  w.key("xpos");
  w.integer(r.xpos);
  w.key("ypos");
  w.integer(r.ypos);
  w.key("room_short");
  w.string(r.room_short);
  w.key("room_type");
  w.string(r.room_type);
  w.end_object();
}

void write_json(json::Writer& w, const RoomExit& e) {
  w.begin_object();
  w.key("room_id");
  w.string(e.room_id);
  w.key("connect_id");
  w.string(e.connect_id);
  w.key("exit");
  w.string(e.exit);
  w.key("guessed");
  w.integer(e.guessed);
  w.end_object();
}

void write_json(json::Writer& w, const NpcInfo& n) {
  w.begin_object();
  w.key("npc_id");
  w.string(n.npc_id);
  w.key("map_id");
  w.integer(n.map_id);
  w.key("npc_name");
  w.string(n.npc_name);
  w.key("room_id");
  w.string(n.room_id);
  w.end_object();
}

void write_json(json::Writer& w, const ItemInfo& i) {
  w.begin_object();
  w.key("item_name");
  w.string(i.item_name);
  w.key("description");
  w.string(i.description);
  w.key("weight");
  w.string(i.weight);
  w.key("dollar_value");
  w.string(i.dollar_value);
  w.key("special_find_note");
  w.string(i.special_find_note);
  w.end_object();
}

void write_json(json::Writer& w, const NpcItem& i) {
  w.begin_object();
  w.key("npc_id");
  w.string(i.npc_id);
  w.key("item_name");
  w.string(i.item_name);
  w.key("sale_price");
  w.string(i.sale_price);
  w.key("special_note");
  w.string(i.special_note);
  w.end_object();
}

void write_json(json::Writer& w, const ShopItem& s) {
  w.begin_object();
  w.key("room_id");
  w.string(s.room_id);
  w.key("item_name");
  w.string(s.item_name);
  w.key("sale_price");
  w.string(s.sale_price);
  w.end_object();
}

void write_json(json::Writer& w, const RoomInfo& info) {
  w.begin_object();
  w.key("room");
  write_json(w, info.room);
  w.key("exits");
  write_json(w, info.exits);
  w.key("npcs");
  write_json(w, info.npcs);
  w.key("shops");
  write_json(w, info.shops);
  w.end_object();
}

void write_json(json::Writer& w, const ItemLocation& l) {
  w.begin_object();
  w.key("source_type");
  w.string(l.source_type);
  w.key("room_id");
  w.string(l.room_id);
  w.key("room_short");
  w.string(l.room_short);
  w.key("map_id");
  w.integer(l.map_id);
  w.key("item_name");
  w.string(l.item_name);
  w.key("sale_price");
  w.string(l.sale_price);
  w.key("npc_name");
  w.string(l.npc_name);
  w.end_object();
}

}  // namespace korvath::vorl
