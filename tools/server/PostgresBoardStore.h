#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BoardStore.h"

struct pg_conn;
struct pg_result;

namespace game_server {

// The boards in the save store's PostgreSQL database, on a connection of their own: board traffic
// is small next to saves (each accepted score costs a replayed run first).
class PostgresBoardStore : public BoardStore {
 public:
  // The database must hold the save store's tables already; throws StoreError.
  static std::unique_ptr<PostgresBoardStore> Open(const std::string& url);
  ~PostgresBoardStore() override;

  bool KeepBest(int64_t userId, int64_t levelId, int64_t score, std::string_view replay, int64_t now) override;
  std::optional<int64_t> Best(int64_t userId, int64_t levelId) override;
  std::optional<int64_t> PlaceOf(int64_t userId, int64_t levelId) override;
  std::vector<BoardRow> Rows(int64_t levelId, int64_t firstPlace, int64_t count) override;
  int64_t Count(int64_t levelId) override;

 private:
  using Result = std::unique_ptr<pg_result, void (*)(pg_result*)>;
  PostgresBoardStore() = default;
  // One parameterised statement; a lost connection is reopened once.
  Result Run(const char* sql, const std::vector<std::string>& params);

  std::mutex mutex_;
  pg_conn* connection_ = nullptr;
};

}  // namespace game_server
