/*
 * Drives the map commands by name with JSON arguments and compares the JSON they answer. Each test
 * gets a fresh fixture with its own map file, data folder and resource folder, and a harness built
 * on an AppState that points at them. Queries go to the map database held in that state, while
 * set_vorl_db_path replaces it and records the choice in settings.json. Later tests change or lock
 * the file from outside, to show that routes follow its current content and that a waiting query
 * does not block other commands.
 */
#include "app/map_commands.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <future>

#include "app/command_harness.h"
#include "base/read_file.h"
#include "map_fixture.h"
#include "support/fixed_paths.h"
#include "support/test_runtime.h"
#include "vorl/map_images.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;
using testing::Answer;
using testing::CommandHarness;
using testing::MapFile;
using testing::ScratchDir;

CommandRegistry map_registry() {
  CommandRegistry registry;
  add_map_commands(registry);
  return registry;
}

// The fixture's members depend on each other through their order. harness_ is declared last, so
// the map file and both folders exist when initial_state() and app() read them in the constructor,
// and they outlive the harness on destruction. Moving harness_ up would make those functions use
// members that are not yet constructed.
class MapCommands : public ::testing::Test {
 protected:
  MapCommands() : harness_(map_registry(), initial_state(), app()) {}

  AppState initial_state() {
    AppState state(test::test_runtime().executor());
    state.data_dir = data_.path();
    state.map_db = std::make_shared<SharedMap>(file_.open());
    return state;
  }
  AppHandle app() {
    AppHandle handle;
    auto paths = std::make_shared<testing::FixedPaths>();
    paths->resource = resources_.path();
    handle.paths = paths;
    return handle;
  }
  // Returns the raw JSON text even when the command fails, since the expectation does not stop the
  // test. Callers can therefore nest the result inside another comparison.
  std::string ok(const std::string& name, const std::string& args) {
    Answer a = harness_.call(name, args);
    EXPECT_TRUE(a.ok) << name << " " << a.json;
    return a.json;
  }
  // The counterpart of ok() for calls that must fail. The returned text is the error as a JSON
  // string, which is why callers compare it with json::quote(...).
  std::string rejected(const std::string& name, const std::string& args) {
    Answer a = harness_.call(name, args);
    EXPECT_FALSE(a.ok) << name << " " << a.json;
    return a.json;
  }
  void close_database() {
    // std::exchange leaves null in the state and yields the old pointer. Comparing it with nullptr
    // makes the lambda return a plain bool, so the database reference is dropped inside the lambda
    // and does not leave it.
    harness_.with_state([](AppState& s) { return std::exchange(s.map_db, nullptr) != nullptr; });
  }

  MapFile file_;
  ScratchDir data_;
  ScratchDir resources_;
  CommandHarness harness_;
};

