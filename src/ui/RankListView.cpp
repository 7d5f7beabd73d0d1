/*
 * Feeds the recycled leaderboard list from RankManager's shared board. The reloads by difficulty
 * or level let RankManager prepare RankDataList first; ReloadData(int) then takes the row count
 * from it, and SetItemData reads the same list by index.
 */
#include "ui/RankListView.h"

#include "engine/core/GameObject.h"
#include "ui/RankItem.h"
#include "meta/RankManager.h"

bool RankListView::ScoreRange(const std::string& diffi, int& minScore, int& maxScore) {
  return RankManager::FixedScoreRange(diffi, minScore, maxScore);
}

void RankListView::ReloadData(const std::string& diffi, int songID) {
  int minScore = 0;
  int maxScore = 0;
  // A difficulty without a range makes no new board, so the current one is shown again.
  if (ScoreRange(diffi, minScore, maxScore)) RankManager::Instance()->RandomListData(minScore, maxScore, songID);
  ReloadData(0);
}

void RankListView::ReloadLevel(const SongData& level) {
  RankManager::Instance()->LevelBoard(level);
  ReloadData(0);
}

void RankListView::ReloadData(int) {
  listCount = static_cast<int>(RankManager::Instance()->RankDataList.size());
  InitView();
}

void RankListView::SetItemData(engine::GameObject* row, int index) {
  const auto& board = RankManager::Instance()->RankDataList;
  if (index < 0 || index >= static_cast<int>(board.size())) return;
  if (RankItem* item = row->GetComponent<RankItem>()) item->InitData(board[static_cast<size_t>(index)], index);
}
