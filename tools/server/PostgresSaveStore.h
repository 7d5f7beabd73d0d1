#pragma once
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SaveStore.h"

struct pg_conn;

namespace game_server {

// PostgreSQL through libpq: a pool of connections. A request thread whose statement waits takes an
// idle connection, if there is one, and sends every statement waiting at that moment (at most
// kMaxBatch) in one pipeline (libpq's pipeline mode: one round trip); the others wait for their
// answers. The save updates of a batch share one transaction, so one commit and one flush of the
// database's WAL answer them all; each statement is answered once the commit that holds it is done
// (the server's own durable commit, its default synchronous_commit). A quarter of the connections
// take only reads, so that a session lookup never waits behind a commit. No state lives in the
// process, so any number of servers can share one database.
class PostgresSaveStore : public SaveStore {
 public:
  // Connects `connections` times to `url` and creates the tables when missing; throws StoreError.
  static std::unique_ptr<PostgresSaveStore> Open(const std::string& url, int connections);
  ~PostgresSaveStore() override;

  int64_t LoginUser(std::string_view kind, std::string_view identity, std::string_view userName) override;
  void AddSession(std::string_view tokenHash, int64_t userId, int64_t expiresAt, int64_t now,
                  int maxLive) override;
  std::optional<int64_t> SessionUser(std::string_view tokenHash, int64_t now) override;
  std::optional<std::string> ReadPerData(int64_t userId) override;
  bool WritePerData(int64_t userId, std::string_view perData) override;

  // True for the URL forms this store takes.
  static bool IsPostgresUrl(std::string_view url);

  // Most statements in one pipeline.
  static constexpr size_t kMaxBatch = 64;

 private:
  struct Result;
  struct Statement;
  enum class Work { kRead, kWrite, kSaveUpdate };
  // Statements waiting and the idle connections that may take them.
  struct Lane {
    std::deque<Statement*> waiting;
    std::vector<pg_conn*> idle;
  };
  PostgresSaveStore() = default;
  // Runs one parameterised statement in the next batch of a connection. A save update shares its
  // transaction with the others of the batch; `rowKey` orders them (by user) so two batches never
  // take the same rows' locks in opposite orders.
  Result Run(const char* sql, std::vector<std::string> params, Work work, int64_t rowKey = 0);
  // Sends the batch and answers each statement; reconnects once when the connection was lost.
  static void RunBatch(pg_conn* connection, std::vector<Statement*>& batch);
  // One pipeline round: every statement of `batch` answered, or handed back in `again` when it must
  // run once more (its group failed, or the connection was lost). False when the pipeline was cut
  // short and the connection must be opened anew.
  static bool RunPipeline(pg_conn* connection, std::vector<Statement*>& batch, bool group,
                          std::vector<Statement*>& again);

  std::mutex mutex_;
  Lane reads_;  // the reading connections', when there are any
  Lane writes_;
  bool separateReads_ = false;
  std::vector<pg_conn*> all_;
};

}  // namespace game_server
