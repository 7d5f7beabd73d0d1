/*
 * Keeps typed key-value pairs in one SQLite table, each value stored as text beside a number for
 * its kind. Open checks the file and ends with the file itself, a fresh one after a damaged one
 * was moved aside, or a database in memory with saving_ false. Getters go through Read, setters
 * through Write. When the disk refuses a change, StopSaving swaps db_ for a copy in memory and
 * prepares the statements anew, so that play goes on. Statements belong to their connection and
 * must be finalized before it is closed.
 */
#include "engine/io/KeyValueStore.h"

#include <sqlite3.h>

#include <charconv>
#include <mutex>
#include <set>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/app/Engine.h"
#include "engine/io/Log.h"

namespace engine {

namespace {

constexpr const char* kTag = "Prefs";

// A failure of the store file, told apart by what it means for the player's data.
class StoreError : public std::runtime_error {
 public:
  StoreError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
  // The file holds no sound database: moving it aside loses nothing that could be read.
  bool damaged() const {
    // Extended result codes carry the primary code in their low byte: SQLITE_CORRUPT_VTAB is 267,
    // and 267 & 0xff is 11, SQLITE_CORRUPT. SQLITE_ERROR counts as damage because a kv table with
    // other columns fails that way when the statements are prepared. A busy or unwritable file is
    // not damaged and must not be moved.
    const int primary = code_ & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT ||
           primary == SQLITE_ERROR || primary == SQLITE_MISMATCH;
  }

 private:
  int code_;
};

// SQLITE_ROW and SQLITE_DONE are the successes of sqlite3_step, so they pass like SQLITE_OK.
// StoreError is local to this source, so outside callers can catch it only through its base,
// std::runtime_error.
void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw StoreError(rc, std::string("key-value store: ") + what + ": " + sqlite3_errmsg(db));
  }
}

sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  Check(sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr), db, "prepare");
  return stmt;
}

void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    // The message is copied before sqlite3_free releases the buffer it lies in.
    const std::string message = error ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    throw StoreError(sqlite3_extended_errcode(db), std::string("key-value store: ") + message);
  }
}

// The first answer of a one-value query, as text.
std::string QueryText(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  Check(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), db, "prepare");
  const int rc = sqlite3_step(stmt);
  std::string text;
  if (rc == SQLITE_ROW) {
    const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    text = value ? value : "";
  }
  // Finalized before Check may throw, since sqlite3_close refuses a connection that still has a
  // statement. The text was copied above because SQLite's pointer ends with the statement.
  sqlite3_finalize(stmt);
  Check(rc, db, "query");
  return text;
}

sqlite3* OpenConnection(const std::string& name, int flags) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still hands back a handle; it supplies the message and must then be
    // closed. Without a handle SQLite had no memory for one.
    const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw StoreError(rc, "key-value store: cannot open " + name + ": " + message);
  }
  sqlite3_extended_result_codes(db, 1);
  return db;
}

// A write that failed because the file cannot take it, not because of a fault of ours.
bool IsDiskTrouble(int rc) {
  // SQLITE_BUSY is left out on purpose of the test: a lock held by another connection passes, so
  // it is thrown to the caller and does not end saving.
  const int primary = rc & 0xff;
  return primary == SQLITE_FULL || primary == SQLITE_IOERR || primary == SQLITE_READONLY ||
         primary == SQLITE_CANTOPEN || primary == SQLITE_PERM || primary == SQLITE_CORRUPT ||
         primary == SQLITE_NOTADB;
}

// Moves `file` (and its journal files) to the first free "<file>.damaged[-N]"; the new path, or
// empty when it could not be moved.
std::filesystem::path MoveAside(const std::filesystem::path& file) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (int n = 0; n < 1000; ++n) {
    fs::path aside = file;
    aside += n == 0 ? ".damaged" : ".damaged-" + std::to_string(n);
    // symlink_status does not follow links, so a dangling link also counts as a taken name. The
    // names tried are ".damaged", ".damaged-1", ".damaged-2" and so on.
    if (fs::exists(fs::symlink_status(aside, ec))) continue;
    fs::rename(file, aside, ec);
    if (ec) return {};
    // SQLite finds these files by the database's name. They move along so that the damaged copy
    // keeps its log and the fresh database does not meet it.
    for (const char* journal : {"-wal", "-shm"}) {
      fs::path from = file;
      from += journal;
      fs::path to = aside;
      to += journal;
      if (fs::exists(fs::symlink_status(from, ec))) fs::rename(from, to, ec);
    }
    return aside;
  }
  return {};
}

