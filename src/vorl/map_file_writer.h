// Writes a new map database file: the tables, then the rows in the order they are
// added, all in one transaction, so the queries later read them in that order.
// The rows go to a temporary file beside the target that finish() renames into
// place: a failed run never leaves half a map. For the tools, tests and benchmarks
// that make map files; the program itself only reads them. One thread at a time.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "base/result.h"
#include "vorl/map_records.h"

struct sqlite3;
struct sqlite3_stmt;

namespace korvath::vorl {

class MapFileWriter {
 public:
  static Result<MapFileWriter> create(const std::filesystem::path& target);

  MapFileWriter(MapFileWriter&& other) noexcept;
  MapFileWriter& operator=(MapFileWriter&&) = delete;
  // Removes the temporary file unless finish() succeeded.
  ~MapFileWriter();

  // A row that fails is remembered and answered by finish().
  void add(const MapRoom& room);
  void add(const RoomExit& exit);
  void add(const NpcInfo& npc);
  void add(const NpcItem& ware);
  void add(const ShopItem& ware);
  void add(const ItemInfo& item);

  // Commits the rows and renames the file over the target.
  Status finish();

 private:
  MapFileWriter(std::filesystem::path target, std::filesystem::path temp, sqlite3* db)
      : target_(std::move(target)), temp_(std::move(temp)), db_(db) {}
  template <class... Values>
  void insert(const char* sql, const Values&... values);
  void close();

  std::filesystem::path target_;
  std::filesystem::path temp_;
  sqlite3* db_;
  std::map<const char*, sqlite3_stmt*> statements_;  // one per insert text
  std::string error_;
};

}  // namespace korvath::vorl
