#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SaveStore.h"

struct pg_conn;

namespace game_server {

// PostgreSQL through libpq: a small pool of connections, each used by one request at a time. No
// state lives in the process, so any number of servers can share one database. Commits wait for
// the server's own durable commit (its default synchronous_commit).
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

 private:
  class Lease;
  struct Result;
  PostgresSaveStore() = default;
  pg_conn* Acquire();
  void Release(pg_conn* connection);
  // Runs one parameterised statement; reconnects once when the connection was lost.
  Result Run(const char* sql, const std::vector<std::string>& params);

  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<pg_conn*> idle_;
  std::vector<pg_conn*> all_;
};

}  // namespace game_server
