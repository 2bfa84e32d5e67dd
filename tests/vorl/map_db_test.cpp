/*
 * Tests the map database layer directly: opening a file, reading rows into records, turning
 * records into JSON, and choosing a file at start-up. open_map_db() accepts regular files only and
 * gives a read-only connection, which the query functions then use. Rows whose columns have the
 * wrong type are left out and do not cause an error. The start-up tests place small databases in
 * several folders and recognise the opened one by the room it holds.
 */
#include "vorl/map_db.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>

#include "map_fixture.h"
#include "vorl/map_records.h"
#include "vorl/map_schema.h"
#include "vorl/room_queries.h"

namespace korvath::vorl {
namespace {

namespace fs = std::filesystem;
using testing::MapFile;
using testing::ScratchDir;

// SQLite's plain open call creates a missing file, so the test also checks that the failed attempt
// left nothing behind.
TEST(OpenMapDb, MissingFileFailsWithSqliteCauseAndIsNotCreated) {
  ScratchDir dir;
  const fs::path missing = dir / "none.db";
  Result<MapDb> db = open_map_db(missing.string());
  ASSERT_FALSE(db.ok());
  EXPECT_EQ(db.error(), "Failed to open Vorl DB: unable to open database file");
  EXPECT_FALSE(fs::exists(missing));
}

TEST(OpenMapDb, NulInPathIsRefused) {
  // The explicit length of 6 keeps the NUL inside the string. Built from the literal alone, the
  // string would end after "a", and the check would not see a NUL at all.
  Result<MapDb> db = open_map_db(std::string("a\0b.db", 6));
  ASSERT_FALSE(db.ok());
  EXPECT_TRUE(db.error().starts_with("Failed to open Vorl DB: "));
}

// Runs f on another thread. Should f block on the named pipe `pipe`, opening the
// pipe's writing end releases it, so a failing test never hangs.
template <class F>
auto without_hanging(const fs::path& pipe, F f) {
  // The launch policy is needed: a deferred task would run only inside get(), on this thread, and
  // the time limit below would have no effect.
  auto done = std::async(std::launch::async, std::move(f));
  if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "blocked on " << pipe;
    // O_NONBLOCK keeps this open from blocking in turn: it fails at once when nobody is reading
    // the pipe. If f is stuck opening the reading end, the open succeeds and lets f continue.
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  }
  return done.get();
}

TEST(OpenMapDb, OnlyRegularFilesAreOpened) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.db").c_str(), 0600), 0);
  fs::create_directories(dir / "folder.db");
  MapFile file;
  // The link itself is not a regular file but its target is, and it must open: the file type is
  // judged after following links.
  fs::create_symlink(file.path(), dir / "link.db");
  for (const char* name : {"pipe.db", "folder.db"}) {
    Result<MapDb> db = without_hanging(dir / "pipe.db", [&] { return open_map_db((dir / name).string()); });
    ASSERT_FALSE(db.ok()) << name;
    EXPECT_EQ(db.error(), "Failed to open Vorl DB: not a regular file");
  }
  Result<MapDb> linked = open_map_db((dir / "link.db").string());
  ASSERT_TRUE(linked.ok());
  EXPECT_TRUE(lookup_room(*linked, "A1").has_value());
}

TEST(OpenMapDb, ConnectionIsReadOnly) {
  MapFile file;
  MapDb db = file.open();
  char* message = nullptr;
  // The raw handle is used to go round the query functions, so the refusal comes from the
  // connection itself.
  const int rc = sqlite3_exec(db.handle(), "DELETE FROM rooms", nullptr, nullptr, &message);
  sqlite3_free(message);
  EXPECT_EQ(rc, SQLITE_READONLY);
  EXPECT_TRUE(lookup_room(db, "A1").has_value());
}

