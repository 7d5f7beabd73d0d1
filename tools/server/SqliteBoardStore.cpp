/*
 * Keeps one row per player and level, holding the best score with its time and replay. Places are
 * not stored but worked out when asked, by counting the rows ahead or by numbering a sorted page.
 * One mutex guards the single connection, so calls on a store run one after another.
 */
#include "SqliteBoardStore.h"

#include <sqlite3.h>

#include <stdexcept>
#include <string>

#include "SaveStore.h"
#include "SqliteStatement.h"

namespace game_server {

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS board ("
    "  level_id INTEGER NOT NULL,"
    "  user_id INTEGER NOT NULL REFERENCES users(user_id),"
    "  score INTEGER NOT NULL,"
    "  reached_at INTEGER NOT NULL,"
    "  replay TEXT NOT NULL,"
    "  PRIMARY KEY (level_id, user_id));"
    "CREATE INDEX IF NOT EXISTS board_order ON board(level_id, score DESC, reached_at, user_id);";

// Places: score first, then who reached it first, then the user id so that no two rows tie.
constexpr const char* kBefore =
    "b.level_id = ?1 AND (b.score > ?3 OR (b.score = ?3 AND (b.reached_at < ?4 OR"
    " (b.reached_at = ?4 AND b.user_id < ?2))))";

// Messages of SQLite name the store they come from.
constexpr const char* kStore = "sqlite board";

}  // namespace

std::unique_ptr<SqliteBoardStore> SqliteBoardStore::Open(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  // Without the CREATE flag a missing file is an error, not a new empty database.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
    // The message is copied first because its text belongs to the handle. SQLite can leave a
    // handle even after a failed open, so it is closed either way.
    const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw StoreError("cannot open " + file.string() + " for the boards: " + message);
  }
  // The store owns the connection from here, so a failing statement below closes it through the
  // destructor.
  std::unique_ptr<SqliteBoardStore> store(new SqliteBoardStore(db));
  sqlite3_busy_timeout(db, 5000);
  store->Exec("PRAGMA synchronous=FULL;");
  // SQLite keeps this setting per connection. With it on, a row for a user missing from `users` is
  // refused.
  store->Exec("PRAGMA foreign_keys=ON;");
  store->Exec(kSchema);
  return store;
}

SqliteBoardStore::~SqliteBoardStore() { sqlite3_close(db_); }

void SqliteBoardStore::Exec(const char* sql) { SqliteStatement::Exec(db_, sql, kStore); }

// One statement inserts or improves. If 500 is stored at time 10, another 500 at time 20 changes
// nothing and returns false, so the earlier time keeps its place; 600 replaces score, time and
// replay together.
bool SqliteBoardStore::KeepBest(int64_t userId, int64_t levelId, int64_t score, std::string_view replay,
                                int64_t now) {
  std::lock_guard lock(mutex_);
  SqliteStatement upsert(db_,
                         "INSERT INTO board (level_id, user_id, score, reached_at, replay) VALUES (?1, ?2, ?3, ?4, ?5)"
                         " ON CONFLICT (level_id, user_id) DO UPDATE SET score = excluded.score,"
                         " reached_at = excluded.reached_at, replay = excluded.replay WHERE excluded.score > board.score", kStore);
  upsert.Bind(1, levelId).Bind(2, userId).Bind(3, score).Bind(4, now).Bind(5, replay);
  upsert.Step();
  // The count belongs to the connection's latest write, so it must be read before the lock is
  // released.
  return sqlite3_changes(db_) > 0;
}

std::optional<int64_t> SqliteBoardStore::Best(int64_t userId, int64_t levelId) {
  std::lock_guard lock(mutex_);
  SqliteStatement query(db_, "SELECT score FROM board WHERE level_id = ?1 AND user_id = ?2", kStore);
  query.Bind(1, levelId).Bind(2, userId);
  if (!query.Step()) return std::nullopt;
  return query.Int(0);
}

// Counts the rows ahead and adds one. Given 900, then 700 at time 5 and 700 at time 8, the last
// has two ahead and is third. Both queries run under one lock, so no KeepBest on this store comes
// between them.
std::optional<int64_t> SqliteBoardStore::PlaceOf(int64_t userId, int64_t levelId) {
  std::lock_guard lock(mutex_);
  SqliteStatement own(db_, "SELECT score, reached_at FROM board WHERE level_id = ?1 AND user_id = ?2", kStore);
  own.Bind(1, levelId).Bind(2, userId);
  if (!own.Step()) return std::nullopt;
  SqliteStatement before(db_, std::string("SELECT COUNT(*) FROM board b WHERE ") + kBefore, kStore);
  before.Bind(1, levelId).Bind(2, userId).Bind(3, own.Int(0)).Bind(4, own.Int(1));
  // COUNT(*) gives a row even when nothing matches, so the result of Step needs no check.
  before.Step();
  return before.Int(0) + 1;
}

// Places start at 1: firstPlace 11 with count 10 skips ten rows and numbers the rest 11 to 20. The
// sort must agree with kBefore, or a page and PlaceOf would give different places.
std::vector<BoardRow> SqliteBoardStore::Rows(int64_t levelId, int64_t firstPlace, int64_t count) {
  std::lock_guard lock(mutex_);
  SqliteStatement query(db_,
                        "SELECT b.user_id, u.user_name, b.score FROM board b JOIN users u ON u.user_id = b.user_id"
                        " WHERE b.level_id = ?1 ORDER BY b.score DESC, b.reached_at, b.user_id LIMIT ?2 OFFSET ?3", kStore);
  query.Bind(1, levelId).Bind(2, count).Bind(3, firstPlace - 1);
  std::vector<BoardRow> rows;
  while (query.Step()) {
    rows.push_back({firstPlace + static_cast<int64_t>(rows.size()), query.Int(0), query.Text(1), query.Int(2)});
  }
  return rows;
}

int64_t SqliteBoardStore::Count(int64_t levelId) {
  std::lock_guard lock(mutex_);
  SqliteStatement query(db_, "SELECT COUNT(*) FROM board WHERE level_id = ?1", kStore);
  query.Bind(1, levelId);
  query.Step();
  return query.Int(0);
}

}  // namespace game_server
