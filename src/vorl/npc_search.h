// NPC search by name, optionally near a place told in free words: the location
// phrase becomes LIKE terms matched against the NPC's room and the rooms one
// exit away. Only numbered placeholders enter the SQL text; every pattern is a
// bound parameter. Callers of search_npcs have the connection to themselves.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorl/map_db.h"
#include "vorl/map_records.h"

namespace korvath::vorl {

// The terms of a location phrase: the whole phrase, its two sides around the
// first separator found, the text before its first comma, and its capitalised
// words, without repeats (compared in lower case). Empty for a blank phrase.
std::vector<std::string> parse_location_terms(std::string_view phrase);

// "0" without terms; otherwise "(r.room_short LIKE ?N OR r2.room_short LIKE ?N OR ...)".
std::string npc_location_condition(size_t term_count, int first_parameter);
// The two comparisons of term `index`, numbered from `first_parameter`.
std::string npc_location_terms_sql(size_t index, int first_parameter);

// The query with a dot after the titles Mr, Mrs, Ms, Dr and St.
std::string dotted_titles(std::string_view query);

// At most 50 NPCs whose name contains the query (dots ignored); those at the
// location first, then nearest to the player's room, or by name.
std::vector<NpcInfo> search_npcs(const MapDb& db, std::string_view query,
                                 const std::optional<std::string>& player_room_id,
                                 const std::optional<std::string>& location);

}  // namespace korvath::vorl
