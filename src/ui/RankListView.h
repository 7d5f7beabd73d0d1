#pragma once
#include <string>

#include "content/SongData.h"
#include "ui/LoopScrollContent.h"

// The leaderboard's recycled list: the current board of RankManager, one RankItem per row.
class RankListView : public LoopScrollContent {
 public:
  // The score range a level's board is made with; false for a difficulty that has no board.
  static bool ScoreRange(const std::string& diffi, int& minScore, int& maxScore);

  // Makes (or keeps) songID's board for the difficulty's range and shows it.
  void ReloadData(const std::string& diffi, int songID);
  // Makes (or keeps) the level's own board (RankManager::LevelBoard) and shows it.
  void ReloadLevel(const SongData& level);
  // Shows the current board again.
  void ReloadData(int index) override;
  void SetItemData(engine::GameObject* row, int index) override;
};
