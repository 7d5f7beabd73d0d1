#pragma once
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "meta/RankData.h"

// The generated leaderboard of one song at a time (best score first) and the random player names
// it and the online battle draw from the built-in names file. Lives on a persistent object.
class RankManager : public engine::Component {
 public:
  static constexpr const char* kNamesResource = "GameData/11000_general_names";
  // Names of this length or shorter are not used.
  static constexpr size_t kShortestName = 4;

  std::vector<RankDataPtr> RankDataList;
  std::vector<std::string> NameList;
  int curSongID = 0;

  // The manager, created on first use.
  static RankManager* Instance();

  void Awake() override;
  void OnDestroy() override;

  void ReadNameFromFile();
  // The usable names of a names file's text, in file order.
  static std::vector<std::string> ParseNames(const std::string& text);
  std::string RandomUserName() const;
  // The board of songId: kept when it is already the current one, else made anew with scores
  // in [minScore, maxScore) rounded down to tens.
  void RandomListData(int minScore, int maxScore, int songId);
  // Joins the board only when beating the lowest entry.
  void AddMyRank(const RankDataPtr& myData);
  bool Holds(const RankDataPtr& entry) const;
  // 1-based place of the first local player's entry, 0 when there is none.
  int MyPlace() const;

 private:
  void SortBoard();
};
