#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "content/DownloadMgr.h"
#include "gameplay/GameplayFixture.h"
#include "meta/BattleManager.h"
#include "meta/BattleUILogic.h"
#include "meta/BattleUserItem.h"

namespace {

using BattleBoardTest = GameplayFixture;

bool ScoreShown() {
  return engine::GameObject::FindIncludingInactive("Canvas/Canvas Dynamic/Score")->activeSelf();
}

// The game scene's board belongs to online runs: shown in place of the score, made once and
// reused, and an online run ends on the battle's end screen, never on the results.
TEST_F(BattleBoardTest, OnlineRunsShowTheBoardAndEndOnTheBattleEndScreen) {
  BattleUILogic* board = BattleUILogic::Instance();
  ASSERT_NE(board, nullptr);
  BattleManager::Instance()->Match(false);

  Play(Song("online"));
  EXPECT_TRUE(board->gameObject()->activeSelf());
  EXPECT_FALSE(ScoreShown());
  ASSERT_EQ(board->battleUsers.size(), 4u);
  std::vector<BattleUserItem*> rows;
  for (const auto& row : board->battleUsers) rows.push_back(row.Get());
  std::vector<int> ids;
  for (BattleUserItem* row : rows) ids.push_back(row->id);
  EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 3}));
  // No revive online: the last heart ends the run on the end screen.
  runner.RunFor(4.0);
  for (int i = 0; i < 3; ++i) {
    LoseHp();
    runner.RunFor(1.2);
  }
  runner.RunFor(3.0);
  EXPECT_NE(std::find(panels.begin(), panels.end(), "BATTLEEND"), panels.end());
  EXPECT_EQ(std::find(panels.begin(), panels.end(), "GAMEOVER"), panels.end());
  EXPECT_EQ(std::find(panels.begin(), panels.end(), "REVIVE"), panels.end());
  EXPECT_TRUE(BattleManager::Instance()->LocalPlayer()->isDeath);

  Play(Song("normal"));
  EXPECT_FALSE(board->gameObject()->activeSelf());
  EXPECT_TRUE(ScoreShown()) << "an ordinary run shows its score again";

  Play(Song("online"));
  ASSERT_EQ(board->battleUsers.size(), 4u);
  for (const auto& row : board->battleUsers) {
    EXPECT_NE(std::find(rows.begin(), rows.end(), row.Get()), rows.end()) << "the rows are reused";
  }
  EXPECT_FALSE(BattleManager::Instance()->LocalPlayer()->isDeath) << "the new run starts with everyone in";
  DownloadMgr::Instance().ClearAllDownloads();
}

}  // namespace
