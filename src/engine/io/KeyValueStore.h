#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// The persistent store of integers, floats and strings by key. Every write is committed before
// it returns (SQLite in WAL mode), so a process that dies right after a write keeps it.
//
// A damaged store never locks the player out: a value that does not read as its kind reads as the
// caller's default (logged once per key); a file that is no sound database is moved aside (kept,
// never deleted) and a fresh store started in its place; a file or folder that cannot be written
// (read-only, disk full) leaves the store working in memory from what it could read, and nothing
// more is saved. The owner reads startedFresh() and saving() to tell the player once.
class KeyValueStore {
 public:
  // Never throws for trouble of the file; see above.
  static std::unique_ptr<KeyValueStore> Open(const std::filesystem::path& file);
  static std::unique_ptr<KeyValueStore> OpenInMemory();
  ~KeyValueStore();
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  // The store of the current engine.
  static KeyValueStore& Get();

  int GetInt(const std::string& key, int defaultValue = 0) const;
  float GetFloat(const std::string& key, float defaultValue = 0.0f) const;
  std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
  bool HasKey(const std::string& key) const;
  // Every integer in the store, read in one query (one read lock, not one per key). A value that
  // does not read as an integer is left out (logged once, as GetInt does): the caller's default
  // stands for it, as it would for GetInt.
  void ForEachInt(const std::function<void(std::string_view key, int value)>& visit) const;

  void SetInt(const std::string& key, int value);
  void SetFloat(const std::string& key, float value);
  void SetString(const std::string& key, const std::string& value);
  void DeleteKey(const std::string& key);
  void DeleteAll();
  // Writes are durable as they happen; kept for callers that save explicitly.
  void Save() {}

  // Syncs to disk on every commit too (survives power loss, at a large cost per write).
  void SetFullSync(bool full);

  // True when the file was damaged and this store started empty; the old file is at damagedCopy().
  bool startedFresh() const { return !damagedCopy_.empty(); }
  const std::filesystem::path& damagedCopy() const { return damagedCopy_; }
  // False once writes can no longer reach the file (they still take effect in memory).
  bool saving() const { return saving_; }

 private:
  explicit KeyValueStore(sqlite3* db);
  // Opens `file` as it is; throws StoreError when it cannot.
  static std::unique_ptr<KeyValueStore> OpenFile(const std::filesystem::path& file);
  // An in-memory store holding what can still be read of `file`.
  static std::unique_ptr<KeyValueStore> OpenReadableCopy(const std::filesystem::path& file);
  // Carries on in memory after the file stopped taking writes.
  void StopSaving(const char* why);
  void PrepareStatements();
  void FinalizeStatements();
  void ReportUnreadable(const std::string& key, const std::string& text) const;
  enum class Kind { Int = 0, Float = 1, String = 2 };
  struct Row {
    Kind kind;
    std::string text;
  };
  std::optional<Row> Read(const std::string& key) const;
  void Write(const std::string& key, Kind kind, const std::string& text, sqlite3_stmt* stmt);
  void Exec(const char* sql);

  sqlite3* db_;
  sqlite3_stmt* select_ = nullptr;
  sqlite3_stmt* upsertInt_ = nullptr;
  sqlite3_stmt* upsertFloat_ = nullptr;
  sqlite3_stmt* upsertText_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  std::filesystem::path damagedCopy_;
  bool saving_ = true;
  mutable std::set<std::string> reportedKeys_;
};

}  // namespace engine