TEST_F(MapCommands, QueriesAnswerCompactJson) {
  EXPECT_EQ(ok("vorl_lookup_room", R"({"roomId":"A1"})"),
            R"({"room_id":"A1","map_id":1,"xpos":0,"ypos":0,"room_short":"Market Square","room_type":"street"})");
  // The prefix is given in lower case and still finds the id 3A9F0C77, so letter case does not
  // matter here.
  EXPECT_EQ(ok("vorl_lookup_room_prefix", R"({"prefix":"3a9f0c"})"),
            R"({"room_id":"3A9F0C77","map_id":2,"xpos":1,"ypos":1,"room_short":"Hex Room","room_type":"room"})");
  EXPECT_EQ(ok("vorl_get_exits", R"({"roomId":"C1"})"),
            R"([{"room_id":"C1","connect_id":"D1","exit":"down","guessed":1}])");
  EXPECT_EQ(ok("vorl_get_npc_items", R"({"npcId":"n3"})"),
            R"([{"npc_id":"n3","item_name":"Ale","sale_price":"2","special_note":"cold"}])");
  EXPECT_EQ(ok("vorl_find_path", R"({"fromRoomId":"A1","toRoomId":"E2"})"),
            R"(["east","alley","portal"])");
  // Exits lead one way only: A1 reaches E2, but no route leads back, and the answer is null.
  EXPECT_EQ(ok("vorl_find_path", R"({"fromRoomId":"E2","toRoomId":"A1"})"), "null");
  // The room lies at (1,1) and the point at (5,5), so it is exactly 4 away on each axis but about
  // 5.66 in a straight line. Being found with a snapRadius of 4 shows that the limit is inclusive
  // and is not the straight-line distance.
  EXPECT_EQ(ok("vorl_find_nearest_room", R"({"mapId":2,"x":5,"y":5,"snapRadius":4})"),
            ok("vorl_lookup_room", R"({"roomId":"3A9F0C77"})"));
  EXPECT_EQ(ok("vorl_search_rooms", R"({"query":"Hex","playerRoomId":null})"),
            "[" + ok("vorl_lookup_room", R"({"roomId":"3A9F0C77"})") + "]");
  EXPECT_EQ(ok("vorl_search_items", R"({"query":"Rope"})"),
            R"([{"item_name":"Rope 50%","description":"Long","weight":"2","dollar_value":"3","special_find_note":""}])");
  EXPECT_EQ(ok("vorl_search_npcs", R"({"query":"barkeep","location":"Elm Lane"})"),
            R"([{"npc_id":"n3","map_id":2,"npc_name":"Barkeep","room_id":"E2"}])");
  EXPECT_EQ(ok("vorl_get_item_locations", R"({"itemName":"Ale","playerRoomId":"A1"})"),
            R"([{"source_type":"npc","room_id":"E2","room_short":"Elm Lane Tavern","map_id":2,"item_name":"Ale","sale_price":"2","npc_name":"Barkeep"}])");
  EXPECT_EQ(ok("vorl_get_area", R"({"mapId":9})"), "[]");
  EXPECT_EQ(ok("vorl_get_area_exits", R"({"mapId":2})"), "[]");
  // Only a fragment is compared: the room's own record must be followed by a shops list whose
  // first entry belongs to B1.
  EXPECT_NE(ok("vorl_get_room_info", R"({"roomId":"B1"})").find(R"("shops":[{"room_id":"B1")"),
            std::string::npos);
}

TEST_F(MapCommands, ArgumentsAreCheckedBeforeAnyWork) {
  EXPECT_EQ(rejected("vorl_lookup_room", "{}"),
            json::quote("invalid args `roomId` for command `vorl_lookup_room`: command "
                        "vorl_lookup_room missing required key roomId"));
  // 3.0 is refused although its value is whole, because the number's written form decides whether
  // it counts as an integer.
  EXPECT_EQ(rejected("vorl_get_area", R"({"mapId":3.0})"),
            json::quote("invalid args `mapId` for command `vorl_get_area`: invalid type: floating "
                        "point `3.0`, expected i64"));
  // A string, a fraction and a number too large for i64: 18446744073709551615 is 2^64-1, while the
  // largest i64 is 9223372036854775807.
  for (const char* args : {R"({"mapId":"3"})", R"({"mapId":1.5})", R"({"mapId":18446744073709551615})"}) {
    rejected("vorl_get_map_image", args);
  }
  // playerRoomId may be null or left out, but a value of another type is an error. snapRadius,
  // missing in the next call, is required.
  rejected("vorl_search_rooms", R"({"query":"x","playerRoomId":5})");
  rejected("vorl_find_nearest_room", R"({"mapId":1,"x":0,"y":0})");
  EXPECT_EQ(ok("vorl_get_area", R"({"mapId":3})"), "[]");
}

