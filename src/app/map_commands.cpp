/*
 * Answers the page's map queries from the open database and lets the page replace that database.
 * Most handlers decode their arguments and pass a small query function to query_map, which finds
 * the database, runs the query and encodes the result. Route search, map images and the choice of
 * the file follow paths of their own. The open database is shared through a pointer in the
 * application state, so a query under way keeps the one it started with even when another is put
 * in its place.
 */
#include "app/map_commands.h"

#include <memory>
#include <utility>

#include "app/app_settings.h"
#include "app/app_state.h"
#include "json/writer.h"
#include "vorl/map_images.h"
#include "vorl/nearest_room.h"
#include "vorl/npc_search.h"
#include "vorl/room_queries.h"
#include "vorl/search_queries.h"

namespace korvath {

namespace {

using boost::asio::awaitable;
using vorl::MapDb;

// Answer of the list queries when no database is open, so the page still gets a list; the
// single-result queries answer null instead.
constexpr std::string_view kEmptyList = "[]";

// The open map database, taken under the AppState lock; none without one.
awaitable<std::shared_ptr<SharedMap>> open_map(CommandEnv& env) {
  // The lock lasts until this coroutine ends, just long enough to copy the shared pointer; the
  // copy keeps the database alive for the caller afterwards.
  StateLock state = co_await env.state->lock();
  co_return state->map_db;
}

// The shared frame: take the open database (else answer `empty`), run the query
// on its connection after the AppState lock is released, encode.
template <class Query>
awaitable<Reply> query_map(CommandEnv& env, std::string_view empty, Query query) {
  // The environment is taken by reference and `empty` as a view, so a caller must await this at
  // once, as the handlers here do, while its own frame still holds what they refer to.
  const std::shared_ptr<SharedMap> map = co_await open_map(env);
  if (!map) co_return std::string(empty);
  // `query` can be captured by reference because this frame stays suspended, and so alive, until
  // use() has finished.
  auto result = co_await map->use([&](const MapDb& db) { return query(db); });
  co_return vorl::to_json(result);
}

awaitable<Reply> lookup_room_command(CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string room_id, args.text("roomId"));
  // The query refers to room_id in this coroutine's frame. Awaiting query_map here, rather than
  // returning its awaitable, keeps that frame alive until the query is done; the handlers below
  // rely on the same.
  co_return co_await query_map(env, kNullReply,
                               [&](const MapDb& db) { return vorl::lookup_room(db, room_id); });
}

awaitable<Reply> lookup_room_prefix_command(CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string prefix, args.text("prefix"));
  co_return co_await query_map(
      env, kNullReply, [&](const MapDb& db) { return vorl::lookup_room_prefix(db, prefix); });
}

awaitable<Reply> get_exits_command(CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string room_id, args.text("roomId"));
  co_return co_await query_map(env, kEmptyList,
                               [&](const MapDb& db) { return vorl::get_exits(db, room_id); });
}

awaitable<Reply> get_room_info_command(CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string room_id, args.text("roomId"));
  co_return co_await query_map(env, kNullReply,
                               [&](const MapDb& db) { return vorl::get_room_info(db, room_id); });
}

awaitable<Reply> search_rooms_command(CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string query, args.text("query"));
  // The player's room is optional: without it the search still runs and receives an empty
  // optional.
  KORVATH_CO_TRY(std::optional<std::string> player, args.optional_text("playerRoomId"));
  co_return co_await query_map(
      env, kEmptyList, [&](const MapDb& db) { return vorl::search_rooms(db, query, player); });
}

awaitable<Reply> search_items_command(CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string query, args.text("query"));
  KORVATH_CO_TRY(std::optional<std::string> player, args.optional_text("playerRoomId"));
  co_return co_await query_map(
      env, kEmptyList, [&](const MapDb& db) { return vorl::search_items(db, query, player); });
}

// Both the player's room and the location may be absent, each independently; the query function
// receives them as optionals and decides what their absence means.
awaitable<Reply> search_npcs_command(CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string query, args.text("query"));
  KORVATH_CO_TRY(std::optional<std::string> player, args.optional_text("playerRoomId"));
  KORVATH_CO_TRY(std::optional<std::string> location, args.optional_text("location"));
  co_return co_await query_map(env, kEmptyList, [&](const MapDb& db) {
    return vorl::search_npcs(db, query, player, location);
  });
}

awaitable<Reply> get_area_command(CommandEnv env, Args args) {
  KORVATH_CO_TRY(int64_t map_id, args.i64("mapId"));
  co_return co_await query_map(env, kEmptyList,
                               [&](const MapDb& db) { return vorl::get_area(db, map_id); });
}

awaitable<Reply> get_area_exits_command(CommandEnv env, Args args) {
  KORVATH_CO_TRY(int64_t map_id, args.i64("mapId"));
  co_return co_await query_map(env, kEmptyList,
                               [&](const MapDb& db) { return vorl::get_area_exits(db, map_id); });
}

awaitable<Reply> get_npc_items_command(CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string npc_id, args.text("npcId"));
  co_return co_await query_map(env, kEmptyList,
                               [&](const MapDb& db) { return vorl::get_npc_items(db, npc_id); });
}

