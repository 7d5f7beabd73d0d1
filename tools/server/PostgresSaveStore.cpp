#include "PostgresSaveStore.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace game_server {

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS users ("
    "  user_id BIGSERIAL PRIMARY KEY,"
    "  kind TEXT NOT NULL,"
    "  identity TEXT NOT NULL,"
    "  user_name TEXT NOT NULL DEFAULT '',"
    "  per_data TEXT NOT NULL DEFAULT '',"
    "  UNIQUE (kind, identity));"
    "CREATE TABLE IF NOT EXISTS sessions ("
    "  token_hash TEXT PRIMARY KEY,"
    "  user_id BIGINT NOT NULL REFERENCES users(user_id),"
    "  expires_at BIGINT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS sessions_expiry ON sessions(expires_at);"
    // Sessions are counted per user in the order they were issued; databases of before the
    // limit on live sessions get the column, their sessions numbered as they are.
    "CREATE SEQUENCE IF NOT EXISTS sessions_seq;"
    "ALTER TABLE sessions ADD COLUMN IF NOT EXISTS seq BIGINT NOT NULL DEFAULT nextval('sessions_seq');"
    "CREATE INDEX IF NOT EXISTS sessions_user ON sessions(user_id, seq);";

// Any fixed number: servers starting together take this lock so only one creates the tables.
constexpr const char* kSchemaLock = "SELECT pg_advisory_lock(7201313)";
constexpr const char* kSchemaUnlock = "SELECT pg_advisory_unlock(7201313)";

std::string ConnectionError(PGconn* connection) {
  std::string message = connection ? PQerrorMessage(connection) : "out of memory";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message;
}

PGconn* Connect(const std::string& url) {
  PGconn* connection = PQconnectdb(url.c_str());
  if (!connection || PQstatus(connection) != CONNECTION_OK) {
    // The URL may hold a password: name only the server's complaint.
    const std::string message = ConnectionError(connection);
    PQfinish(connection);
    throw StoreError("postgresql: cannot connect: " + message);
  }
  return connection;
}

// A failed statement: the storage failing (lost connection, out of resources, shutting down, a
// conflict to retry) is a StoreError (503); a statement refused for its content is our fault (500).
[[noreturn]] void ThrowFailure(PGconn* connection, const PGresult* result) {
  const std::string message = "postgresql: " + ConnectionError(connection);
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const std::string_view kind = state && std::strlen(state) >= 2 ? std::string_view(state, 2) : std::string_view();
  const bool refusedContent = kind == "22" || kind == "23" || kind == "42";
  if (refusedContent) throw std::runtime_error(message);
  throw StoreError(message);
}

void ExecOrThrow(PGconn* connection, const char* sql) {
  PGresult* result = PQexec(connection, sql);
  const ExecStatusType status = PQresultStatus(result);
  PQclear(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    throw StoreError("postgresql: " + ConnectionError(connection));
}

}  // namespace

struct PostgresSaveStore::Result {
  std::unique_ptr<PGresult, decltype(&PQclear)> result{nullptr, &PQclear};
  int rows() const { return PQntuples(result.get()); }
  std::string Text(int row, int column) const {
    return std::string(PQgetvalue(result.get(), row, column),
                       static_cast<size_t>(PQgetlength(result.get(), row, column)));
  }
  int64_t Int(int row, int column) const { return std::stoll(Text(row, column)); }
  int64_t affected() const {
    const char* text = PQcmdTuples(result.get());
    return text && *text ? std::stoll(text) : 0;
  }
};

// A connection taken from the pool for one statement.
class PostgresSaveStore::Lease {
 public:
  explicit Lease(PostgresSaveStore& store) : store_(store), connection_(store.Acquire()) {}
  ~Lease() { store_.Release(connection_); }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  PGconn* get() const { return connection_; }

 private:
  PostgresSaveStore& store_;
  PGconn* connection_;
};

bool PostgresSaveStore::IsPostgresUrl(std::string_view url) {
  return url.starts_with("postgresql://") || url.starts_with("postgres://");
}

std::unique_ptr<PostgresSaveStore> PostgresSaveStore::Open(const std::string& url, int connections) {
  std::unique_ptr<PostgresSaveStore> store(new PostgresSaveStore());
  for (int i = 0; i < std::max(1, connections); ++i) {
    PGconn* connection = Connect(url);
    store->all_.push_back(connection);
    store->idle_.push_back(connection);
  }
  PGconn* first = store->all_.front();
  ExecOrThrow(first, "SET client_min_messages = warning");
  ExecOrThrow(first, kSchemaLock);
  try {
    ExecOrThrow(first, kSchema);
  } catch (...) {
    PQclear(PQexec(first, kSchemaUnlock));
    throw;
  }
  ExecOrThrow(first, kSchemaUnlock);
  return store;
}

PostgresSaveStore::~PostgresSaveStore() {
  for (PGconn* connection : all_) PQfinish(connection);
}

PGconn* PostgresSaveStore::Acquire() {
  std::unique_lock lock(mutex_);
  available_.wait(lock, [this] { return !idle_.empty(); });
  PGconn* connection = idle_.back();
  idle_.pop_back();
  return connection;
}

void PostgresSaveStore::Release(PGconn* connection) {
  {
    std::lock_guard lock(mutex_);
    idle_.push_back(connection);
  }
  available_.notify_one();
}

PostgresSaveStore::Result PostgresSaveStore::Run(const char* sql, const std::vector<std::string>& params) {
  std::vector<const char*> values;
  std::vector<int> lengths;
  for (const std::string& p : params) {
    values.push_back(p.c_str());
    lengths.push_back(static_cast<int>(p.size()));
  }
  Lease lease(*this);
  for (int attempt = 0; attempt < 2; ++attempt) {
    Result out;
    out.result.reset(PQexecParams(lease.get(), sql, static_cast<int>(params.size()), nullptr, values.data(),
                                  lengths.data(), nullptr, 0));
    const ExecStatusType status = PQresultStatus(out.result.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return out;
    // A lost connection (the database restarted) is reopened once; any other failure is final.
    if (attempt == 0 && PQstatus(lease.get()) == CONNECTION_BAD) {
      PQreset(lease.get());
      if (PQstatus(lease.get()) == CONNECTION_OK) continue;
    }
    ThrowFailure(lease.get(), out.result.get());
  }
  throw StoreError("postgresql: connection lost");
}

int64_t PostgresSaveStore::LoginUser(std::string_view kind, std::string_view identity, std::string_view userName) {
  const Result r = Run(
      "INSERT INTO users (kind, identity, user_name) VALUES ($1, $2, $3) "
      "ON CONFLICT (kind, identity) DO UPDATE SET user_name = EXCLUDED.user_name RETURNING user_id",
      {std::string(kind), std::string(identity), std::string(userName)});
  if (r.rows() != 1) throw StoreError("postgresql: login returned no user");
  return r.Int(0, 0);
}

void PostgresSaveStore::AddSession(std::string_view tokenHash, int64_t userId, int64_t expiresAt, int64_t now,
                                   int maxLive) {
  // One statement, one commit. Its parts see the table as it was before it: the new session (whose
  // seq is above all others) is kept, and of the others the newest maxLive - 1.
  Run("WITH expired AS (DELETE FROM sessions WHERE expires_at <= $4), "
      "issued AS (INSERT INTO sessions (token_hash, user_id, expires_at) VALUES ($1, $2, $3)) "
      "DELETE FROM sessions WHERE user_id = $2 AND seq <= "
      "(SELECT seq FROM sessions WHERE user_id = $2 ORDER BY seq DESC LIMIT 1 OFFSET $5)",
      {std::string(tokenHash), std::to_string(userId), std::to_string(expiresAt), std::to_string(now),
       std::to_string(std::max(0, maxLive - 1))});
}

std::optional<int64_t> PostgresSaveStore::SessionUser(std::string_view tokenHash, int64_t now) {
  const Result r = Run("SELECT user_id FROM sessions WHERE token_hash = $1 AND expires_at > $2",
                       {std::string(tokenHash), std::to_string(now)});
  if (r.rows() == 0) return std::nullopt;
  return r.Int(0, 0);
}

std::optional<std::string> PostgresSaveStore::ReadPerData(int64_t userId) {
  const Result r = Run("SELECT per_data FROM users WHERE user_id = $1", {std::to_string(userId)});
  if (r.rows() == 0) return std::nullopt;
  return r.Text(0, 0);
}

bool PostgresSaveStore::WritePerData(int64_t userId, std::string_view perData) {
  const Result r = Run("UPDATE users SET per_data = $1 WHERE user_id = $2", {std::string(perData), std::to_string(userId)});
  return r.affected() > 0;
}

}  // namespace game_server
