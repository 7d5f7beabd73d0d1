/*
 * Stores users, saves and sessions, with one connection for writing and a small pool for reading.
 * A write is a function handed to Submit; the writer thread commits such functions in batches, and
 * the caller sleeps until its batch is committed. Reads skip the queue and borrow a pooled
 * connection, which WAL mode lets them use while a commit is under way. Once Open has started the
 * writer, db_ is that thread's until the destructor has joined it.
 */
#include "SqliteSaveStore.h"

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "SqliteStatement.h"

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

sqlite3* OpenConnection(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw StoreError("cannot open " + file.string() + ": " + message);
  }
  // Another process on the same file may hold the write lock for a moment.
  sqlite3_busy_timeout(db, 5000);
  return db;
}

}  // namespace

// A read connection taken from the pool for one statement.
class SqliteSaveStore::Reader {
 public:
  // May block until a connection is free. If acquiring throws, the destructor does not run and
  // nothing is given back.
  explicit Reader(SqliteSaveStore& store) : store_(store), db_(store.AcquireReader()) {}
  ~Reader() { store_.ReleaseReader(db_); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  sqlite3* get() const { return db_; }

 private:
  SqliteSaveStore& store_;
  sqlite3* db_;
};

std::unique_ptr<SqliteSaveStore> SqliteSaveStore::Open(const std::filesystem::path& file) {
  std::error_code ec;
  // The error code is not looked at: if the folder cannot be made, opening the file fails and
  // reports it.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  std::unique_ptr<SqliteSaveStore> store(new SqliteSaveStore(file, OpenConnection(file)));
  SqliteStatement::Exec(store->db_, "PRAGMA journal_mode=WAL;");
  // FULL: every commit is synced, so an answered update survives power loss as well as a crash.
  SqliteStatement::Exec(store->db_, "PRAGMA synchronous=FULL;");
  // Set on the writing connection alone, as the pooled ones only select.
  SqliteStatement::Exec(store->db_, "PRAGMA foreign_keys=ON;");
  SqliteStatement::Exec(store->db_, kSchema);
  store->AddSessionOrder();
  // Started last, so the setup above has db_ to itself. The raw pointer stays valid because the
  // destructor joins the thread before the members go.
  store->writer_ = std::thread([raw = store.get()] { raw->WriteBatches(); });
  return store;
}

SqliteSaveStore::~SqliteSaveStore() {
  writes_.Stop();
  // The thread is missing when Open failed during setup, hence the test. Joining must come before
  // the closes, since the writer may still be using db_.
  if (writer_.joinable()) writer_.join();
  for (sqlite3* reader : allReaders_) sqlite3_close(reader);
  sqlite3_close(db_);
}

void SqliteSaveStore::AddSessionOrder() {
  // Immediate: two processes opening one file at once do not both add the column.
  SqliteStatement::Exec(db_, "BEGIN IMMEDIATE;");
  try {
    SqliteStatement column(db_, "SELECT 1 FROM pragma_table_info('sessions') WHERE name = 'seq'");
    // New files take this path as well, because kSchema creates sessions without seq. Existing
    // rows get 0, below the 1 that a user's first numbered session receives.
    if (!column.Step()) SqliteStatement::Exec(db_, "ALTER TABLE sessions ADD COLUMN seq INTEGER NOT NULL DEFAULT 0;");
    // The index names seq, so it cannot be created with kSchema, before the column exists.
    SqliteStatement::Exec(db_, kSessionOrder);
    SqliteStatement::Exec(db_, "COMMIT;");
  } catch (...) {
    // Its own result is ignored so that the first error is the one passed on.
    sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
    throw;
  }
}

// Runs `apply` on the writer thread and rethrows here whatever failed. Because the caller waits,
// `apply` may capture its locals by reference. It must not call Submit itself: the writer would
// wait for its own answer.
void SqliteSaveStore::Submit(std::function<void(sqlite3*)> apply) {
  Write write{std::move(apply), {}};
  std::future<void> committed = write.done.get_future();
  if (!writes_.Push(write)) throw StoreError("sqlite: shutting down");
  committed.get();
}

// Writes that queue up during one commit share the next, up to kMaxBatch, and so share its disk
// sync. An empty batch is the signal to end.
void SqliteSaveStore::WriteBatches() {
  while (true) {
    std::vector<Write> batch = writes_.TakeBatch(kMaxBatch);
    if (batch.empty()) return;
    CommitBatch(batch);
  }
}

// Each promise must be answered exactly once, as a second answer throws; that is why each failAll
// is followed by a return.
void SqliteSaveStore::CommitBatch(std::vector<Write>& batch) {
  const auto failAll = [&batch](const std::exception_ptr& why) {
    for (Write& write : batch) write.done.set_exception(why);
  };
  try {
    // Takes the write lock up front, so a lock held elsewhere shows before any write has been
    // applied.
    SqliteStatement::Exec(db_, "BEGIN IMMEDIATE;");
  } catch (...) {
    failAll(std::current_exception());
    return;
  }
  // Each write in a savepoint of its own: one refused write leaves the others of its batch alone.
  std::vector<std::exception_ptr> refused(batch.size());
  for (size_t i = 0; i < batch.size(); ++i) {
    try {
      SqliteStatement::Exec(db_, "SAVEPOINT one;");
      batch[i].apply(db_);
      SqliteStatement::Exec(db_, "RELEASE one;");
    } catch (...) {
      // The storage failing (I/O, a full disk) can end the whole transaction, and the writes
      // before this one with it.
      if (sqlite3_get_autocommit(db_)) {
        failAll(std::current_exception());
        return;
      }
      // Held back until the commit is decided. If the second of three writes throws, the first and
      // third are still committed and only the second caller sees the error.
      refused[i] = std::current_exception();
      // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE then removes it.
      sqlite3_exec(db_, "ROLLBACK TO one; RELEASE one;", nullptr, nullptr, nullptr);
    }
  }
  if (sqlite3_exec(db_, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) {
    // Read before the rollback, which would replace the connection's error text.
    const std::string message = std::string("sqlite: commit failed: ") + sqlite3_errmsg(db_);
    // A failed commit can leave the transaction open, and the next batch's BEGIN would then fail.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
    failAll(std::make_exception_ptr(StoreError(message)));
    return;
  }
  // Answered only now: each write of the batch is on the disk.
  for (size_t i = 0; i < batch.size(); ++i) {
    if (refused[i]) {
      batch[i].done.set_exception(refused[i]);
    } else {
      batch[i].done.set_value();
    }
  }
}

sqlite3* SqliteSaveStore::AcquireReader() {
  std::unique_lock lock(readersMutex_);
  // Waits only when kMaxReaders connections exist and none is idle; until then connections are
  // opened as needed.
  readerFree_.wait(lock, [this] { return !idleReaders_.empty() || allReaders_.size() < kMaxReaders; });
  if (!idleReaders_.empty()) {
    sqlite3* reader = idleReaders_.back();
    idleReaders_.pop_back();
    return reader;
  }
  // Opened under the lock, so two callers cannot both take the last free slot. If opening throws,
  // the pool is unchanged.
  sqlite3* reader = OpenConnection(file_);
  allReaders_.push_back(reader);
  return reader;
}

void SqliteSaveStore::ReleaseReader(sqlite3* reader) {
  {
    std::lock_guard lock(readersMutex_);
    idleReaders_.push_back(reader);
  }
  // One connection came back, so one waiter is woken, after the lock is released.
  readerFree_.notify_one();
}

int64_t SqliteSaveStore::LoginUser(std::string_view kind, std::string_view identity, std::string_view userName) {
  int64_t userId = 0;
  Submit([&](sqlite3* db) {
    // Updating the name on conflict also makes RETURNING give the id of an existing user, which DO
    // NOTHING would not. The save text is not touched.
    SqliteStatement upsert(db,
                     "INSERT INTO users (kind, identity, user_name) VALUES (?1, ?2, ?3) "
                     "ON CONFLICT (kind, identity) DO UPDATE SET user_name = excluded.user_name "
                     "RETURNING user_id");
    upsert.Bind(1, kind).Bind(2, identity).Bind(3, userName);
    if (!upsert.Step()) throw StoreError("sqlite: login returned no user");
    userId = upsert.Int(0);
    // Steps to the end so that the statement is finished before its savepoint is released.
    while (upsert.Step()) {
    }
  });
  return userId;
}

void SqliteSaveStore::AddSession(std::string_view tokenHash, int64_t userId, int64_t expiresAt, int64_t now,
                                 int maxLive) {
  // The three statements share one savepoint, so a failure in one undoes them together.
  Submit([&](sqlite3* db) {
    // The exact opposite of SessionUser's test: a session with expires_at equal to now has expired
    // in both.
    SqliteStatement drop(db, "DELETE FROM sessions WHERE expires_at <= ?1");
    drop.Bind(1, now).Step();
    SqliteStatement insert(db,
                     "INSERT INTO sessions (token_hash, user_id, expires_at, seq) VALUES (?1, ?2, ?3, "
                     "(SELECT COALESCE(MAX(seq), 0) + 1 FROM sessions WHERE user_id = ?2))");
    insert.Bind(1, tokenHash).Bind(2, userId).Bind(3, expiresAt).Step();
    // The subquery finds the newest session beyond the limit. With maxLive 2 and seq 3, 4 and 5 it
    // yields 3, so 3 goes and 4 and 5 stay. With two sessions or fewer it yields NULL, and nothing
    // is deleted.
    SqliteStatement trim(db,
                   "DELETE FROM sessions WHERE user_id = ?1 AND seq <= "
                   "(SELECT seq FROM sessions WHERE user_id = ?1 ORDER BY seq DESC LIMIT 1 OFFSET ?2)");
    trim.Bind(1, userId).Bind(2, static_cast<int64_t>(maxLive)).Step();
  });
}

std::optional<int64_t> SqliteSaveStore::SessionUser(std::string_view tokenHash, int64_t now) {
  // Declared before the statement, so the statement is finalized before the connection returns to
  // the pool.
  Reader reader(*this);
  SqliteStatement select(reader.get(), "SELECT user_id FROM sessions WHERE token_hash = ?1 AND expires_at > ?2");
  select.Bind(1, tokenHash).Bind(2, now);
  if (!select.Step()) return std::nullopt;
  return select.Int(0);
}

std::optional<std::string> SqliteSaveStore::ReadPerData(int64_t userId) {
  Reader reader(*this);
  SqliteStatement select(reader.get(), "SELECT per_data FROM users WHERE user_id = ?1");
  select.Bind(1, userId);
  // No row means an unknown user; a user without a save has a row with empty text.
  if (!select.Step()) return std::nullopt;
  return select.Text(0);
}

bool SqliteSaveStore::WritePerData(int64_t userId, std::string_view perData) {
  bool changed = false;
  Submit([&](sqlite3* db) {
    SqliteStatement update(db, "UPDATE users SET per_data = ?1 WHERE user_id = ?2");
    update.Bind(1, perData).Bind(2, userId).Step();
    // SQLite counts matched rows, so writing the same text again still gives true.
    changed = sqlite3_changes(db) > 0;
  });
  return changed;
}

}  // namespace game_server
