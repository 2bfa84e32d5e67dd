/*
 * Turns a name query and an optional location phrase into one SQLite query that ranks NPCs.
 * search_npcs splits the phrase into terms, builds a condition from them and puts it into one of
 * two SQL templates, chosen by whether the player's room was found. The location only affects the
 * order: an NPC elsewhere can still appear, further down. Parameter numbers tie the parts
 * together, so a template, its first term number and the bind calls must change together.
 */
#include "vorl/npc_search.h"

#include <locale.h>
#include <wctype.h>

#include <array>

#include "base/utf8.h"
#include "vorl/room_queries.h"
#include "vorl/search_queries.h"

namespace korvath::vorl {

namespace {

// Table order decides, not position in the phrase: "Inn in Mill Row on Hill" splits at " on "
// because it is listed before " in ". The spaces keep letters inside a longer word from matching.
constexpr std::array<std::string_view, 9> kLocationSeparators = {
    " on ", " in ", " near ", " off ", " by ", " opposite ", " outside ", " beside ", " behind "};
constexpr std::array<std::string_view, 14> kLocationStopWords = {
    "the",  "a",      "an",   "avenue", "street", "road",  "lane",
    "way",  "place",  "square", "close", "drive", "court", "row"};
// The trailing space keeps a title that already has its dot from matching, so "Mr. Hill" stays as
// it is.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kTitles = {{
    {"Mr ", "Mr. "}, {"Mrs ", "Mrs. "}, {"Ms ", "Ms. "}, {"Dr ", "Dr. "}, {"St ", "St. "}}};

// The joins give an NPC a row per exit of its room, and MIN keeps the best score. A location match
// scores 0, a room on the player's map its squared distance, the rest 999999999: with the player
// at (10, 10), an NPC at (13, 14) scores 9 + 16 = 25. The left joins keep NPCs whose room has no
// row or no exits.
constexpr std::string_view kNearPlayerSql =
    "SELECT n.npc_id, n.map_id, n.npc_name, n.room_id, MIN(CASE WHEN {} THEN 0 WHEN r.map_id = ?3 "
    "THEN (r.xpos - ?4)*(r.xpos - ?4) + (r.ypos - ?5)*(r.ypos - ?5) ELSE 999999999 END) as dist "
    "FROM npc_info n LEFT JOIN rooms r ON n.room_id = r.room_id LEFT JOIN room_exits e ON "
    "n.room_id = e.room_id LEFT JOIN rooms r2 ON e.connect_id = r2.room_id WHERE "
    "(REPLACE(n.npc_name, '.', '') LIKE REPLACE(?1, '.', '') OR n.npc_name LIKE ?2) GROUP BY "
    "n.npc_id, n.map_id, n.npc_name, n.room_id ORDER BY dist ASC, n.npc_name ASC LIMIT 50";
constexpr std::string_view kByNameSql =
    "SELECT n.npc_id, n.map_id, n.npc_name, n.room_id, MIN(CASE WHEN {} THEN 0 ELSE 1 END) as "
    "loc_score FROM npc_info n LEFT JOIN rooms r ON n.room_id = r.room_id LEFT JOIN room_exits e "
    "ON n.room_id = e.room_id LEFT JOIN rooms r2 ON e.connect_id = r2.room_id WHERE "
    "(REPLACE(n.npc_name, '.', '') LIKE REPLACE(?1, '.', '') OR n.npc_name LIKE ?2) GROUP BY "
    "n.npc_id, n.map_id, n.npc_name, n.room_id ORDER BY loc_score ASC, n.npc_name ASC LIMIT 50";

// Unicode character classes come from the C.UTF-8 locale; without it only
// ASCII is classified.
locale_t unicode_locale() {
  // Created once, on the first call. If newlocale fails, the null result is kept as well, so
  // callers test it before using the wide-character functions.
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  return loc;
}

bool is_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  locale_t loc = unicode_locale();
  return loc && (iswspace_l(static_cast<wint_t>(c), loc) || c == 0x85 || c == 0xA0);
}

bool is_alnum(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  locale_t loc = unicode_locale();
  return loc && iswalnum_l(static_cast<wint_t>(c), loc);
}

bool is_upper(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  locale_t loc = unicode_locale();
  return loc && iswupper_l(static_cast<wint_t>(c), loc);
}

char32_t to_lower(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  locale_t loc = unicode_locale();
  return loc ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc)) : c;
}


// The result is a view into s and must not outlive its text. end moves just past each non-space
// character, so the last one decides: "  ab " gives begin 2 and end 4.
std::string_view trim(std::string_view s) {
  size_t begin = 0;
  size_t end = 0;
  bool seen = false;
  for (size_t i = 0; i < s.size();) {
    const size_t at = i;
    if (!is_space(next_code_point(s, i))) {
      if (!seen) begin = at;
      seen = true;
      end = i;
    }
  }
  return seen ? s.substr(begin, end - begin) : std::string_view();
}

std::string lower(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) append_code_point(out, to_lower(next_code_point(s, i)));
  return out;
}

