#pragma once
#include <filesystem>
#include <memory>
#include <mutex>

#include "BoardStore.h"

struct sqlite3;

namespace game_server {

// The boards in the save store's SQLite file, on a connection of their own (WAL, full syncs), so
// the save store is not touched.
class SqliteBoardStore : public BoardStore {
 public:
  // The file must hold the save store's tables already; throws StoreError.
  static std::unique_ptr<SqliteBoardStore> Open(const std::filesystem::path& file);
  ~SqliteBoardStore() override;

  bool KeepBest(int64_t userId, int64_t levelId, int64_t score, std::string_view replay, int64_t now) override;
  std::optional<int64_t> Best(int64_t userId, int64_t levelId) override;
  std::optional<int64_t> PlaceOf(int64_t userId, int64_t levelId) override;
  std::vector<BoardRow> Rows(int64_t levelId, int64_t firstPlace, int64_t count) override;
  int64_t Count(int64_t levelId) override;

 private:
  explicit SqliteBoardStore(sqlite3* db) : db_(db) {}
  void Exec(const char* sql);

  std::mutex mutex_;
  sqlite3* db_;
};

}  // namespace game_server
