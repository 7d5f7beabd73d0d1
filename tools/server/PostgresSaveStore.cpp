#include "PostgresSaveStore.h"

#include <libpq-fe.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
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

// libpq ends its messages with a newline, so trailing newlines and spaces are cut before the text
// goes into an exception. A null connection means libpq could not allocate one.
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
    // A failed attempt still leaves a PGconn to free. The message is copied first because its text
    // belongs to that object.
    PQfinish(connection);
    throw StoreError("postgresql: cannot connect: " + message);
  }
  return connection;
}

// A failed statement: the storage failing (lost connection, out of resources, shutting down, a
// conflict to retry) is a StoreError (503); a statement refused for its content is our fault (500).
std::exception_ptr FailureOf(PGconn* connection, const PGresult* result) {
  const char* own = result ? PQresultErrorMessage(result) : nullptr;
  std::string message = own && *own ? own : ConnectionError(connection);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  message = "postgresql: " + message;
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const std::string_view kind = state && std::strlen(state) >= 2 ? std::string_view(state, 2) : std::string_view();
  const bool refusedContent = kind == "22" || kind == "23" || kind == "42";
  if (refusedContent) return std::make_exception_ptr(std::runtime_error(message));
  return std::make_exception_ptr(StoreError(message));
}

bool Succeeded(const PGresult* result) {
  const ExecStatusType status = PQresultStatus(result);
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

void ExecOrThrow(PGconn* connection, const char* sql) {
  PGresult* result = PQexec(connection, sql);
  const ExecStatusType status = PQresultStatus(result);
  // Clearing the result before the error is read is fine: the message is held by the connection. A
  // null result reports a fatal error status, so it throws as well.
  PQclear(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    throw StoreError("postgresql: " + ConnectionError(connection));
}

}  // namespace

// Owns one libpq result and frees it when it goes out of scope. Cells arrive as text, so Int
// parses decimal digits and throws on text that is not a number.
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
    // The count is an empty string for statements that affect no rows by nature, such as CREATE
    // TABLE; stoll would throw on it, so it reads as 0.
    return text && *text ? std::stoll(text) : 0;
  }
};

struct PostgresSaveStore::Statement {
  const char* sql;
  std::vector<std::string> params;
  bool grouped;
  int64_t rowKey;
  // Set by the thread that ran the batch; `finished` under the store's lock once both are final.
  Result result{};
  std::exception_ptr failure{};
  bool finished = false;
  // Its thread waits here: for the answer, or for its turn to run a batch.
  std::condition_variable wake{};
};

bool PostgresSaveStore::IsPostgresUrl(std::string_view url) {
  return url.starts_with("postgresql://") || url.starts_with("postgres://");
}

std::unique_ptr<PostgresSaveStore> PostgresSaveStore::Open(const std::string& url, int connections) {
  std::unique_ptr<PostgresSaveStore> store(new PostgresSaveStore());
  for (int i = 0; i < std::max(1, connections); ++i) store->all_.push_back(Connect(url));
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
  const size_t readers = store->all_.size() / 4;
  store->separateReads_ = readers > 0;
  for (size_t i = 0; i < store->all_.size(); ++i)
    (i < readers ? store->reads_ : store->writes_).idle.push_back(store->all_[i]);
  return store;
}

PostgresSaveStore::~PostgresSaveStore() {
  // Closes through all_, which lists leased connections as well as idle ones, so no lease may be
  // alive by now.
  for (PGconn* connection : all_) PQfinish(connection);
}

PostgresSaveStore::Result PostgresSaveStore::Run(const char* sql, std::vector<std::string> params, Work work,
                                                 int64_t rowKey) {
  Statement statement{sql, std::move(params), work == Work::kSaveUpdate, rowKey};
  Lane& lane = work == Work::kRead && separateReads_ ? reads_ : writes_;
  std::unique_lock lock(mutex_);
  lane.waiting.push_back(&statement);
  while (!statement.finished) {
    if (lane.idle.empty() || lane.waiting.empty()) {
      statement.wake.wait(lock);
      continue;
    }
    // This thread runs the next batch itself: no hand-over to another thread and back.
    PGconn* connection = lane.idle.back();
    lane.idle.pop_back();
    std::vector<Statement*> batch;
    while (!lane.waiting.empty() && batch.size() < kMaxBatch) {
      batch.push_back(lane.waiting.front());
      lane.waiting.pop_front();
    }
    lock.unlock();
    try {
      RunBatch(connection, batch);
    } catch (...) {
      // Out of memory, say: every statement of the batch still gets an answer, or its thread would
      // wait for ever.
      for (Statement* unanswered : batch)
        if (!unanswered->result.result && !unanswered->failure) unanswered->failure = std::current_exception();
    }
    lock.lock();
    for (Statement* done : batch) {
      done->finished = true;
      done->wake.notify_one();
    }
    lane.idle.push_back(connection);
    // The oldest waiting statement's thread takes the connection for the next batch.
    if (!lane.waiting.empty()) lane.waiting.front()->wake.notify_one();
  }
  if (statement.failure) std::rethrow_exception(statement.failure);
  return std::move(statement.result);
}