// Whether the player was already told that `file` cannot be saved: a process may open its store
// more than once, and is told once.
bool FirstToldNotSaving(const std::filesystem::path& file) {
  static std::mutex mutex;
  static std::set<std::string> told;
  std::lock_guard lock(mutex);
  return told.insert(file.string()).second;
}

// The whole text as a decimal of type T.
template <class T>
std::optional<T> Parse(const std::string& text) {
  T value{};
  const char* end = text.data() + text.size();
  // from_chars may stop early or overflow, hence the three tests: "12abc" stops at "a", and
  // "99999999999" is out of range for an int, so both give nothing.
  const auto [stop, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace

// Tries the real file first and sorts a failure by damaged(). Trouble that leaves the data sound
// leads to a copy in memory and an untouched file; damage leads to MoveAside and a new file. If
// either step fails, an empty database in memory takes over.
std::unique_ptr<KeyValueStore> KeyValueStore::Open(const std::filesystem::path& file) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  try {
    // Reported as damage, so that a folder standing in the file's place is moved aside like a
    // broken database.
    if (fs::is_directory(file, ec)) throw StoreError(SQLITE_NOTADB, "key-value store: " + file.string() + " is a folder");
    return OpenFile(file);
  } catch (const StoreError& e) {
    if (!e.damaged()) {
      if (FirstToldNotSaving(file)) {
        Log::Warnf(kTag, "{}; progress cannot be saved, playing on from what could be read", e.what());
      }
      auto store = OpenReadableCopy(file);
      // With saving_ false, a later failed write is thrown at once and StopSaving is not run
      // again.
      store->saving_ = false;
      return store;
    }
    const fs::path aside = MoveAside(file);
    if (aside.empty()) {
      Log::Errorf(kTag, "{}; cannot move it aside either: playing on without saving", e.what());
      auto store = OpenFile(":memory:");
      store->saving_ = false;
      return store;
    }
    Log::Errorf(kTag, "{}; kept as {} and a fresh profile started", e.what(), aside.string());
    std::unique_ptr<KeyValueStore> store;
    try {
      store = OpenFile(file);
    } catch (const StoreError& again) {
      Log::Errorf(kTag, "{}; playing on without saving", again.what());
      store = OpenFile(":memory:");
      store->saving_ = false;
    }
    // Set even if the fresh file failed too, since the damaged one was moved in either case.
    store->damagedCopy_ = aside;
    return store;
  }
}

std::unique_ptr<KeyValueStore> KeyValueStore::OpenFile(const std::filesystem::path& file) {
  sqlite3* db = OpenConnection(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  try {
    return std::unique_ptr<KeyValueStore>(new KeyValueStore(db));
  } catch (...) {
    // A constructor that throws runs no destructor, so the connection is still this function's to
    // close.
    sqlite3_close(db);
    throw;
  }
}

// Copies the stored pages into memory, so that they can be read and changed without writing to the
// file. If neither mode works, the constructor creates an empty table there. The caller sets
// saving_.
std::unique_ptr<KeyValueStore> KeyValueStore::OpenReadableCopy(const std::filesystem::path& file) {
  sqlite3* memory = OpenConnection(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  // Read-only first (sees a journal that was not yet folded in), then as an unchanging file (works
  // where not even the journal's index can be made).
  for (const char* mode : {"?mode=ro", "?mode=ro&immutable=1"}) {
    sqlite3* source = nullptr;
    const std::string uri = "file:" + file.string() + mode;
    if (sqlite3_open_v2(uri.c_str(), &source, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
      sqlite3_backup* backup = sqlite3_backup_init(memory, "main", source, "main");
      // A page count of -1 copies everything in one step, and only SQLITE_DONE means the copy is
      // complete; otherwise the next mode is tried.
      const int rc = backup ? sqlite3_backup_step(backup, -1) : SQLITE_ERROR;
      sqlite3_backup_finish(backup);
      sqlite3_close(source);
      if (rc == SQLITE_DONE) break;
    } else {
      sqlite3_close(source);
    }
  }
  try {
    return std::unique_ptr<KeyValueStore>(new KeyValueStore(memory));
  } catch (const StoreError& e) {
    // What was read is unusable: start empty in memory.
    sqlite3_close(memory);
    Log::Errorf(kTag, "{}; starting empty", e.what());
    return OpenFile(":memory:");
  }
}

std::unique_ptr<KeyValueStore> KeyValueStore::OpenInMemory() { return OpenFile(":memory:"); }

KeyValueStore& KeyValueStore::Get() { return Engine::Get().prefs(); }

// The order matters: the busy timeout comes first so that the statements after it wait up to 2
// seconds for a lock, the check precedes any use of the data, and the table must exist before
// statements naming it can be prepared. A failure throws StoreError, which Open sorts out.
KeyValueStore::KeyValueStore(sqlite3* db) : db_(db) {
  sqlite3_busy_timeout(db_, 2000);
  // WAL with NORMAL sync: each commit is written to the log before the call returns, so it
  // survives the process being killed; only a power loss can drop the newest commits.
  Exec("PRAGMA journal_mode=WAL");
  Exec("PRAGMA synchronous=NORMAL");
  // A truncated file or garbage pages show here, at start-up, not in the middle of a run.
  const std::string check = QueryText(db_, "PRAGMA quick_check(1)");
  // quick_check answers with the single row "ok" for a sound database; the argument 1 limits it to
  // the first problem found.
  if (check != "ok") throw StoreError(SQLITE_CORRUPT, "key-value store: damaged: " + check);
  // The value column has no declared type, so SQLite keeps the bound text as it is and does not
  // turn it into a number.
  Exec("CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)");
  PrepareStatements();
}

// The kinds 0, 1 and 2 written here are what Read casts back to Kind, so they must stay in step
// with that enum and with files already saved. An upsert replaces the kind too: after SetString on
// a key that held an integer, GetInt gives its default.
void KeyValueStore::PrepareStatements() {
  select_ = Prepare(db_, "SELECT kind, value FROM kv WHERE key = ?1");
  upsertInt_ = Prepare(db_, "INSERT INTO kv(key, kind, value) VALUES(?1, 0, ?2) "
                            "ON CONFLICT(key) DO UPDATE SET kind = 0, value = excluded.value");
  upsertFloat_ = Prepare(db_, "INSERT INTO kv(key, kind, value) VALUES(?1, 1, ?2) "
                              "ON CONFLICT(key) DO UPDATE SET kind = 1, value = excluded.value");
  upsertText_ = Prepare(db_, "INSERT INTO kv(key, kind, value) VALUES(?1, 2, ?2) "
                             "ON CONFLICT(key) DO UPDATE SET kind = 2, value = excluded.value");
  delete_ = Prepare(db_, "DELETE FROM kv WHERE key = ?1");
}

// Run before db_ is closed. The pointers are nulled so that a second call does no harm, as
// sqlite3_finalize ignores null.
void KeyValueStore::FinalizeStatements() {
  for (sqlite3_stmt** s : {&select_, &upsertInt_, &upsertFloat_, &upsertText_, &delete_}) {
    sqlite3_finalize(*s);
    *s = nullptr;
  }
}

KeyValueStore::~KeyValueStore() {
  FinalizeStatements();
  sqlite3_close(db_);
}

void KeyValueStore::Exec(const char* sql) { engine::Exec(db_, sql); }

// Moves the store into memory for the rest of the session. The copy is taken while the old
// connection is open; then its statements are finalized, it is closed, and new ones are prepared.
// Any sqlite3_stmt pointer taken before this call is dead after it.
void KeyValueStore::StopSaving(const char* why) {
  Log::Errorf(kTag, "progress cannot be saved ({}); playing on, keeping what is stored", why);
  saving_ = false;
  sqlite3* memory = OpenConnection(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  sqlite3_backup* backup = sqlite3_backup_init(memory, "main", db_, "main");
  if (backup) {
    sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
  }
  FinalizeStatements();
  sqlite3_close(db_);
  db_ = memory;
  // If the copy could not be made, the memory database is empty and needs the table before the
  // statements can be prepared.
  Exec("CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)");
  PrepareStatements();
}

// With a write-ahead log, FULL also syncs the log at each commit, so the newest commits survive a
// power loss at the price of slower writes.
void KeyValueStore::SetFullSync(bool full) {
  Exec(full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
}

std::optional<KeyValueStore::Row> KeyValueStore::Read(const std::string& key) const {
  // Parameters can be bound only to a statement that is not in the middle of a run. The reset
  // after the step ends the read, so that no read transaction stays open between calls.
  sqlite3_reset(select_);
  sqlite3_bind_text(select_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  std::optional<Row> row;
  if (sqlite3_step(select_) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select_, 1));
    row = Row{static_cast<Kind>(sqlite3_column_int(select_, 0)), text ? text : ""};
  }
  sqlite3_reset(select_);
  return row;
}

void KeyValueStore::ReportUnreadable(const std::string& key, const std::string& text) const {
  // insert reports whether the key was new, so a value read again and again is warned about once.
  if (!reportedKeys_.insert(key).second) return;
  Log::Warnf(kTag, "stored value of '{}' is unreadable ('{}'); using the default", key, text.substr(0, 40));
}

int KeyValueStore::GetInt(const std::string& key, int defaultValue) const {
  auto row = Read(key);
  // A key stored as another kind gives the default without a warning: after SetFloat("x", 1.5f),
  // GetInt("x", 7) returns 7.
  if (!row || row->kind != Kind::Int) return defaultValue;
  if (const auto value = Parse<int>(row->text)) return *value;
  ReportUnreadable(key, row->text);
  return defaultValue;
}

float KeyValueStore::GetFloat(const std::string& key, float defaultValue) const {
  auto row = Read(key);
  if (!row || row->kind != Kind::Float) return defaultValue;
  // from_chars accepts "inf" and "nan", so isfinite is needed to keep them from the caller; they
  // are reported and replaced by the default.
  if (const auto value = Parse<float>(row->text); value && std::isfinite(*value)) return *value;
  ReportUnreadable(key, row->text);
  return defaultValue;
}

std::string KeyValueStore::GetString(const std::string& key, const std::string& defaultValue) const {
  auto row = Read(key);
  return row && row->kind == Kind::String ? row->text : defaultValue;
}

// True for a key of any kind, so GetInt may still return its default for it.
bool KeyValueStore::HasKey(const std::string& key) const { return Read(key).has_value(); }

// Uses a statement of its own, which leaves select_ free for getters called from visit. Rows come
// in no promised order, and the key view is valid only during the call.
void KeyValueStore::ForEachInt(const std::function<void(std::string_view key, int value)>& visit) const {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT key, value FROM kv WHERE kind = 0", -1, &stmt, nullptr) != SQLITE_OK) {
    Log::Warnf(kTag, "cannot read the stored integers ({}); using the defaults", sqlite3_errmsg(db_));
    sqlite3_finalize(stmt);
    return;
  }
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
    if (!key) continue;
    const std::string value = text ? text : "";
    if (const auto parsed = Parse<int>(value)) {
      visit(std::string_view(key, static_cast<size_t>(sqlite3_column_bytes(stmt, 0))), *parsed);
    } else {
      ReportUnreadable(key, value);
    }
  }
  // A read that fails half way (a damaged page) keeps what it read; GetInt would give the
  // defaults for the rest too.
  if (rc != SQLITE_DONE) Log::Warnf(kTag, "reading the stored integers stopped ({}); the rest read as defaults", sqlite3_errmsg(db_));
  sqlite3_finalize(stmt);
}

// Stores the pair with the upsert that matches kind. If the disk refuses it while saving is on,
// the store moves to memory and the write is repeated there; any other failure is thrown.
void KeyValueStore::Write(const std::string& key, Kind kind, const std::string& text, sqlite3_stmt* stmt) {
  sqlite3_reset(stmt);
  sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(stmt, 2, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  if (rc != SQLITE_DONE && saving_ && IsDiskTrouble(rc)) {
    StopSaving(sqlite3_errstr(rc));
    // StopSaving has finalized stmt, so the replacement is chosen by kind from the newly prepared
    // members.
    sqlite3_stmt* again = kind == Kind::Int ? upsertInt_ : kind == Kind::Float ? upsertFloat_ : upsertText_;
    sqlite3_bind_text(again, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(again, 2, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    rc = sqlite3_step(again);
    sqlite3_reset(again);
  }
  Check(rc, db_, "write");
}

void KeyValueStore::SetInt(const std::string& key, int value) {
  Write(key, Kind::Int, std::to_string(value), upsertInt_);
}

// 0.1f is written as "0.100000001", which GetFloat parses back to the same float.
void KeyValueStore::SetFloat(const std::string& key, float value) {
  char buffer[32];
  // Nine significant digits round-trip every float exactly.
  std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(value));
  Write(key, Kind::Float, buffer, upsertFloat_);
}

void KeyValueStore::SetString(const std::string& key, const std::string& value) {
  Write(key, Kind::String, value, upsertText_);
}

void KeyValueStore::DeleteKey(const std::string& key) {
  sqlite3_reset(delete_);
  sqlite3_bind_text(delete_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  int rc = sqlite3_step(delete_);
  sqlite3_reset(delete_);
  if (rc != SQLITE_DONE && saving_ && IsDiskTrouble(rc)) {
    StopSaving(sqlite3_errstr(rc));
    // Repeats on the memory copy with the new delete_. It cannot recurse further, because
    // StopSaving has set saving_ to false.
    DeleteKey(key);
    return;
  }
  Check(rc, db_, "delete");
}

void KeyValueStore::DeleteAll() {
  try {
    Exec("DELETE FROM kv");
  } catch (const StoreError&) {
    // Without saving the store is in memory already, so there is nothing left to fall back on.
    if (!saving_) throw;
    StopSaving("the file refused the change");
    Exec("DELETE FROM kv");
  }
}

}  // namespace engine
