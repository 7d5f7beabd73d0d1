#pragma once
#include <filesystem>
#include <memory>
#include <mutex>

#include "SaveStore.h"

struct sqlite3;

namespace game_server {

// One SQLite file in WAL mode with full syncs: an answered update is on the disk. One connection
// behind a lock; SQLite writes one transaction at a time anyway.
class SqliteSaveStore : public SaveStore {
 public:
  // Creates the file, its folder and the tables when missing; throws StoreError.
  static std::unique_ptr<SqliteSaveStore> Open(const std::filesystem::path& file);
  ~SqliteSaveStore() override;

  int64_t LoginUser(std::string_view kind, std::string_view identity, std::string_view userName) override;
  void AddSession(std::string_view tokenHash, int64_t userId, int64_t expiresAt, int64_t now,
                  int maxLive) override;
  std::optional<int64_t> SessionUser(std::string_view tokenHash, int64_t now) override;
  std::optional<std::string> ReadPerData(int64_t userId) override;
  bool WritePerData(int64_t userId, std::string_view perData) override;

 private:
  explicit SqliteSaveStore(sqlite3* db) : db_(db) {}
  void Exec(const char* sql);
  void AddSessionOrder();

  std::mutex mutex_;
  sqlite3* db_;
};

}  // namespace game_server