awaitable<Reply> get_item_locations_command(CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string item_name, args.text("itemName"));
  KORVATH_CO_TRY(std::optional<std::string> player, args.optional_text("playerRoomId"));
  co_return co_await query_map(env, kEmptyList, [&](const MapDb& db) {
    return vorl::get_item_locations(db, item_name, player);
  });
}

// The connection is held only to take the route graph of the file as it is now;
// the search runs after it is given back, so no other query waits for a route.
awaitable<Reply> find_path_command(CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string from, args.text("fromRoomId"));
  KORVATH_CO_TRY(std::string to, args.text("toRoomId"));
  const std::shared_ptr<SharedMap> map = co_await open_map(env);
  if (!map) co_return std::string(kNullReply);
  // The graph is held by a shared pointer to const, so it stays valid and unchanged through this
  // handle after the connection is given back, even if another database is chosen during the
  // search.
  const std::shared_ptr<const vorl::RouteGraph> routes =
      co_await map->use([](MapDb& db) { return db.routes(); });
  co_return vorl::to_json(routes->find_path(from, to));
}

// All four numbers are decoded before the database is looked for, so a bad argument is reported
// even when no map is open.
awaitable<Reply> find_nearest_room_command(CommandEnv env, Args args) {
  KORVATH_CO_TRY(int64_t map_id, args.i64("mapId"));
  KORVATH_CO_TRY(int64_t x, args.i64("x"));
  KORVATH_CO_TRY(int64_t y, args.i64("y"));
  KORVATH_CO_TRY(int64_t radius, args.i64("snapRadius"));
  co_return co_await query_map(env, kNullReply, [&](const MapDb& db) {
    return vorl::find_nearest_room(db, map_id, x, y, radius);
  });
}

// Needs no open database: the image is looked for in folders derived from the settings and the
// application paths.
awaitable<Reply> get_map_image_command(CommandEnv env, Args args) {
  KORVATH_CO_TRY(int64_t map_id, args.i64("mapId"));
  const std::string_view name = vorl::map_image_name(map_id);
  // An id without an image name is answered with null before the lock is taken or a folder is
  // looked at.
  if (name.empty()) co_return std::string(kNullReply);

  StateLock state = co_await env.state->lock();
  std::optional<std::filesystem::path> resource_dir;
  std::optional<std::filesystem::path> dev_dir;
  // Without a path resolver both folders stay empty optionals, and the candidates are still built
  // from what remains.
  if (env.app.paths) {
    resource_dir = env.app.paths->resource_dir();
    dev_dir = env.app.paths->dev_dir();
  }
  // Built while the lock is held because it reads the database path from the settings; the result
  // is a list of its own that outlives the lock.
  const std::vector<std::filesystem::path> candidates = vorl::map_image_candidates(
      state->app_settings.vorl_db_path, vorl::map_data_folders(resource_dir, dev_dir), name);
  // Released before the image is read, so slow file access does not hold up commands waiting for
  // the state.
  state.unlock();

  // A read error ends the call with that error, while an empty optional, meaning no image was
  // found, is answered with null.
  KORVATH_CO_TRY(std::optional<std::string> url, vorl::read_map_image(candidates));
  if (!url) co_return std::string(kNullReply);
  co_return json::quote(*url);
}

awaitable<Reply> set_vorl_db_path_command(CommandEnv env, Args args) {
  KORVATH_CO_TRY(std::string path, args.text("path"));
  // Opened before the lock is taken and before anything is changed: if the file cannot be opened,
  // the current database and the saved path stay as they were.
  KORVATH_CO_TRY(MapDb db, vorl::open_map_db(path));
  auto map = std::make_shared<SharedMap>(std::move(db));
  StateLock state = co_await env.state->lock();
  // Queries already running hold their own pointer to the previous database, which is destroyed
  // when the last of them lets go.
  state->map_db = std::move(map);
  state->app_settings.vorl_db_path = std::move(path);
  // Written under the same hold of the lock as the two assignments, so no other holder can change
  // the settings between them and the file.
  KORVATH_CO_CHECK(write_settings_file(state->data_dir, state->app_settings));
  co_return std::string(kNullReply);
}

}  // namespace

// The names given here are the ones calls are looked up by; they differ from the function names,
// so renaming a handler does not affect the page.
void add_map_commands(CommandRegistry& registry) {
  registry.add_task("vorl_lookup_room", lookup_room_command);
  registry.add_task("vorl_lookup_room_prefix", lookup_room_prefix_command);
  registry.add_task("vorl_get_exits", get_exits_command);
  registry.add_task("vorl_get_room_info", get_room_info_command);
  registry.add_task("vorl_search_rooms", search_rooms_command);
  registry.add_task("vorl_search_items", search_items_command);
  registry.add_task("vorl_search_npcs", search_npcs_command);
  registry.add_task("vorl_get_area", get_area_command);
  registry.add_task("vorl_get_area_exits", get_area_exits_command);
  registry.add_task("vorl_get_npc_items", get_npc_items_command);
  registry.add_task("vorl_get_item_locations", get_item_locations_command);
  registry.add_task("vorl_find_path", find_path_command);
  registry.add_task("vorl_find_nearest_room", find_nearest_room_command);
  registry.add_task("vorl_get_map_image", get_map_image_command);
  registry.add_task("set_vorl_db_path", set_vorl_db_path_command);
}

}  // namespace korvath
