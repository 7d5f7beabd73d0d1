#include "SqliteSaveStore.h"

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace game_server {

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS users ("
    "  user_id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  kind TEXT NOT NULL,"
    "  identity TEXT NOT NULL,"
    "  user_name TEXT NOT NULL DEFAULT '',"
    "  per_data TEXT NOT NULL DEFAULT '',"
    "  UNIQUE (kind, identity));"
    "CREATE TABLE IF NOT EXISTS sessions ("
    "  token_hash TEXT PRIMARY KEY,"
    "  user_id INTEGER NOT NULL REFERENCES users(user_id),"
    "  expires_at INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS sessions_expiry ON sessions(expires_at);";

// Sessions are counted per user in the order they were issued (seq counts up per user). Files of
// before the limit on live sessions lack the column: it is added, their sessions count as oldest.
constexpr const char* kSessionOrder =
    "CREATE INDEX IF NOT EXISTS sessions_user ON sessions(user_id, seq);";

// A statement that SQLite refused for its content (a constraint, a type) is a fault of ours; the
// rest (busy, I/O, full disk, damaged file) is the storage failing.
bool IsStorageFailure(int code) {
  switch (code & 0xFF) {
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
    case SQLITE_RANGE:
    case SQLITE_TOOBIG:
    case SQLITE_MISUSE:
      return false;
    default:
      return true;
  }
}

// A prepared statement that finalises itself.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) Fail("prepare");
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, std::string_view text) {
    if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
      Fail("bind");
    return *this;
  }
  Statement& Bind(int index, int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) Fail("bind");
    return *this;
  }
  // True while a row is available.
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) Fail("step");
    return false;
  }
  int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  std::string Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
  }

 private:
  [[noreturn]] void Fail(const char* what) const {
    const std::string message = std::string("sqlite ") + what + ": " + sqlite3_errmsg(db_);
    if (IsStorageFailure(sqlite3_extended_errcode(db_))) throw StoreError(message);
    throw std::runtime_error(message);
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

std::unique_ptr<SqliteSaveStore> SqliteSaveStore::Open(const std::filesystem::path& file) {
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw StoreError("cannot open " + file.string() + ": " + message);
  }
  std::unique_ptr<SqliteSaveStore> store(new SqliteSaveStore(db));
  sqlite3_busy_timeout(db, 5000);
  store->Exec("PRAGMA journal_mode=WAL;");
  // FULL: every commit is synced, so an answered update survives power loss as well as a crash.
  store->Exec("PRAGMA synchronous=FULL;");
  store->Exec("PRAGMA foreign_keys=ON;");
  store->Exec(kSchema);
  store->AddSessionOrder();
  return store;
}

SqliteSaveStore::~SqliteSaveStore() { sqlite3_close(db_); }

void SqliteSaveStore::AddSessionOrder() {
  // Immediate: two processes opening one file at once do not both add the column.
  Exec("BEGIN IMMEDIATE;");
  try {
    Statement column(db_, "SELECT 1 FROM pragma_table_info('sessions') WHERE name = 'seq'");
    if (!column.Step()) Exec("ALTER TABLE sessions ADD COLUMN seq INTEGER NOT NULL DEFAULT 0;");
    Exec(kSessionOrder);
    Exec("COMMIT;");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
    throw;
  }
}

void SqliteSaveStore::Exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    throw StoreError("sqlite: " + message);
  }
}

int64_t SqliteSaveStore::LoginUser(std::string_view kind, std::string_view identity, std::string_view userName) {
  std::lock_guard lock(mutex_);
  Statement upsert(db_,
                   "INSERT INTO users (kind, identity, user_name) VALUES (?1, ?2, ?3) "
                   "ON CONFLICT (kind, identity) DO UPDATE SET user_name = excluded.user_name "
                   "RETURNING user_id");
  upsert.Bind(1, kind).Bind(2, identity).Bind(3, userName);
  if (!upsert.Step()) throw StoreError("sqlite: login returned no user");
  const int64_t userId = upsert.Int(0);
  while (upsert.Step()) {
  }
  return userId;
}

void SqliteSaveStore::AddSession(std::string_view tokenHash, int64_t userId, int64_t expiresAt, int64_t now,
                                 int maxLive) {
  std::lock_guard lock(mutex_);
  // One transaction: one sync of the journal for the three statements.
  Exec("BEGIN IMMEDIATE;");
  try {
    Statement drop(db_, "DELETE FROM sessions WHERE expires_at <= ?1");
    drop.Bind(1, now).Step();
    Statement insert(db_,
                     "INSERT INTO sessions (token_hash, user_id, expires_at, seq) VALUES (?1, ?2, ?3, "
                     "(SELECT COALESCE(MAX(seq), 0) + 1 FROM sessions WHERE user_id = ?2))");
    insert.Bind(1, tokenHash).Bind(2, userId).Bind(3, expiresAt).Step();
    Statement trim(db_,
                   "DELETE FROM sessions WHERE user_id = ?1 AND seq <= "
                   "(SELECT seq FROM sessions WHERE user_id = ?1 ORDER BY seq DESC LIMIT 1 OFFSET ?2)");
    trim.Bind(1, userId).Bind(2, static_cast<int64_t>(maxLive)).Step();
    Exec("COMMIT;");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
    throw;
  }
}

std::optional<int64_t> SqliteSaveStore::SessionUser(std::string_view tokenHash, int64_t now) {
  std::lock_guard lock(mutex_);
  Statement select(db_, "SELECT user_id FROM sessions WHERE token_hash = ?1 AND expires_at > ?2");
  select.Bind(1, tokenHash).Bind(2, now);
  if (!select.Step()) return std::nullopt;
  return select.Int(0);
}

std::optional<std::string> SqliteSaveStore::ReadPerData(int64_t userId) {
  std::lock_guard lock(mutex_);
  Statement select(db_, "SELECT per_data FROM users WHERE user_id = ?1");
  select.Bind(1, userId);
  if (!select.Step()) return std::nullopt;
  return select.Text(0);
}

bool SqliteSaveStore::WritePerData(int64_t userId, std::string_view perData) {
  std::lock_guard lock(mutex_);
  Statement update(db_, "UPDATE users SET per_data = ?1 WHERE user_id = ?2");
  update.Bind(1, perData).Bind(2, userId).Step();
  return sqlite3_changes(db_) > 0;
}

}  // namespace game_server
