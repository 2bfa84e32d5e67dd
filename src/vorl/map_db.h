// The one read-only connection to the map database file, the statement helper
// every map query uses (prepare, bind by number, step, read typed columns), and
// the start-up choice of the file. A MapDb is opened without SQLite's own mutex:
// one user at a time (the map commands lend it out under a lock of their own).
// It keeps the route graph of the file's exits, read at the open and read again
// when the file has changed since; a graph once handed out is immutable and may be
// searched by any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "vorl/route_graph.h"

struct sqlite3;
struct sqlite3_stmt;

namespace korvath {
class PathResolver;
}  // namespace korvath

namespace korvath::vorl {

inline constexpr std::string_view kMapDbFileName = "_vorlmap_database.db";
inline constexpr std::string_view kMapDataFolder = "vorl-data";

class MapDb {
 public:
  MapDb(MapDb&& other) noexcept
      : db_(std::exchange(other.db_, nullptr)),
        routes_(std::move(other.routes_)),
        routes_version_(other.routes_version_) {}
  MapDb& operator=(MapDb&& other) noexcept;
  MapDb(const MapDb&) = delete;
  MapDb& operator=(const MapDb&) = delete;
  ~MapDb();

  sqlite3* handle() const { return db_; }
  // Every exit of the file as it is now: the kept graph while the file's data
  // version is the one it was read at, else read afresh (another connection has
  // changed the file, or the version could not be read). Empty when the exits
  // cannot be read.
  const std::shared_ptr<const RouteGraph>& routes();
  // SQLite's data version of the connection: it moves when another connection
  // commits a change to the file. Nullopt when it cannot be read.
  std::optional<int64_t> data_version() const;

 private:
  friend Result<MapDb> open_map_db(std::string_view path);
  explicit MapDb(sqlite3* db) : db_(db) {}
  void read_routes();

  sqlite3* db_;
  std::shared_ptr<const RouteGraph> routes_;
  // The data version the graph was read at; nullopt when the read was incomplete.
  std::optional<int64_t> routes_version_;
};

// Opens the file read-only (never creating it), busy timeout 5000 ms, and reads
// its exits into the route graph. Only a regular file (links followed) is opened:
// anything else, such as a named pipe whose first read would block for ever, is
// refused. The content is not checked: a file that holds no map opens, and its
// queries then come back empty. Error: "Failed to open Vorl DB: {cause}".
Result<MapDb> open_map_db(std::string_view path);

// One prepared statement, finalized when the object goes away.
class Statement {
 public:
  enum class Step { Row, Done, Error };

  // Nullopt when SQLite cannot prepare the text.
  static std::optional<Statement> prepare(const MapDb& db, std::string_view sql);

  Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}
  Statement& operator=(Statement&&) = delete;
  ~Statement();

  bool bind_text(int index, std::string_view value);
  bool bind_int(int index, int64_t value);
  Step step();

  // A TEXT value holding valid UTF-8; nullopt for any other value.
  std::optional<std::string> text(int column) const;
  // A TEXT value's bytes, unchecked and uncopied, valid until the next step.
  std::optional<std::string_view> text_bytes(int column) const;
  // An INTEGER value; nullopt for any other value.
  std::optional<int64_t> integer(int column) const;

 private:
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  sqlite3_stmt* stmt_;
};

// Reads every row through `convert` (which answers nullopt for a row that does
// not convert, so the row is skipped); a stepping error ends the list.
template <class T, class Convert>
std::vector<T> read_rows(Statement& stmt, Convert convert) {
  std::vector<T> out;
  while (stmt.step() == Statement::Step::Row) {
    if (std::optional<T> row = convert(stmt)) out.push_back(std::move(*row));
  }
  return out;
}

// The first row through `convert`; nullopt when there is none, it fails, or
// the step fails.
template <class T, class Convert>
std::optional<T> read_first_row(Statement& stmt, Convert convert) {
  if (stmt.step() != Statement::Step::Row) return std::nullopt;
  return convert(stmt);
}

// Where shipped map data is looked for: each shipped folder (the resource
// folder's "_up_", the resource folder, the development folder's parent) joined
// with "vorl-data". Missing inputs drop their places.
std::vector<std::filesystem::path> map_data_folders(
    const std::optional<std::filesystem::path>& resource_dir,
    const std::optional<std::filesystem::path>& dev_dir);

// True when the path's metadata can be read (links followed).
bool path_exists(const std::filesystem::path& path);

// The start-up choice: the remembered path when it opens, else the first
// existing file of the shipped places (opened or not: later places are not
// tried). Every failure is silent.
std::optional<MapDb> choose_startup_map_db(const std::optional<std::string>& remembered_path,
                                           const std::vector<std::filesystem::path>& data_folders);

// choose_startup_map_db with the remembered path (the settings' vorl_db_path) and
// the shell's folders.
std::optional<MapDb> open_startup_map_db(const std::optional<std::string>& remembered_path,
                                         const PathResolver& paths);

}  // namespace korvath::vorl
