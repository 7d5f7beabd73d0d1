#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace game_server {

// A prepared statement that finalises itself. A failure of SQLite throws StoreError when the
// storage itself failed (busy, I/O, full disk, damaged file) and std::runtime_error when SQLite
// refused the statement for its content (a constraint, a type: a fault of ours). `what` names the
// store in the message ("sqlite", "sqlite board").
class SqliteStatement {
 public:
  SqliteStatement(sqlite3* db, const std::string& sql, const char* what = "sqlite");
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  SqliteStatement& Bind(int index, int64_t value);
  SqliteStatement& Bind(int index, std::string_view text);
  // True while a row is available.
  bool Step();
  int64_t Int(int column) const;
  std::string Text(int column) const;

  // Runs statements that return no rows; any failure is the storage failing.
  static void Exec(sqlite3* db, const char* sql, const char* what = "sqlite");
  // Whether an error code of SQLite is the storage failing rather than the statement refused.
  static bool IsStorageFailure(int code);

 private:
  [[noreturn]] void Fail(const char* step) const;

  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  const char* what_;
};

}  // namespace game_server
