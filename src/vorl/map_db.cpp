#include "vorl/map_db.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include "base/utf8.h"
#include "host/app_handle.h"
#include "host/shipped_folders.h"

namespace korvath::vorl {

namespace fs = std::filesystem;

namespace {

constexpr int kOpenFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
constexpr int kBusyTimeoutMs = 5000;
// The connection's page cache (SQLite's default is 2 MiB): large enough for a
// large map file whole, so that a query that scans a table (the file has no
// indexes) reads memory, not the file, while the file stays unchanged.
constexpr const char* kCacheSize = "PRAGMA cache_size = -32768";  // KiB

Error open_failure(std::string_view cause) {
  return make_error("Failed to open Vorl DB: " + std::string(cause));
}

}  // namespace

MapDb& MapDb::operator=(MapDb&& other) noexcept {
  if (this != &other) {
    if (db_) sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
    routes_ = std::move(other.routes_);
    routes_version_ = other.routes_version_;
  }
  return *this;
}

const std::shared_ptr<const RouteGraph>& MapDb::routes() {
  if (!routes_version_ || data_version() != routes_version_) read_routes();
  return routes_;
}

std::optional<int64_t> MapDb::data_version() const {
  std::optional<Statement> stmt = Statement::prepare(*this, "PRAGMA data_version");
  if (!stmt || stmt->step() != Statement::Step::Row) return std::nullopt;
  return stmt->integer(0);
}

// Every exit row in the order SQLite yields them; a row with a column that is not
// text is skipped, a stepping error ends the reading with the rows so far. The
// version is read first: a change committed during the reading moves it again.
void MapDb::read_routes() {
  std::optional<int64_t> version = data_version();
  RouteGraph::Builder graph;
  std::optional<Statement> stmt = Statement::prepare(*this, "SELECT room_id, connect_id, exit FROM room_exits");
  Statement::Step step = Statement::Step::Error;
  while (stmt && (step = stmt->step()) == Statement::Step::Row) {
    const auto room_id = stmt->text(0);
    const auto connect_id = stmt->text(1);
    const auto exit = stmt->text(2);
    if (room_id && connect_id && exit) graph.add_exit(*room_id, *connect_id, *exit);
  }
  routes_ = std::make_shared<const RouteGraph>(std::move(graph).build());
  routes_version_ = step == Statement::Step::Done ? version : std::nullopt;
}

MapDb::~MapDb() {
  if (db_) sqlite3_close_v2(db_);
}

Result<MapDb> open_map_db(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) {
    return open_failure("path contains a nul byte");
  }
  // A relative path that reads like a "file:" URI stays a plain path, so no
  // query parameter in it can change how the file is opened.
  std::string name(path);
  if (name.starts_with("file:")) name.insert(0, "./");
  // A missing file is left to SQLite, whose message names the cause.
  struct stat info {};
  if (::stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    return open_failure("not a regular file");
  }
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(name.c_str(), &db, kOpenFlags, nullptr);
  if (rc != SQLITE_OK) {
    std::string cause = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return open_failure(cause);
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_exec(db, kCacheSize, nullptr, nullptr, nullptr);
  MapDb map(db);
  map.read_routes();
  return map;
}

std::optional<Statement> Statement::prepare(const MapDb& db, std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  if (!db.handle() ||
      sqlite3_prepare_v2(db.handle(), sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) !=
          SQLITE_OK ||
      !stmt) {
    sqlite3_finalize(stmt);
    return std::nullopt;
  }
  return Statement(stmt);
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

bool Statement::bind_text(int index, std::string_view value) {
  return sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                             SQLITE_UTF8) == SQLITE_OK;
}

bool Statement::bind_int(int index, int64_t value) {
  return sqlite3_bind_int64(stmt_, index, value) == SQLITE_OK;
}

Statement::Step Statement::step() {
  switch (sqlite3_step(stmt_)) {
    case SQLITE_ROW:
      return Step::Row;
    case SQLITE_DONE:
      return Step::Done;
    default:
      return Step::Error;
  }
}

std::optional<std::string_view> Statement::text_bytes(int column) const {
  if (sqlite3_column_type(stmt_, column) != SQLITE_TEXT) return std::nullopt;
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  const int size = sqlite3_column_bytes(stmt_, column);
  return bytes ? std::string_view(bytes, static_cast<size_t>(size)) : std::string_view();
}

std::optional<std::string> Statement::text(int column) const {
  std::optional<std::string_view> value = text_bytes(column);
  if (!value || invalid_utf8_at(*value)) return std::nullopt;
  return std::string(*value);
}

std::optional<int64_t> Statement::integer(int column) const {
  if (sqlite3_column_type(stmt_, column) != SQLITE_INTEGER) return std::nullopt;
  return sqlite3_column_int64(stmt_, column);
}

std::vector<fs::path> map_data_folders(const std::optional<fs::path>& resource_dir,
                                       const std::optional<fs::path>& dev_dir) {
  std::vector<fs::path> folders = shipped_folders(resource_dir, dev_dir);
  for (fs::path& folder : folders) folder /= kMapDataFolder;
  return folders;
}

bool path_exists(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

std::optional<MapDb> choose_startup_map_db(const std::optional<std::string>& remembered_path,
                                           const std::vector<fs::path>& data_folders) {
  if (remembered_path) {
    if (Result<MapDb> db = open_map_db(*remembered_path)) return std::move(*db);
  }
  for (const fs::path& folder : data_folders) {
    const fs::path candidate = folder / kMapDbFileName;
    if (!path_exists(candidate)) continue;
    Result<MapDb> db = open_map_db(candidate.string());
    if (!db) return std::nullopt;
    return std::move(*db);
  }
  return std::nullopt;
}

std::optional<MapDb> open_startup_map_db(const std::optional<std::string>& remembered_path,
                                         const PathResolver& paths) {
  return choose_startup_map_db(remembered_path, map_data_folders(paths.resource_dir(), paths.dev_dir()));
}

}  // namespace korvath::vorl
