#pragma once
#include <map>
#include <string>
#include <vector>

#include "content/SongData.h"
#include "engine/core/Component.h"
#include "engine/time/WallClock.h"

// The daily challenge: the daily song list, the song of the day (the next song of the list on
// each new calendar day on which the challenge is looked at) and its two rewards, each paid once
// per challenge song. One per process: created on first use as a persistent object named
// "ChallengeManager".
class ChallengeManager : public engine::Component {
 public:
  static inline const std::string kSongIndexKey = "DailySongIndex";
  static inline const std::string kSongTimeKey = "DailySongTime";
  static inline const std::string kAchieveKey = "DailySongAcieveMent";
  // Coins of achievement 0 (three stars on the normal level) and 1 (three crowns on endless).
  static constexpr int kAchieveCoins[2] = {20, 50};

  static ChallengeManager* Instance();
  static bool HasInstance();

  std::vector<SongDataPtr> SongDataList;

  void Awake() override;
  void OnDestroy() override;

  // The downloaded daily list when there is one (deleted when unreadable), else the built-in one.
  void LoadDataList();

  const std::vector<SongDataPtr>& GetAllSongList();
  const std::vector<SongDataPtr>& GetLevelListBySongID(int songID);
  SongDataPtr GetLevelDataByLevelID(int levelID) const;

  // Today's song (its normal level), moving on when a new day has begun; null for an empty list.
  SongDataPtr GetTodaySong();
  // The first level of today's song with that difficulty, or null.
  SongDataPtr GetTodayLevel(const std::string& difficulty);
  // True when today's song has a reward earned and not yet taken.
  bool HaveGetReward();

  enum class RewardResult { NotEarned, AlreadyTaken, Taken };
  // Pays achievement 0 or 1 of today's song: its coins once, and only at 3 stars of its level.
  RewardResult TakeReward(int ahieveID);

  bool AcieveHaveGet(int ahieveID) const;
  void SaveAcieveHaveGet(int ahieveID, int vaule);

  bool CanUpdateDailySong() const;
  void SetDailySongTime(engine::WallClock::TimePoint time);
  engine::WallClock::TimePoint GetDailySongTime() const;
  int GetTodaySongIdx() const;
  void SetTodaySongIdx(int idx);

 private:
  void StartNewSong(int idx);

  std::vector<SongDataPtr> allSongList_;
  std::map<int, std::vector<SongDataPtr>> levelDic_;
};
