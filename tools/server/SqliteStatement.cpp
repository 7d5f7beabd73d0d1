/*
 * Carries one SQLite statement from prepare to finalise: values are bound, Step moves through the
 * rows, and Int and Text read the row it stopped on. A failing prepare, bind or step ends in Fail,
 * which picks the exception type from SQLite's error code.
 */
#include "SqliteStatement.h"

#include <sqlite3.h>

#include <stdexcept>

#include "SaveStore.h"

namespace game_server {

SqliteStatement::SqliteStatement(sqlite3* db, const std::string& sql, const char* what)
    : db_(db), what_(what) {
  // A failed prepare leaves stmt_ null, so nothing leaks although the destructor doesn't run after
  // a throwing constructor.
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) Fail("prepare");
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }

SqliteStatement& SqliteStatement::Bind(int index, int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) Fail("bind");
  return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's view need not outlive this call.
  if (sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
    Fail("bind");
  return *this;
}

bool SqliteStatement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) Fail("step");
  return false;
}

int64_t SqliteStatement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string SqliteStatement::Text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // A NULL column reads as an empty string; the byte count keeps zeros inside the text.
  return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

void SqliteStatement::Exec(sqlite3* db, const char* sql, const char* what) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : sqlite3_errmsg(db);
    sqlite3_free(error);
    throw StoreError(std::string(what) + ": " + message);
  }
}

bool SqliteStatement::IsStorageFailure(int code) {
  // The low byte of an extended code is its primary code: 2067 (a unique constraint) & 0xFF is 19,
  // SQLITE_CONSTRAINT.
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

void SqliteStatement::Fail(const char* step) const {
  const std::string message = std::string(what_) + " " + step + ": " + sqlite3_errmsg(db_);
  if (IsStorageFailure(sqlite3_extended_errcode(db_))) throw StoreError(message);
  throw std::runtime_error(message);
}

}  // namespace game_server