TEST(OpenMapDb, FileUriTextIsTakenAsAPlainRelativePath) {
  // "file:x?mode=rwc" must neither create a file nor open one read-write.
  ScratchDir dir;
  // The working directory belongs to the whole process, so it is put back before the expectations
  // run and before the scratch folder is removed.
  const fs::path old_cwd = fs::current_path();
  fs::current_path(dir.path());
  Result<MapDb> db = open_map_db("file:made.db?mode=rwc");
  const bool created = fs::exists(dir / "made.db");
  fs::current_path(old_cwd);
  EXPECT_FALSE(db.ok());
  EXPECT_FALSE(created);
}

TEST(OpenMapDb, TextFileOpensButEveryQueryIsEmpty) {
  ScratchDir dir;
  // SQLite does not check a file's content when opening it, only on first use. That is why the
  // open succeeds and the queries are the ones that find nothing.
  std::ofstream(dir / "notes.db") << "just some text, not a database\n";
  Result<MapDb> db = open_map_db((dir / "notes.db").string());
  ASSERT_TRUE(db.ok());
  EXPECT_FALSE(lookup_room(*db, "A1").has_value());
  EXPECT_TRUE(get_exits(*db, "A1").empty());
}

TEST(RowReading, ColumnsOfTheWrongKindDropTheRow) {
  // Seven rows go in and only 'ok' comes out. The others hold a fraction, text in a number column,
  // a blob as name, a NULL type, a blob as id, and invalid UTF-8: C3 starts a two-byte character,
  // but 28 cannot continue it. The blob is refused even though its bytes 41 42 would read as "AB".
  MapFile file(
      "INSERT INTO rooms VALUES ('ok',7,1,2,'Fine','t'),('real',7,1.5,2,'Real x','t'),"
      "('text',7,'x',2,'Text x','t'),('blob',7,1,2,X'4142','t'),('null',7,1,2,'No type',NULL),"
      "(X'4142',7,1,2,'Blob id','t'),('bad',7,1,2,CAST(X'C328' AS TEXT),'t');");
  MapDb db = file.open();
  std::vector<MapRoom> rooms = get_area(db, 7);
  ASSERT_EQ(rooms.size(), 1u);
  EXPECT_EQ(rooms[0], (MapRoom{"ok", 7, 1, 2, "Fine", "t"}));
  // The row with the blob id cannot be asked for in this list, so it is covered only by the count
  // of one above.
  for (const char* id : {"real", "text", "blob", "null", "bad"}) {
    EXPECT_FALSE(lookup_room(db, id).has_value()) << id;
  }
}

TEST(RowReading, NumbersReadAsTextUseSqliteTextForm) {
  MapFile file;
  MapDb db = file.open();
  std::vector<NpcItem> wares = get_npc_items(db, "n1");
  ASSERT_EQ(wares.size(), 2u);
  EXPECT_EQ(wares[0], (NpcItem{"n1", "Bread", "5", ""}));
  EXPECT_EQ(wares[1], (NpcItem{"n1", "apple", "1.5", "fresh"}));
  EXPECT_EQ(to_json(wares[1]),
            R"({"npc_id":"n1","item_name":"apple","sale_price":"1.5","special_note":"fresh"})");
}

TEST(RecordJson, KeysInFieldOrder) {
  EXPECT_EQ(to_json(MapRoom{"r\"1", -3, 4, 5, "Short", "type"}),
            R"({"room_id":"r\"1","map_id":-3,"xpos":4,"ypos":5,"room_short":"Short","room_type":"type"})");
  // The last two values, 3 and 4, do not appear in the JSON, so the record carries data that is
  // not part of the answer.
  ItemLocation location{"shop", "B1", "Baker", 1, "Bread", "4", "", 3, 4};
  EXPECT_EQ(to_json(location),
            R"({"source_type":"shop","room_id":"B1","room_short":"Baker","map_id":1,"item_name":"Bread","sale_price":"4","npc_name":""})");
  EXPECT_EQ(to_json(std::optional<MapRoom>()), "null");
  EXPECT_EQ(to_json(std::vector<RoomExit>{}), "[]");
}

