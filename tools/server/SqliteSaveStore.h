#pragma once
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "BatchQueue.h"
#include "SaveStore.h"

struct sqlite3;

namespace game_server {

// One SQLite file in WAL mode with full syncs: an answered update is on the disk. Writes go to one
// writer thread, which commits whatever arrived together in one transaction with one sync (group
// commit) and answers each write once that commit is done; reads run beside it on connections of
// their own, as WAL allows.
class SqliteSaveStore : public SaveStore {
 public:
  // Creates the file, its folder and the tables when missing; throws StoreError.
  static std::unique_ptr<SqliteSaveStore> Open(const std::filesystem::path& file);
  // Finishes the writes queued, then closes.
  ~SqliteSaveStore() override;

  int64_t LoginUser(std::string_view kind, std::string_view identity, std::string_view userName) override;
  void AddSession(std::string_view tokenHash, int64_t userId, int64_t expiresAt, int64_t now,
                  int maxLive) override;
  std::optional<int64_t> SessionUser(std::string_view tokenHash, int64_t now) override;
  std::optional<std::string> ReadPerData(int64_t userId) override;
  bool WritePerData(int64_t userId, std::string_view perData) override;

  // Most writes in one transaction: bounds the time a batch holds the file's write lock.
  static constexpr size_t kMaxBatch = 256;
  // Read connections at most; a read takes microseconds, so a few serve many request threads.
  static constexpr size_t kMaxReaders = 16;

 private:
  struct Write {
    std::function<void(sqlite3*)> apply;
    std::promise<void> done;
  };
  class Reader;

  SqliteSaveStore(std::filesystem::path file, sqlite3* db) : file_(std::move(file)), db_(db) {}
  void AddSessionOrder();
  // Runs `apply` on the writer's connection inside the next batch; returns once it is committed.
  void Submit(std::function<void(sqlite3*)> apply);
  void WriteBatches();
  void CommitBatch(std::vector<Write>& batch);
  sqlite3* AcquireReader();
  void ReleaseReader(sqlite3* reader);

  const std::filesystem::path file_;
  sqlite3* db_;  // the writer's, used by the writer thread alone once it runs
  BatchQueue<Write> writes_;
  std::thread writer_;
  std::mutex readersMutex_;
  std::condition_variable readerFree_;
  std::vector<sqlite3*> idleReaders_;
  std::vector<sqlite3*> allReaders_;
};

}  // namespace game_server
