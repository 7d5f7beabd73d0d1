/*
 * Finishes runs of set stars and score on the results panel and checks how far each one moves four
 * tasks. The fixture writes its own song and task lists before the managers are used, then a
 * helper puts a run on the game manager, opens the panel and steps one frame. Progress is kept by
 * the shared task manager and adds up through the test, so the expected numbers depend on the
 * order of the runs.
 */
#include <gtest/gtest.h>

#include <string>

#include "content/ContentFixture.h"
#include "content/DataManager.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"
#include "engine/render/Screen.h"
#include "gameplay/GameManager.h"
#include "gameplay/Run.h"
#include "ui/GameOverPanel.h"
#include "meta/TaskManager.h"
#include "player/PlayerLocalData.h"
#include "ui/UIManager.h"

namespace {

// The arguments go into the JSON row unescaped, so neither may hold a quote or a backslash.
std::string Record(int levelId, const std::string& difficulty) {
  return "[\"" + std::to_string(levelId) + "\",\"Delta\",\"Artist\",\"" + difficulty +
         "\",\"star\",\"\",\"http://127.0.0.1:1/m.mp3\",\"3\",\"\",\"Path1\",\"120\",\"0\",\"2000\",\"\",\"\",\"\",\"\"]";
}

// The results panel feeds the run to the tasks: the score always, a first 3 stars or 3 crowns once.
class GameOverPanelTaskTest : public ContentFixture {
 protected:
  void SetUp() override {
    engine::Screen::Get().SetSize(720, 1280);
    WriteResource("GameData/PathWeight", R"([["Path1",1,0,0,0,"0"]])");
    WriteResource("GameData/SongList_v2", Encrypt("[" + Record(1001, "normal") + "," + Record(3001, "endless") + "]"));
    // The types tie each task to what moves it: 2 to score, 5 to three stars, 6 to three crowns
    // and 3 to watched videos.
    WriteResource("GameData/task", R"([
      {"id": 1, "sec": "Score {0}", "taskNum": 10000, "rewardNum": 30, "isAchievement": "0", "type": 2, "rewardType": 1},
      {"id": 2, "sec": "Stars {0}", "taskNum": 1, "rewardNum": 30, "isAchievement": "0", "type": 5, "rewardType": 1},
      {"id": 3, "sec": "Crowns {0}", "taskNum": 1, "rewardNum": 30, "isAchievement": "1", "type": 6, "rewardType": 1},
      {"id": 4, "sec": "Videos {0}", "taskNum": 5, "rewardNum": 30, "isAchievement": "1", "type": 3, "rewardType": 1}
    ])");
    PlayerLocalData::InitData();
    PlayerLocalData::SetIsFirstPlay(false);
    PlayerLocalData::SetShowRateTime(engine::Engine::Get().wallClock().Now());
    game = engine::GameObject::Create("Game")->AddComponent<GameManager>();
    ui = UIManager::Instance();
    runner.Step();
  }

  void Finish(int levelId, int stars, int score) {
    // Closes the results of the run before, so that the next ShowPanel is a fresh opening that
    // counts its own run.
    ui->HideAllPanel(false);
    game->playingSong = DataManager::Instance()->GetLevelDataByLevelID(levelId);
    game->run().Star = stars;
    game->run().Score = score;
    game->run().ExtraCoinNum = 0;
    ASSERT_NE(ui->ShowPanel(UIType::GAMEOVER, false), nullptr);
    runner.Step();
  }
  static int Progress(int id) { return TaskManager::Instance()->FindTask(id)->completeValue; }

  GameManager* game = nullptr;
  UIManager* ui = nullptr;
  engine::HeadlessRunner runner{engine(), 60};
};

TEST_F(GameOverPanelTaskTest, RunsCountTheirScoreAndFirstThreeStarsOrCrowns) {
  Finish(1001, 2, 12000);
  EXPECT_EQ(Progress(1), 12000) << "one run of 12,000 completes a 10,000 goal";
  EXPECT_TRUE(TaskManager::Instance()->GetCanDailyTaskReward());
  EXPECT_EQ(Progress(2), 0);
  Finish(1001, 3, 500);
  EXPECT_EQ(Progress(1), 12500);
  EXPECT_EQ(Progress(2), 1);
  Finish(1001, 3, 500);
  EXPECT_EQ(Progress(2), 1) << "repeating 3 stars counts nothing";
  Finish(3001, 3, 800);
  EXPECT_EQ(Progress(2), 1) << "an endless level counts crowns, not stars";
  EXPECT_EQ(Progress(3), 1);
  Finish(3001, 3, 800);
  EXPECT_EQ(Progress(3), 1);
  // Each run's score counts, repeats included: 12000 + 500 + 500 + 800 + 800 = 14600.
  EXPECT_EQ(Progress(1), 14600);
  EXPECT_EQ(Progress(4), 0);
  // Calls the grant directly, so no ad has to be loaded or watched for the video task to move from
  // 0 to 1.
  ui->GetPanel<GameOverPanel>(UIType::GAMEOVER)->GrantTripleCoins();
  EXPECT_EQ(Progress(4), 1) << "the triple-coins video";
}

}  // namespace
