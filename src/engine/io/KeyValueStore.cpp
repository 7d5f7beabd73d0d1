#include "engine/io/KeyValueStore.h"

#include <sqlite3.h>

#include <stdexcept>
#include <string>

#include "engine/app/Engine.h"

namespace engine {

namespace {
void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw std::runtime_error(std::string("key-value store: ") + what + ": " + sqlite3_errmsg(db));
  }
}

sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  Check(sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr), db, "prepare");
  return stmt;
}
}  // namespace

std::unique_ptr<KeyValueStore> KeyValueStore::Open(const std::filesystem::path& file) {
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw std::runtime_error("key-value store: cannot open " + file.string() + ": " + message);
  }
  return std::unique_ptr<KeyValueStore>(new KeyValueStore(db));
}

std::unique_ptr<KeyValueStore> KeyValueStore::OpenInMemory() { return Open(":memory:"); }

KeyValueStore& KeyValueStore::Get() { return Engine::Get().prefs(); }

KeyValueStore::KeyValueStore(sqlite3* db) : db_(db) {
  sqlite3_busy_timeout(db_, 2000);
  // WAL with NORMAL sync: each commit is written to the log before the call returns, so it
  // survives the process being killed; only a power loss can drop the newest commits.
  Exec("PRAGMA journal_mode=WAL");
  Exec("PRAGMA synchronous=NORMAL");
  Exec("CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)");
  select_ = Prepare(db_, "SELECT kind, value FROM kv WHERE key = ?1");
  upsertInt_ = Prepare(db_, "INSERT INTO kv(key, kind, value) VALUES(?1, 0, ?2) "
                            "ON CONFLICT(key) DO UPDATE SET kind = 0, value = excluded.value");
  upsertFloat_ = Prepare(db_, "INSERT INTO kv(key, kind, value) VALUES(?1, 1, ?2) "
                              "ON CONFLICT(key) DO UPDATE SET kind = 1, value = excluded.value");
  upsertText_ = Prepare(db_, "INSERT INTO kv(key, kind, value) VALUES(?1, 2, ?2) "
                             "ON CONFLICT(key) DO UPDATE SET kind = 2, value = excluded.value");
  delete_ = Prepare(db_, "DELETE FROM kv WHERE key = ?1");
}

KeyValueStore::~KeyValueStore() {
  for (sqlite3_stmt* s : {select_, upsertInt_, upsertFloat_, upsertText_, delete_}) sqlite3_finalize(s);
  sqlite3_close(db_);
}

void KeyValueStore::Exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error(std::string("key-value store: ") + message);
  }
}

void KeyValueStore::SetFullSync(bool full) {
  Exec(full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
}

std::optional<KeyValueStore::Row> KeyValueStore::Read(const std::string& key) const {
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

int KeyValueStore::GetInt(const std::string& key, int defaultValue) const {
  auto row = Read(key);
  return row && row->kind == Kind::Int ? std::stoi(row->text) : defaultValue;
}

float KeyValueStore::GetFloat(const std::string& key, float defaultValue) const {
  auto row = Read(key);
  return row && row->kind == Kind::Float ? std::stof(row->text) : defaultValue;
}

std::string KeyValueStore::GetString(const std::string& key, const std::string& defaultValue) const {
  auto row = Read(key);
  return row && row->kind == Kind::String ? row->text : defaultValue;
}

bool KeyValueStore::HasKey(const std::string& key) const { return Read(key).has_value(); }

void KeyValueStore::Write(const std::string& key, Kind kind, const std::string& text, sqlite3_stmt* stmt) {
  sqlite3_reset(stmt);
  sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  (void)kind;  // the statement fixes the kind; values are kept as exact text
  sqlite3_bind_text(stmt, 2, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  const int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  Check(rc, db_, "write");
}

void KeyValueStore::SetInt(const std::string& key, int value) {
  Write(key, Kind::Int, std::to_string(value), upsertInt_);
}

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
  const int rc = sqlite3_step(delete_);
  sqlite3_reset(delete_);
  Check(rc, db_, "delete");
}

void KeyValueStore::DeleteAll() { Exec("DELETE FROM kv"); }

}  // namespace engine
