/*
 * Checks what a run asks of the screens through the RunScreens port, with a recorder serving it
 * and with nobody serving it. The port is set before the fixture builds the scene, because the HUD
 * parts are already requested then. Runs are played and lost, and the recorded requests are
 * compared by name and order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/DownloadMgr.h"
#include "engine/core/GameObject.h"
#include "gameplay/GameplayFixture.h"
#include "gameplay/Run.h"
#include "gameplay/RunScreens.h"
#include "meta/BattleManager.h"
#include "ui/RunScreensHost.h"

namespace {

// Records what the run asks of the screens, standing in for them.
class RecordingScreens : public RunScreens {
 public:
  // Keeps a null object visible in the record as "null" instead of failing on it.
  void BuildHudParts(engine::GameObject* hud, engine::GameObject* score) override {
    hudParts.push_back((hud ? hud->name() : "null") + ">" + (score ? score->name() : "null"));
  }
  void ShowBattleBoard(bool online) override { boards.push_back(online); }
  void SortBattleBoard() override { ++sorts; }
  void OpenRunPanel(const std::string& panel) override { opened.push_back(panel); }

  std::vector<std::string> hudParts;
  std::vector<bool> boards;
  int sorts = 0;
  std::vector<std::string> opened;
};

// The run reaches the screens only through the port: what it asks is what a screens layer
// (here a recorder) is told, and with nobody serving it asks nothing and keeps going.
class RunScreensTest : public GameplayFixture {
 protected:
  void SetUp() override {
    RunScreens::Serve(&screens);
    GameplayFixture::SetUp();
    // Without the fixture's own opener the controller's panel requests go to the port, where the
    // recorder sees them.
    game->panelOpener = nullptr;
  }
  // The recorder is a member and dies with the fixture, so the port must not keep pointing at it.
  void TearDown() override { RunScreensHost::Install(); }

  void LoseEveryHeart() {
    // Covers the countdown of an online run, so that the hits fall into a run that is playing.
    runner.RunFor(4.0);
    for (int i = 0; i < 3; ++i) {
      // A hit can leave the run immune for a while; clearing the flag lets the next one count.
      game->run().IsImmune = false;
      LoseHp();
      runner.RunFor(1.2);
    }
    // The decision after the last heart takes about 2 s.
    runner.RunFor(3.0);
  }

  RecordingScreens screens;
};

TEST_F(RunScreensTest, TheSceneLeavesTheScreensTheirPlaceInTheHud) {
  EXPECT_EQ(screens.hudParts, (std::vector<std::string>{"Canvas>Score"}));
  EXPECT_EQ(engine::GameObject::FindIncludingInactive("Canvas/BattleBoard"), nullptr)
      << "the run builds no board of its own";
}

TEST_F(RunScreensTest, AnOrdinaryRunAsksForThePlainScoreAndItsPanelsByName) {
  Play(Song("normal"));
  EXPECT_EQ(screens.boards, (std::vector<bool>{false}));
  Start();
  Perfect();
  EXPECT_EQ(screens.sorts, 0) << "only a battle sorts the board";
  LoseEveryHeart();
  ASSERT_FALSE(screens.opened.empty());
  EXPECT_EQ(screens.opened.front(), "REVIVE");
}

TEST_F(RunScreensTest, AnOnlineRunAsksForTheBoardAndSortsItAsTheScoreChanges) {
  BattleManager::Instance()->Match(false);
  Play(Song("online"));
  EXPECT_EQ(screens.boards, (std::vector<bool>{true}));
  Start();
  // Starting may already sort the board, so only the rise caused by the hit is checked.
  const int before = screens.sorts;
  Perfect();
  EXPECT_GT(screens.sorts, before);
  LoseEveryHeart();
  // The whole list is compared: an online run goes straight to its result and offers no revive.
  EXPECT_EQ(screens.opened, (std::vector<std::string>{"BATTLEEND"}));
  DownloadMgr::Instance().ClearAllDownloads();
}

class NoRunScreensTest : public GameplayFixture {
 protected:
  void SetUp() override {
    // Set before the scene is built, so that building it has to manage without screens as well.
    RunScreens::Serve(nullptr);
    GameplayFixture::SetUp();
    game->panelOpener = nullptr;
  }
  void TearDown() override { RunScreensHost::Install(); }
};

TEST_F(NoRunScreensTest, WithNobodyServingARunEndsWithoutPanelsOrBoard) {
  Play(Song("normal", 1));
  Start();
  Perfect();
  runner.RunFor(4.0);
  LoseHp();
  // Long enough for the decision after the loss, which must pass with nobody there to open a
  // panel.
  runner.RunFor(5.0);
  EXPECT_EQ(game->run().HP, 0);
  EXPECT_EQ(engine::GameObject::FindIncludingInactive("Canvas/BattleBoard"), nullptr);
}

}  // namespace
