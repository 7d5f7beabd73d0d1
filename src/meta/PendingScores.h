#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

// One run's score waiting to be sent to the game server's board with its replay.
struct PendingScore {
  std::string userId;  // the server account it was played under; empty when none was known yet
  int levelId = 0;
  int score = 0;
  int attempts = 0;  // sends that failed without an answer
  std::string replay;  // the replay's JSON text
  std::string fileName;  // where it is kept, inside the store's folder
};

// The scores of finished runs not yet answered by the game server, one file each in a folder of
// the data directory, so that a closed game or an unreachable server loses none of them. Bounded:
// per player and level only the best waits; at most kMaxEntries wait; an entry whose sends failed
// kMaxAttempts times is given up. Whatever is dropped is logged.
class PendingScores {
 public:
  static constexpr size_t kMaxEntries = 16;
  static constexpr int kMaxAttempts = 5;
  // A replay's own bound, and room for the few fields around it.
  static constexpr size_t kMaxFileBytes = (32u << 20) + 4096;
  static constexpr const char* kPrefix = "score-";

  explicit PendingScores(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // Reads the folder (oldest first); an entry that does not read is removed and logged.
  void Load();
  // Keeps the score unless one of the same player and level at least as high waits; a lower one
  // waiting is replaced. False when it is not kept (or cannot be written).
  bool Add(PendingScore entry);
  // Drops an answered entry.
  void Remove(const std::string& fileName);
  // Counts a send that got no answer; at kMaxAttempts the entry is given up. True when it was.
  bool CountFailure(const std::string& fileName);
  // Names the account of an entry played before the account was known.
  void AdoptUser(const std::string& fileName, const std::string& userId);

  const std::vector<PendingScore>& entries() const { return entries_; }
  const std::filesystem::path& folder() const { return folder_; }

  // The file text of an entry, and back (nothing, with `error` set, when it is not one).
  static std::string ToText(const PendingScore& entry);
  static bool FromText(const std::string& text, PendingScore& entry, std::string& error);

 private:
  bool Write(const PendingScore& entry) const;
  void Drop(size_t index, const char* why);
  std::string NextFileName() const;

  std::filesystem::path folder_;
  std::vector<PendingScore> entries_;
};