void PostgresSaveStore::RunBatch(PGconn* connection, std::vector<Statement*>& batch) {
  std::vector<Statement*> again;
  // A pipeline cut short leaves the connection in a state of its own: it is opened anew (a lost
  // connection, after the database restarted, likewise).
  if (!RunPipeline(connection, batch, true, again)) PQreset(connection);
  // Once more, each statement on its own: a group that failed answers every statement by itself.
  if (!again.empty() && PQstatus(connection) == CONNECTION_OK) {
    std::vector<Statement*> lost;
    if (!RunPipeline(connection, again, false, lost)) PQreset(connection);
    again = std::move(lost);
  }
  for (Statement* statement : again)
    statement->failure = std::make_exception_ptr(StoreError("postgresql: connection lost: " + ConnectionError(connection)));
}

bool PostgresSaveStore::RunPipeline(PGconn* connection, std::vector<Statement*>& batch, bool group,
                                    std::vector<Statement*>& again) {
  // Each statement is a transaction of its own (up to its sync), but for the save updates, which
  // with `group` share one, sent last so that the reads before them are not held by its commit.
  std::vector<std::vector<Statement*>> transactions;
  std::vector<Statement*> grouped;
  for (Statement* statement : batch) {
    if (group && statement->grouped) {
      grouped.push_back(statement);
    } else {
      transactions.push_back({statement});
    }
  }
  std::stable_sort(grouped.begin(), grouped.end(),
                   [](const Statement* a, const Statement* b) { return a->rowKey < b->rowKey; });
  if (!grouped.empty()) transactions.push_back(std::move(grouped));

  const auto retryAll = [&](size_t fromTransaction) {
    for (size_t t = fromTransaction; t < transactions.size(); ++t)
      again.insert(again.end(), transactions[t].begin(), transactions[t].end());
  };
  if (PQenterPipelineMode(connection) != 1) {
    retryAll(0);
    return false;
  }
  bool sent = true;
  for (const std::vector<Statement*>& transaction : transactions) {
    for (Statement* statement : transaction) {
      std::vector<const char*> values;
      std::vector<int> lengths;
      for (const std::string& p : statement->params) {
        values.push_back(p.c_str());
        lengths.push_back(static_cast<int>(p.size()));
      }
      sent = sent && PQsendQueryParams(connection, statement->sql, static_cast<int>(values.size()), nullptr,
                                       values.data(), lengths.data(), nullptr, 0) == 1;
    }
    sent = sent && PQpipelineSync(connection) == 1;
  }
  if (!sent) {
    retryAll(0);
    return false;
  }
  for (size_t t = 0; t < transactions.size(); ++t) {
    std::vector<Statement*>& transaction = transactions[t];
    std::vector<Result> results(transaction.size());
    bool ok = true;
    for (Result& result : results) {
      // One result per statement, then the null that ends it.
      result.result.reset(PQgetResult(connection));
      if (!result.result) {
        retryAll(t);
        return false;
      }
      ok = ok && Succeeded(result.result.get());
      while (PGresult* extra = PQgetResult(connection)) PQclear(extra);
    }
    // The sync: the transaction is committed (or rolled back, after a failure).
    std::unique_ptr<PGresult, decltype(&PQclear)> sync(PQgetResult(connection), &PQclear);
    if (!sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC || PQstatus(connection) != CONNECTION_OK) {
      retryAll(t);
      return false;
    }
    if (ok) {
      for (size_t i = 0; i < transaction.size(); ++i) transaction[i]->result = std::move(results[i]);
    } else if (transaction.size() == 1) {
      transaction.front()->failure = FailureOf(connection, results.front().result.get());
    } else {
      again.insert(again.end(), transaction.begin(), transaction.end());
    }
  }
  return PQexitPipelineMode(connection) == 1;
}

int64_t PostgresSaveStore::LoginUser(std::string_view kind, std::string_view identity, std::string_view userName) {
  const Result r = Run(
      "INSERT INTO users (kind, identity, user_name) VALUES ($1, $2, $3) "
      "ON CONFLICT (kind, identity) DO UPDATE SET user_name = EXCLUDED.user_name RETURNING user_id",
      {std::string(kind), std::string(identity), std::string(userName)}, Work::kWrite);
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
       std::to_string(std::max(0, maxLive - 1))},
      Work::kWrite);
}

std::optional<int64_t> PostgresSaveStore::SessionUser(std::string_view tokenHash, int64_t now) {
  const Result r = Run("SELECT user_id FROM sessions WHERE token_hash = $1 AND expires_at > $2",
                       {std::string(tokenHash), std::to_string(now)}, Work::kRead);
  if (r.rows() == 0) return std::nullopt;
  return r.Int(0, 0);
}

std::optional<std::string> PostgresSaveStore::ReadPerData(int64_t userId) {
  const Result r = Run("SELECT per_data FROM users WHERE user_id = $1", {std::to_string(userId)}, Work::kRead);
  if (r.rows() == 0) return std::nullopt;
  return r.Text(0, 0);
}

bool PostgresSaveStore::WritePerData(int64_t userId, std::string_view perData) {
  const Result r = Run("UPDATE users SET per_data = $1 WHERE user_id = $2", {std::string(perData), std::to_string(userId)},
                       Work::kSaveUpdate, userId);
  return r.affected() > 0;
}

}  // namespace game_server
