// The records the map database answers and their compact JSON forms, each
// written from its table with every key, in field order. Plain values; safe from
// any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/writer.h"

namespace korvath::vorl {

struct MapRoom {
  std::string room_id;
  int64_t map_id = 0;
  int64_t xpos = 0;
  int64_t ypos = 0;
  std::string room_short;
  std::string room_type;
  friend bool operator==(const MapRoom&, const MapRoom&) = default;
};

struct RoomExit {
  std::string room_id;
  std::string connect_id;
  std::string exit;
  int64_t guessed = 0;
  friend bool operator==(const RoomExit&, const RoomExit&) = default;
};

struct NpcInfo {
  std::string npc_id;
  int64_t map_id = 0;
  std::string npc_name;
  std::string room_id;
  friend bool operator==(const NpcInfo&, const NpcInfo&) = default;
};

struct ItemInfo {
  std::string item_name;
  std::string description;
  std::string weight;
  std::string dollar_value;
  std::string special_find_note;
  friend bool operator==(const ItemInfo&, const ItemInfo&) = default;
};

struct NpcItem {
  std::string npc_id;
  std::string item_name;
  std::string sale_price;
  std::string special_note;
  friend bool operator==(const NpcItem&, const NpcItem&) = default;
};

struct ShopItem {
  std::string room_id;
  std::string item_name;
  std::string sale_price;
  friend bool operator==(const ShopItem&, const ShopItem&) = default;
};

struct RoomInfo {
  MapRoom room;
  std::vector<RoomExit> exits;
  std::vector<NpcInfo> npcs;
  std::vector<ShopItem> shops;
};

// One place that sells an item. The seller room's coordinates only order the
// answer and are never written to JSON.
struct ItemLocation {
  std::string source_type;  // "shop" or "npc"
  std::string room_id;
  std::string room_short;
  int64_t map_id = 0;
  std::string item_name;
  std::string sale_price;
  std::string npc_name;  // "" for a shop
  std::optional<int64_t> xpos;
  std::optional<int64_t> ypos;
};

void write_json(json::Writer& w, const MapRoom& r);
void write_json(json::Writer& w, const RoomExit& e);
void write_json(json::Writer& w, const NpcInfo& n);
void write_json(json::Writer& w, const ItemInfo& i);
void write_json(json::Writer& w, const NpcItem& i);
void write_json(json::Writer& w, const ShopItem& s);
void write_json(json::Writer& w, const RoomInfo& info);
void write_json(json::Writer& w, const ItemLocation& l);
inline void write_json(json::Writer& w, const std::string& s) { w.string(s); }

template <class T>
void write_json(json::Writer& w, const std::vector<T>& list) {
  w.begin_array();
  for (const T& item : list) write_json(w, item);
  w.end_array();
}

template <class T>
void write_json(json::Writer& w, const std::optional<T>& value) {
  if (value) {
    write_json(w, *value);
  } else {
    w.null();
  }
}

// Compact JSON text of a record, a list, or an optional value (null when absent).
template <class T>
std::string to_json(const T& value) {
  json::Writer w(false);
  write_json(w, value);
  return w.take();
}

}  // namespace korvath::vorl