// The first occurrence of an ASCII needle, ASCII letters compared without case.
size_t find_ignoring_case(std::string_view hay, std::string_view needle) {
  const auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  if (needle.size() > hay.size()) return std::string_view::npos;
  for (size_t i = 0; i + needle.size() <= hay.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() && fold(hay[i + k]) == fold(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

void add_if_not_empty(std::vector<std::string>& terms, std::string_view term) {
  if (!term.empty()) terms.emplace_back(term);
}

void add_separator_terms(std::string_view phrase, std::vector<std::string>& terms) {
  for (std::string_view separator : kLocationSeparators) {
    const size_t at = find_ignoring_case(phrase, separator);
    if (at == std::string_view::npos) continue;
    std::string_view before = phrase.substr(0, at);
    while (!before.empty() && before.back() == ',') before.remove_suffix(1);
    add_if_not_empty(terms, trim(before));
    add_if_not_empty(terms, trim(phrase.substr(at + separator.size())));
    return;
  }
}

// Only spaces split words; other punctuation is dropped without ending one, so "King's" becomes
// "Kings". A new word is opened only after a non-empty one, so runs of spaces add nothing.
void add_capitalised_words(std::string_view phrase, std::vector<std::string>& terms) {
  std::vector<std::string> words(1);
  for (size_t i = 0; i < phrase.size();) {
    const char32_t c = next_code_point(phrase, i);
    if (is_space(c)) {
      if (!words.back().empty()) words.emplace_back();
    } else if (is_alnum(c)) {
      append_code_point(words.back(), c);
    }
  }
  for (const std::string& word : words) {
    // Counts bytes, not letters. It also drops the empty last word that a phrase such as "Inn -"
    // leaves.
    if (word.size() < 3) continue;
    size_t i = 0;
    if (!is_upper(next_code_point(word, i))) continue;
    const std::string lowered = lower(word);
    if (std::find(kLocationStopWords.begin(), kLocationStopWords.end(), lowered) !=
        kLocationStopWords.end()) {
      continue;
    }
    terms.push_back(word);
  }
}

// The search resumes after the inserted text, so a replacement is not itself replaced. from must
// not be empty, or the loop would never end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string with_condition(std::string_view sql, const std::string& condition) {
  const size_t at = sql.find("{}");
  std::string out(sql.substr(0, at));
  out += condition;
  out += sql.substr(at + 2);
  return out;
}

}  // namespace

std::vector<std::string> parse_location_terms(std::string_view raw) {
  const std::string_view phrase = trim(raw);
  if (phrase.empty()) return {};
  std::vector<std::string> terms{std::string(phrase)};
  add_separator_terms(phrase, terms);
  if (const size_t comma = phrase.find(','); comma != std::string_view::npos) {
    add_if_not_empty(terms, trim(phrase.substr(0, comma)));
  }
  add_capitalised_words(phrase, terms);

  // For "Bakery, near Old Gate" the list holds the phrase, "Bakery", "Old Gate", "Bakery",
  // "Bakery", "Old", "Gate". Repeats are dropped here, keeping order and first spelling, so each
  // term left takes one SQL parameter.
  std::vector<std::string> unique;
  std::vector<std::string> seen;
  for (std::string& term : terms) {
    std::string key = lower(term);
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(std::move(key));
    unique.push_back(std::move(term));
  }
  return unique;
}

std::string npc_location_terms_sql(size_t index, int first_parameter) {
  // Both comparisons share one number, so a single bind serves them: index 1 with first parameter
  // 6 gives ?7 twice.
  const std::string n = std::to_string(static_cast<size_t>(first_parameter) + index);
  return "r.room_short LIKE ?" + n + " OR r2.room_short LIKE ?" + n;
}

std::string npc_location_condition(size_t term_count, int first_parameter) {
  // Empty parentheses would be a syntax error; 0 is false, so the CASE goes on to its next branch.
  if (term_count == 0) return "0";
  std::string out = "(";
  for (size_t k = 0; k < term_count; ++k) {
    if (k > 0) out += " OR ";
    out += npc_location_terms_sql(k, first_parameter);
  }
  return out + ")";
}

std::string dotted_titles(std::string_view query) {
  std::string out(query);
  for (const auto& [title, dotted] : kTitles) out = replace_all(std::move(out), title, dotted);
  return out;
}

std::vector<NpcInfo> search_npcs(const MapDb& db, std::string_view query,
                                 const std::optional<std::string>& player_room_id,
                                 const std::optional<std::string>& location) {
  const std::vector<std::string> terms =
      location ? parse_location_terms(*location) : std::vector<std::string>{};
  std::optional<MapRoom> player;
  if (player_room_id) player = lookup_room(db, *player_room_id);

  // Terms are numbered after the template's fixed parameters: ?1 to ?5 with a player's room, ?1
  // and ?2 without.
  const int first_term = player ? 6 : 3;
  const std::string sql = with_condition(player ? kNearPlayerSql : kByNameSql,
                                         npc_location_condition(terms.size(), first_term));
  std::optional<Statement> stmt = Statement::prepare(db, sql);
  if (!stmt) return {};
  bool bound = stmt->bind_text(1, contains_pattern(query)) &&
               stmt->bind_text(2, contains_pattern(dotted_titles(query)));
  if (player) {
    bound = bound && stmt->bind_int(3, player->map_id) && stmt->bind_int(4, player->xpos) &&
            stmt->bind_int(5, player->ypos);
  }
  for (size_t k = 0; k < terms.size() && bound; ++k) {
    bound = stmt->bind_text(first_term + static_cast<int>(k), contains_pattern(terms[k]));
  }
  if (!bound) return {};
  return read_rows<NpcInfo>(*stmt, read_npc_info);
}

}  // namespace korvath::vorl
