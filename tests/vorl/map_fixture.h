// A real map database file for the map tests: the six tables in a scratch
// folder, filled by plain SQL through a writable connection of the test's own.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "support/scratch_dir.h"
#include "vorl/map_db.h"
#include "vorl/map_schema.h"

namespace korvath::testing {

// A small world on two maps. N1 has a NULL room_type; B1->D1 has a NULL
// guessed; npc n4 has a NULL name; shop room ZZ is not in rooms.
inline constexpr const char* kSmallWorld =
    "INSERT INTO rooms VALUES ('A1',1,0,0,'Market Square','street'),"
    "('B1',1,1,0,'Baker Street','shop'),('C1',1,0,1,'Cellar 50% off','indoors'),"
    "('D1',1,3,3,'Dock_side','street'),('N1',1,5,5,'Nameless',NULL),"
    "('E2',2,0,0,'Elm Lane Tavern','inn'),('3A9F0C77',2,1,1,'Hex Room','room');"
    "INSERT INTO room_exits VALUES ('A1','B1','east',0),('B1','A1','west',0),"
    "('A1','C1','south',0),('C1','D1','down',1),('D1','E2','portal',0),('B1','D1','alley',NULL),"
    "('ZZ','A1','ghost',0);"
    "INSERT INTO npc_info VALUES ('n1',1,'Dr. Jones','B1'),('n2',1,'Mr Smith','A1'),"
    "('n3',2,'Barkeep','E2'),('n4',1,NULL,'B1');"
    "INSERT INTO npc_items VALUES ('n1','Bread',5,NULL),('n1','apple',1.5,'fresh'),"
    "('n3','Ale',2,'cold'),('n9','Ghost',1,'');"
    "INSERT INTO shop_items VALUES ('B1','Bread',4),('D1','Bread',NULL),('ZZ','Bread',7);"
    "INSERT INTO items VALUES ('Bread','Loaf',1,4,NULL),('Ale','Drink',NULL,2,'tavern'),"
    "('apple',NULL,0.5,1,''),('Rope 50%','Long',2,3,'');";

class MapFile {
 public:
  // A database with the schema and `sql` run after it (no tables when `schema` is false).
  explicit MapFile(const std::string& sql = kSmallWorld, bool schema = true)
      : path_(dir_ / "_vorlmap_database.db") {
    change((schema ? std::string(vorl::kMapSchema) : std::string()) + sql);
  }

  // Runs `sql` through a writable connection of its own, as another program would.
  void change(const std::string& sql) const {
    sqlite3* db = nullptr;
    if (sqlite3_open(path_.c_str(), &db) != SQLITE_OK) throw std::runtime_error("open fixture");
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    const std::string error = message ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error("fixture SQL: " + error);
  }

  const std::filesystem::path& path() const { return path_; }
  const std::filesystem::path& folder() const { return dir_.path(); }
  vorl::MapDb open() const { return std::move(*vorl::open_map_db(path_.string())); }

 private:
  ScratchDir dir_;
  std::filesystem::path path_;
};

}  // namespace korvath::testing