TEST_F(MapCommands, WithoutADatabaseQueriesAreEmptyAndImagesStillServed) {
  close_database();
  // These commands answer a single value, so without a database they give null. That includes the
  // path from A to A, which is an empty list when a database is open.
  const std::pair<const char*, const char*> calls[] = {
      {"vorl_lookup_room", R"({"roomId":"A1"})"},
      {"vorl_lookup_room_prefix", R"({"prefix":""})"},
      {"vorl_get_room_info", R"({"roomId":"A1"})"},
      {"vorl_find_path", R"({"fromRoomId":"A","toRoomId":"A"})"},
      {"vorl_find_nearest_room", R"({"mapId":1,"x":0,"y":0,"snapRadius":9})"},
  };
  for (const auto& [name, args] : calls) EXPECT_EQ(ok(name, args), "null") << name;
  // These commands answer lists, so the same situation gives an empty list, and callers need no
  // special case for null.
  const std::pair<const char*, const char*> lists[] = {
      {"vorl_get_exits", R"({"roomId":"A1"})"},
      {"vorl_search_rooms", R"({"query":""})"},
      {"vorl_search_items", R"({"query":""})"},
      {"vorl_search_npcs", R"({"query":""})"},
      {"vorl_get_area", R"({"mapId":1})"},
      {"vorl_get_area_exits", R"({"mapId":1})"},
      {"vorl_get_npc_items", R"({"npcId":"n1"})"},
      {"vorl_get_item_locations", R"({"itemName":"Bread"})"},
  };
  for (const auto& [name, args] : lists) EXPECT_EQ(ok(name, args), "[]") << name;

  const fs::path image = resources_.path() / "vorl-data" / std::string(vorl::map_image_name(99));
  fs::create_directories(image.parent_path());
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the command reads it.
  std::ofstream(image, std::ios::binary) << "PNG!";
  // The four bytes of "PNG!" encode to UE5HIQ==. The file is not a real picture, so its bytes are
  // passed on without being decoded as an image.
  EXPECT_EQ(ok("vorl_get_map_image", R"({"mapId":99})"), R"("data:image/png;base64,UE5HIQ==")");
  EXPECT_EQ(ok("vorl_get_map_image", R"({"mapId":36})"), "null");
  EXPECT_EQ(ok("vorl_get_map_image", R"({"mapId":1})"), "null");
}

