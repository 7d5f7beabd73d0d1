#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// The persistent store of integers, floats and strings by key. Every write is committed before
// it returns (SQLite in WAL mode), so a process that dies right after a write keeps it.
class KeyValueStore {
 public:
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

  void SetInt(const std::string& key, int value);
  void SetFloat(const std::string& key, float value);
  void SetString(const std::string& key, const std::string& value);
  void DeleteKey(const std::string& key);
  void DeleteAll();
  // Writes are durable as they happen; kept for callers that save explicitly.
  void Save() {}

  // Syncs to disk on every commit too (survives power loss, at a large cost per write).
  void SetFullSync(bool full);

 private:
  explicit KeyValueStore(sqlite3* db);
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
};

}  // namespace engine
