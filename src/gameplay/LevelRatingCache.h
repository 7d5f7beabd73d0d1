#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "content/SongData.h"
#include "engine/core/Component.h"

// The difficulty numbers of the levels on the device, for the song rows. A level is rated once
// (nine autoplay runs, by the game's own program in a child process, so no frame waits) and the
// number kept in "GameData/LevelRatings.json" of the data folder under a fingerprint of the level
// file and its record: a changed level is rated again, an unchanged one never.
class LevelRatingCache : public engine::Component {
 public:
  // Created on first use on a persistent object.
  static LevelRatingCache* Instance();
  static bool HasInstance();
  // The program that rates ("PROGRAM --rate --level-file F --song-record R" prints the rating as
  // JSON); empty, as in tests that build rows, rates nothing new.
  static void SetRater(std::filesystem::path program);

  // The level's number when known; else it is asked for (once) and nothing is returned yet. An
  // endless level has its hard level's number.
  std::optional<double> Find(const SongData& level);
  // Grows whenever numbers arrive, so rows know to look again.
  int generation() const { return generation_; }
  // Levels asked for and not rated yet.
  bool Pending() const;

  static constexpr double kRateTimeoutSeconds = 300.0;

  LevelRatingCache() = default;
  // Stops the worker and the child it waits on.
  ~LevelRatingCache() override;

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  struct Job {
    std::string key;
    std::filesystem::path levelFile;
    std::string record;
  };
  struct Done {
    std::string key;
    std::optional<double> rating;
  };
  static std::filesystem::path CacheFile();
  static std::optional<std::filesystem::path> LevelFileOf(const SongData& level);
  void Load();
  void Save() const;
  void Work();
  void StopWorker();
  std::optional<double> Rate(const Job& job);

  std::map<int, std::string> keyOfLevel_;       // level id -> fingerprint, empty when unratable
  std::map<std::string, double> ratings_;       // fingerprint -> number
  std::map<std::string, bool> asked_;           // fingerprints queued or given up on
  int generation_ = 0;
  std::filesystem::path scratch_;

  std::thread worker_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::deque<Done> done_;
  int running_ = 0;
  std::atomic<bool> stop_{false};
};
