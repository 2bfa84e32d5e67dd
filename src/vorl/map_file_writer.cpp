/*
 * Builds a new SQLite map file inside a single transaction. create() makes the tables in a ".part"
 * file and begins the transaction, the add() overloads share one insert path that prepares each
 * SQL text once, and finish() commits, closes and renames. The first failed insert is kept as text
 * and turns later inserts into no-ops. A null db_ marks an object that was moved from or closed,
 * and its destructor then touches no file.
 */
#include "vorl/map_file_writer.h"

#include <sqlite3.h>

#include <cstdint>
#include <string_view>
#include <system_error>

#include "vorl/map_schema.h"

namespace korvath::vorl {

namespace fs = std::filesystem;

namespace {

std::string sqlite_error(sqlite3* db, std::string_view what) {
  return std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
}

// SQLITE_STATIC makes SQLite borrow the bytes, so the string must outlive the step; insert()
// clears the bindings before it returns.
bool bind(sqlite3_stmt* stmt, int index, const std::string& value) {
  return sqlite3_bind_text64(stmt, index, value.data(), value.size(), SQLITE_STATIC,
                             SQLITE_UTF8) == SQLITE_OK;
}

bool bind(sqlite3_stmt* stmt, int index, int64_t value) {
  return sqlite3_bind_int64(stmt, index, value) == SQLITE_OK;
}

}  // namespace

Result<MapFileWriter> MapFileWriter::create(const fs::path& target) {
  fs::path temp = target;
  // "map.db" becomes "map.db.part" in the same folder, so the final rename stays within one
  // directory.
  temp += ".part";
  std::error_code ec;
  // A leftover file would already hold the tables and make CREATE TABLE fail.
  fs::remove(temp, ec);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
          SQLITE_OK ||
      sqlite3_exec(db, kMapSchema, nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
    // The message belongs to the connection, so it is copied before the close.
    Error error = make_error(sqlite_error(db, "Cannot create " + temp.string()));
    sqlite3_close_v2(db);
    fs::remove(temp, ec);
    return error;
  }
  return MapFileWriter(target, std::move(temp), db);
}

MapFileWriter::MapFileWriter(MapFileWriter&& other) noexcept
    : target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      db_(std::exchange(other.db_, nullptr)),
      statements_(std::move(other.statements_)),
      error_(std::move(other.error_)) {
  other.statements_.clear();
}

MapFileWriter::~MapFileWriter() {
  if (!db_) return;
  close();
  std::error_code ec;
  fs::remove(temp_, ec);
}

void MapFileWriter::close() {
  // Statements go first: sqlite3_close_v2 keeps the connection alive while one is unfinalized.
  for (const auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
  statements_.clear();
  sqlite3_close_v2(std::exchange(db_, nullptr));
}

template <class... Values>
void MapFileWriter::insert(const char* sql, const Values&... values) {
  if (!error_.empty()) return;
  // Keyed by the literal's address, not its text. A first use inserts null, which the prepare
  // fills through the reference.
  sqlite3_stmt*& stmt = statements_[sql];
  if (!stmt && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
                   SQLITE_OK) {
    error_ = sqlite_error(db_, sql);
    return;
  }
  int index = 0;
  // The fold runs left to right, so the first value binds to ?1, and it stops at the first
  // failure.
  const bool bound = (bind(stmt, ++index, values) && ...);
  if (!bound || sqlite3_step(stmt) != SQLITE_DONE) error_ = sqlite_error(db_, sql);
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
}

void MapFileWriter::add(const MapRoom& r) {
  insert("INSERT INTO rooms VALUES (?1, ?2, ?3, ?4, ?5, ?6)", r.room_id, r.map_id, r.xpos,
         r.ypos, r.room_short, r.room_type);
}

void MapFileWriter::add(const RoomExit& e) {
  insert("INSERT INTO room_exits VALUES (?1, ?2, ?3, ?4)", e.room_id, e.connect_id, e.exit,
         e.guessed);
}

void MapFileWriter::add(const NpcInfo& n) {
  insert("INSERT INTO npc_info VALUES (?1, ?2, ?3, ?4)", n.npc_id, n.map_id, n.npc_name,
         n.room_id);
}

void MapFileWriter::add(const NpcItem& i) {
  insert("INSERT INTO npc_items VALUES (?1, ?2, ?3, ?4)", i.npc_id, i.item_name, i.sale_price,
         i.special_note);
}

void MapFileWriter::add(const ShopItem& s) {
  insert("INSERT INTO shop_items VALUES (?1, ?2, ?3)", s.room_id, s.item_name, s.sale_price);
}

void MapFileWriter::add(const ItemInfo& i) {
  insert("INSERT INTO items VALUES (?1, ?2, ?3, ?4, ?5)", i.item_name, i.description, i.weight,
         i.dollar_value, i.special_find_note);
}

Status MapFileWriter::finish() {
  // After a failed insert nothing is committed, and closing rolls the transaction back.
  if (error_.empty() && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    error_ = sqlite_error(db_, "Cannot write " + temp_.string());
  }
  close();
  std::error_code ec;
  if (error_.empty()) fs::rename(temp_, target_, ec);
  if (ec) error_ = "Cannot rename " + temp_.string() + ": " + ec.message();
  if (error_.empty()) return {};
  // close() has already nulled db_, so the destructor would not remove the temporary file.
  fs::remove(temp_, ec);
  return make_error(error_);
}

}  // namespace korvath::vorl