// Start-up choice: which file ends up open, by the rooms it holds.
class StartupChoice : public ::testing::Test {
 protected:
  // Creates a map database under the expected file name with a single room on map 1. The room id
  // serves as a label for the folder, which chosen_room() reads back.
  fs::path place_db(const fs::path& folder, const std::string& room) {
    fs::create_directories(folder);
    const fs::path path = folder / kMapDbFileName;
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    const std::string sql = std::string(kMapSchema) + "INSERT INTO rooms VALUES ('" +
                            room + "',1,0,0,'x','t');";
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return path;
  }
  // Tells two outcomes apart: nullopt means that no database was opened, while "<empty>" means
  // that one was opened but gave no room on map 1.
  std::optional<std::string> chosen_room(const std::optional<std::string>& remembered) {
    std::optional<MapDb> db = choose_startup_map_db(
        remembered, map_data_folders(dir_ / "res", dir_ / "dev" / "src"));
    if (!db) return std::nullopt;
    std::vector<MapRoom> rooms = get_area(*db, 1);
    return rooms.empty() ? std::string("<empty>") : rooms[0].room_id;
  }
  ScratchDir dir_;
};

TEST_F(StartupChoice, RememberedPathWinsWhenItOpens) {
  place_db(dir_ / "res" / "_up_" / "vorl-data", "up");
  const fs::path own = place_db(dir_ / "own", "own");
  EXPECT_EQ(chosen_room(own.string()), "own");
}

// Places are filled from the lowest rank to the highest, and each new one takes over: "dev", then
// "res", then "up". With no file placed yet, a missing remembered path leaves nothing open.
TEST_F(StartupChoice, PlacesInOrderAfterAMissingRememberedPath) {
  EXPECT_EQ(chosen_room((dir_ / "gone.db").string()), std::nullopt);
  fs::create_directories(dir_ / "dev" / "src");
  place_db(dir_ / "dev" / "vorl-data", "dev");
  EXPECT_EQ(chosen_room((dir_ / "gone.db").string()), "dev");
  place_db(dir_ / "res" / "vorl-data", "res");
  EXPECT_EQ(chosen_room(std::nullopt), "res");
  place_db(dir_ / "res" / "_up_" / "vorl-data", "up");
  EXPECT_EQ(chosen_room(std::nullopt), "up");
}

TEST_F(StartupChoice, ANamedPipeIsNeverOpened) {
  const fs::path own = dir_ / "own.db";
  ASSERT_EQ(::mkfifo(own.c_str(), 0600), 0);
  place_db(dir_ / "res" / "vorl-data", "res");
  // A remembered path that is refused does not end the search; the shipped places are still tried,
  // and "res" is found.
  EXPECT_EQ(without_hanging(own, [&] { return chosen_room(own.string()); }), "res");
  // A pipe at the first shipped place exists, is refused, and ends the search.
  const fs::path shipped = dir_ / "res" / "_up_" / "vorl-data" / kMapDbFileName;
  fs::create_directories(shipped.parent_path());
  ASSERT_EQ(::mkfifo(shipped.c_str(), 0600), 0);
  EXPECT_EQ(without_hanging(shipped, [&] { return chosen_room(std::nullopt); }), std::nullopt);
}

TEST_F(StartupChoice, AFirstPlaceThatDoesNotOpenStopsTheSearch) {
  // This database is valid but ranks below the "_up_" place. There the first path that exists
  // decides, even if it cannot be opened, so this one is not reached.
  place_db(dir_ / "res" / "vorl-data", "res");
  // A folder in place of the file exists but does not open.
  fs::create_directories(dir_ / "res" / "_up_" / "vorl-data" / kMapDbFileName);
  EXPECT_EQ(chosen_room(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace korvath::vorl
