/*
 * Keeps each player's best run per level in a PostgreSQL table and answers questions about rank.
 * Open connects and creates the table under an advisory lock, and only then hands out the store.
 * Each public operation takes the mutex, passes its numbers as text parameters to Run and turns
 * the text answer back into numbers, so one statement at a time uses the single connection. Run
 * reopens a lost connection once and sorts failures into StoreError and plain runtime_error.
 * PlaceOf and Rows spell out the same ordering separately, so a change to one must be made in the
 * other.
 */
#include "PostgresBoardStore.h"

#include <libpq-fe.h>

#include <cstring>
#include <stdexcept>

#include "SaveStore.h"

namespace game_server {

namespace {

// The primary key allows one row per level and player, which is the conflict KeepBest's upsert
// relies on. The index follows the sort order of Rows.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS board ("
    "  level_id BIGINT NOT NULL,"
    "  user_id BIGINT NOT NULL REFERENCES users(user_id),"
    "  score BIGINT NOT NULL,"
    "  reached_at BIGINT NOT NULL,"
    "  replay TEXT NOT NULL,"
    "  PRIMARY KEY (level_id, user_id));"
    "CREATE INDEX IF NOT EXISTS board_order ON board(level_id, score DESC, reached_at, user_id);";

// Not the save store's number: both may create their tables at once.
constexpr const char* kSchemaLock = "SELECT pg_advisory_lock(7201314)";
// The advisory lock belongs to the session, not to a transaction, so it stays held until this runs
// or the connection closes.
constexpr const char* kSchemaUnlock = "SELECT pg_advisory_unlock(7201314)";

std::string ConnectionError(PGconn* connection) {
  std::string message = connection ? PQerrorMessage(connection) : "out of memory";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message;
}

// PQexec accepts several statements in one string, as kSchema needs, and the status checked is
// that of the last one run.
void ExecOrThrow(PGconn* connection, const char* sql) {
  PGresult* result = PQexec(connection, sql);
  const ExecStatusType status = PQresultStatus(result);
  PQclear(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    throw StoreError("postgresql board: " + ConnectionError(connection));
}

std::string Value(const PGresult* result, int row, int column) {
  return std::string(PQgetvalue(result, row, column), static_cast<size_t>(PQgetlength(result, row, column)));
}

int64_t Number(const PGresult* result, int row, int column) { return std::stoll(Value(result, row, column)); }

}  // namespace

std::unique_ptr<PostgresBoardStore> PostgresBoardStore::Open(const std::string& url) {
  // The store owns the connection from here on, so a throw below closes it through the destructor;
  // PQfinish accepts null.
  std::unique_ptr<PostgresBoardStore> store(new PostgresBoardStore());
  store->connection_ = PQconnectdb(url.c_str());
  if (!store->connection_ || PQstatus(store->connection_) != CONNECTION_OK) {
    // The URL may hold a password: name only the server's complaint.
    throw StoreError("postgresql board: cannot connect: " + ConnectionError(store->connection_));
  }
  PGconn* connection = store->connection_;
  ExecOrThrow(connection, "SET client_min_messages = warning");
  ExecOrThrow(connection, kSchemaLock);
  try {
    ExecOrThrow(connection, kSchema);
  } catch (...) {
    // The unlock's own result is dropped, so the caller gets the schema's error and not a second
    // one.
    PQclear(PQexec(connection, kSchemaUnlock));
    throw;
  }
  ExecOrThrow(connection, kSchemaUnlock);
  return store;
}

PostgresBoardStore::~PostgresBoardStore() { PQfinish(connection_); }

// The caller must hold mutex_. The pointer array refers into params, which therefore has to
// outlive the call to libpq.
PostgresBoardStore::Result PostgresBoardStore::Run(const char* sql, const std::vector<std::string>& params) {
  std::vector<const char*> values;
  std::vector<int> lengths;
  for (const std::string& p : params) {
    values.push_back(p.c_str());
    lengths.push_back(static_cast<int>(p.size()));
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    Result out(PQexecParams(connection_, sql, static_cast<int>(params.size()), nullptr, values.data(),
                            lengths.data(), nullptr, 0),
               &PQclear);
    const ExecStatusType status = PQresultStatus(out.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return out;
    if (attempt == 0 && PQstatus(connection_) == CONNECTION_BAD) {
      PQreset(connection_);
      if (PQstatus(connection_) == CONNECTION_OK) continue;
    }
    const std::string message = "postgresql board: " + ConnectionError(connection_);
    // The state is null when libpq itself failed, for example on a broken connection, and that
    // ends as StoreError. A score for an unknown user breaks the foreign key with 23503, so it
    // ends as runtime_error.
    const char* state = PQresultErrorField(out.get(), PG_DIAG_SQLSTATE);
    // A statement refused for its content is our fault (500); the rest is the storage failing.
    if (state && (std::strncmp(state, "22", 2) == 0 || std::strncmp(state, "23", 2) == 0 ||
                  std::strncmp(state, "42", 2) == 0))
      throw std::runtime_error(message);
    throw StoreError(message);
  }
  throw StoreError("postgresql board: connection lost");
}

bool PostgresBoardStore::KeepBest(int64_t userId, int64_t levelId, int64_t score, std::string_view replay,
                                  int64_t now) {
  std::lock_guard lock(mutex_);
  // Only a strictly higher score replaces the row. After 500 at time 10, another 500 at time 20
  // changes nothing and keeps the earlier reached_at, while 600 at time 30 replaces score, time
  // and replay together.
  const Result r = Run(
      "INSERT INTO board (level_id, user_id, score, reached_at, replay) VALUES ($1, $2, $3, $4, $5)"
      " ON CONFLICT (level_id, user_id) DO UPDATE SET score = EXCLUDED.score, reached_at = EXCLUDED.reached_at,"
      " replay = EXCLUDED.replay WHERE EXCLUDED.score > board.score",
      {std::to_string(levelId), std::to_string(userId), std::to_string(score), std::to_string(now),
       std::string(replay)});
  // The count arrives as text: "1" after an insert or update, "0" when the WHERE clause turned the
  // update down.
  const char* changed = PQcmdTuples(r.get());
  return changed && std::strcmp(changed, "0") != 0 && *changed != '\0';
}

std::optional<int64_t> PostgresBoardStore::Best(int64_t userId, int64_t levelId) {
  std::lock_guard lock(mutex_);
  const Result r = Run("SELECT score FROM board WHERE level_id = $1 AND user_id = $2",
                       {std::to_string(levelId), std::to_string(userId)});
  if (PQntuples(r.get()) == 0) return std::nullopt;
  return Number(r.get(), 0, 0);
}

// The place is one plus the number of rows ahead. With 900, 700 reached at 5 and 700 reached at 8,
// the last has two ahead and is third.
std::optional<int64_t> PostgresBoardStore::PlaceOf(int64_t userId, int64_t levelId) {
  std::lock_guard lock(mutex_);
  // Places: score first, then who reached it first, then the user id so that no two rows tie.
  const Result r = Run(
      "SELECT 1 + (SELECT COUNT(*) FROM board b WHERE b.level_id = m.level_id AND (b.score > m.score OR"
      " (b.score = m.score AND (b.reached_at < m.reached_at OR (b.reached_at = m.reached_at AND"
      " b.user_id < m.user_id))))) FROM board m WHERE m.level_id = $1 AND m.user_id = $2",
      {std::to_string(levelId), std::to_string(userId)});
  if (PQntuples(r.get()) == 0) return std::nullopt;
  return Number(r.get(), 0, 0);
}

// Places start at 1. firstPlace 11 with count 10 skips 10 rows, and the first row returned is
// numbered 11. A firstPlace below 1 makes a negative OFFSET, which PostgreSQL refuses.
std::vector<BoardRow> PostgresBoardStore::Rows(int64_t levelId, int64_t firstPlace, int64_t count) {
  std::lock_guard lock(mutex_);
  const Result r = Run(
      "SELECT b.user_id, u.user_name, b.score FROM board b JOIN users u ON u.user_id = b.user_id"
      " WHERE b.level_id = $1 ORDER BY b.score DESC, b.reached_at, b.user_id LIMIT $2 OFFSET $3",
      {std::to_string(levelId), std::to_string(count), std::to_string(firstPlace - 1)});
  std::vector<BoardRow> rows;
  for (int i = 0; i < PQntuples(r.get()); ++i) {
    rows.push_back({firstPlace + i, Number(r.get(), i, 0), Value(r.get(), i, 1), Number(r.get(), i, 2)});
  }
  return rows;
}

// COUNT gives one row even for a level without scores, so the answer is 0 and no check for rows is
// needed.
int64_t PostgresBoardStore::Count(int64_t levelId) {
  std::lock_guard lock(mutex_);
  const Result r = Run("SELECT COUNT(*) FROM board WHERE level_id = $1", {std::to_string(levelId)});
  return Number(r.get(), 0, 0);
}

}  // namespace game_server