TEST_F(MapCommands, ImageBesideTheChosenDatabaseWins) {
  const std::string name(vorl::map_image_name(1));
  // Each copy contains the name of its own folder, so the answer tells which one was read.
  // "vorl-data" encodes to dm9ybC1kYXRh.
  for (const fs::path& folder : {resources_.path() / "_up_" / "vorl-data", file_.folder()}) {
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << folder.filename().string();
  }
  // Without a chosen file the copy inside "_up_" is answered.
  EXPECT_EQ(ok("vorl_get_map_image", R"({"mapId":1})"), R"("data:image/png;base64,dm9ybC1kYXRh")");
  EXPECT_EQ(ok("set_vorl_db_path", "{\"path\":" + json::quote(file_.path().string()) + "}"), "null");
  const std::string beside = ok("vorl_get_map_image", R"({"mapId":1})");
  // The scratch folder's name is not fixed, so the test checks only that the answer is an image
  // and no longer the "_up_" copy.
  EXPECT_NE(beside, R"("data:image/png;base64,dm9ybC1kYXRh")");
  EXPECT_TRUE(beside.starts_with(R"("data:image/png;base64,)"));
}

TEST_F(MapCommands, SetDbPathSwapsTheFileAndRemembersIt) {
  const std::string missing = (data_.path() / "gone.db").string();
  EXPECT_EQ(rejected("set_vorl_db_path", "{\"path\":" + json::quote(missing) + "}"),
            json::quote("Failed to open Vorl DB: unable to open database file"));
  EXPECT_EQ(rejected("set_vorl_db_path", "{\"path\":" + json::quote(data_.path().string()) + "}"),
            json::quote("Failed to open Vorl DB: not a regular file"));
  // After two failed attempts the first database still answers and no settings file exists, so
  // nothing is replaced or saved until the new file has opened.
  EXPECT_NE(ok("vorl_lookup_room", R"({"roomId":"A1"})"), "null");
  EXPECT_FALSE(fs::exists(data_.path() / "settings.json"));

  // The SQL passed here takes the place of the standard rooms: A1 is not found in this file. Y9
  // appears only as the target of an exit.
  MapFile other("INSERT INTO rooms VALUES ('Z9',4,0,0,'Other world','t');"
                "INSERT INTO room_exits VALUES ('Z9','Y9','jump',0);");
  const std::string path = other.path().string();
  // Asking for a route before the swap matters: if routes were kept from the old file, the same
  // question after the swap would still answer "east".
  EXPECT_EQ(ok("vorl_find_path", R"({"fromRoomId":"A1","toRoomId":"B1"})"), R"(["east"])");
  EXPECT_EQ(ok("set_vorl_db_path", "{\"path\":" + json::quote(path) + "}"), "null");
  EXPECT_EQ(ok("vorl_lookup_room", R"({"roomId":"A1"})"), "null");
  EXPECT_NE(ok("vorl_lookup_room", R"({"roomId":"Z9"})"), "null");
  // Routes follow the file chosen last.
  EXPECT_EQ(ok("vorl_find_path", R"({"fromRoomId":"A1","toRoomId":"B1"})"), "null");
  // Y9 has no row in rooms, yet the route is found, so paths are built from the exits alone.
  EXPECT_EQ(ok("vorl_find_path", R"({"fromRoomId":"Z9","toRoomId":"Y9"})"), R"(["jump"])");
  Result<std::string> settings = read_utf8_file(data_.path() / "settings.json");
  ASSERT_TRUE(settings.ok());
  EXPECT_NE(settings->find("\"vorl_db_path\": " + json::quote(path)), std::string::npos);

  // A text file is accepted; every query then comes back empty.
  std::ofstream(data_.path() / "notes.txt") << "plain text";
  EXPECT_EQ(ok("set_vorl_db_path", "{\"path\":" + json::quote((data_.path() / "notes.txt").string()) + "}"),
            "null");
  EXPECT_EQ(ok("vorl_lookup_room", R"({"roomId":"Z9"})"), "null");
  EXPECT_EQ(ok("vorl_get_exits", R"({"roomId":"Z9"})"), "[]");
  EXPECT_EQ(ok("vorl_find_path", R"({"fromRoomId":"Z9","toRoomId":"Y9"})"), "null");
  // A route from a room to itself is empty and needs no exits, so it succeeds even when the file
  // holds no readable data.
  EXPECT_EQ(ok("vorl_find_path", R"({"fromRoomId":"Z9","toRoomId":"Z9"})"), "[]");
}

TEST_F(MapCommands, RoutesSeeWhatAnotherProgramChangedInTheFile) {
  const std::string to_tavern = R"({"fromRoomId":"A1","toRoomId":"E2"})";
  EXPECT_EQ(ok("vorl_find_path", to_tavern), R"(["east","alley","portal"])");

  // Without the alley, B1 leads only back to A1, so the route must go round by south and down.
  // Both routes take three moves.
  file_.change("DELETE FROM room_exits WHERE exit = 'alley';");
  EXPECT_EQ(ok("vorl_get_exits", R"({"roomId":"B1"})"),
            R"([{"room_id":"B1","connect_id":"A1","exit":"west","guessed":0}])");
  EXPECT_EQ(ok("vorl_find_path", to_tavern), R"(["south","down","portal"])");

  // Removing the exits of C1 cuts the detour too, and E2 can no longer be reached. The new tunnel
  // then gives a route of one move.
  file_.change("DELETE FROM room_exits WHERE room_id = 'C1';");
  EXPECT_EQ(ok("vorl_find_path", to_tavern), "null");

  file_.change("INSERT INTO room_exits VALUES ('A1','E2','tunnel',0);");
  EXPECT_EQ(ok("vorl_find_path", to_tavern), R"(["tunnel"])");
  EXPECT_EQ(ok("vorl_find_path", R"({"fromRoomId":"A1","toRoomId":"B1"})"), R"(["east"])");
}

// Another program's write lock keeps a search waiting on the file (up to the busy
// timeout); meanwhile commands that need the AppState lock are served.
TEST_F(MapCommands, AQueryWaitingOnTheFileHoldsNoOtherCommandUp) {
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(file_.path().c_str(), &writer), SQLITE_OK);
  // An exclusive transaction keeps other connections from reading the file, so the search started
  // next has to wait.
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);

  auto search = harness_.call_async("vorl_search_rooms", R"({"query":"Hex"})");
  EXPECT_EQ(ok("vorl_get_map_image", R"({"mapId":1})"), "null");
  // A wait of zero only polls. The timeout status shows that the search was still pending after
  // the image command had been answered.
  EXPECT_EQ(search.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

  // The lock has to be released before the search is awaited; otherwise the search could run into
  // its busy timeout and would not find the room.
  ASSERT_EQ(sqlite3_exec(writer, "ROLLBACK;", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(writer);
  EXPECT_EQ(testing::wait_answer(std::move(search)).json,
            "[" + ok("vorl_lookup_room", R"({"roomId":"3A9F0C77"})") + "]");
}

}  // namespace
}  // namespace korvath
