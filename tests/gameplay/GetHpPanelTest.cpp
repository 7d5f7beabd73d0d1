/*
 * Checks the offer of extra hit points made when an endless run is set up: when it shows, what a
 * finished video gives, and that an unfinished or unavailable one changes nothing. Each test sets
 * up a run with Play, presses the panel's buttons, and compares the run's hit points, the hearts
 * or the tip; LocalAds plays the video's part.
 */
#include <gtest/gtest.h>

#include <string>

#include "ui/GetHpPanel.h"
#include "gameplay/Run.h"
#include "gameplay/RunPanelsFixture.h"
#include "platform/LocalAds.h"

namespace {

class GetHpPanelTest : public RunPanelsFixture {
 protected:
  int ShownHearts() const {
    int shown = 0;
    // Looks two past the limit, so surplus hearts raise the count instead of going unseen.
    for (int i = 1; i <= GameManager::HPLimit + 2; ++i) {
      if (engine::GameObject::Find("Canvas/HP/HP" + std::to_string(i))) ++shown;
    }
    return shown;
  }
};

TEST_F(GetHpPanelTest, OnlyAnEndlessRunOffersExtraHitPoints) {
  Play(Song("normal", 3));
  EXPECT_FALSE(ui->IsActive(UIType::GETHP));
  Play(Song("endless", 3));
  EXPECT_TRUE(ui->IsActive(UIType::GETHP));
}

TEST_F(GetHpPanelTest, AWatchedVideoGivesFiveHeartsForTheRun) {
  LocalAds ads;
  // A video must be ready before the offer is accepted, or the press only shows the loading tip.
  ASSERT_TRUE(ads.WaitForVideo(runner));
  Play(Song("endless", 3));
  ASSERT_TRUE(ui->IsActive(UIType::GETHP));
  EXPECT_EQ(ShownHearts(), 3);

  Press(UIType::GETHP, "AcceptTouch");
  ASSERT_EQ(ads.overlay->shown.size(), 1u);
  ASSERT_TRUE(ads.Watch(true));
  // The reward need not arrive in the frame the video ends, so frames are stepped until 3 + 2 = 5
  // shows.
  ASSERT_TRUE(LocalAds::StepUntil(runner, [this] { return game->run().HP == 5; }));
  EXPECT_EQ(ShownHearts(), 5);
  EXPECT_TRUE(Sent("add_hp"));
  runner.RunFor(0.5);
  EXPECT_FALSE(ui->IsActive(UIType::GETHP));

  // The two extra hearts stay through a revive.
  Start();
  LoseAllHitPoints();
  ASSERT_TRUE(ui->IsActive(UIType::REVIVE));
  EventManager<GameSceneEvent, bool>::PostNotification(GameSceneEvent::Resurrect, nullptr, true);
  EXPECT_EQ(game->run().HP, 5);
}

TEST_F(GetHpPanelTest, DecliningOrAnUnfinishedVideoKeepsTheSongsHitPoints) {
  LocalAds ads;
  ASSERT_TRUE(ads.WaitForVideo(runner));
  Play(Song("endless", 3));
  Press(UIType::GETHP, "AcceptTouch");
  ASSERT_TRUE(ads.Watch(false));
  ASSERT_TRUE(ads.WaitForVideo(runner));
  EXPECT_EQ(game->run().HP, 3);
  EXPECT_TRUE(ui->IsActive(UIType::GETHP));
  EXPECT_FALSE(Sent("add_hp"));

  Press(UIType::GETHP, "CloseClick");
  runner.RunFor(0.5);
  EXPECT_FALSE(ui->IsActive(UIType::GETHP));
  EXPECT_EQ(game->run().HP, 3);
  EXPECT_EQ(ShownHearts(), 3);
}

TEST_F(GetHpPanelTest, WithoutAVideoTheOfferSaysSo) {
  Play(Song("endless", 3));
  Press(UIType::GETHP, "AcceptTouch");
  EXPECT_EQ(TipText(), "Ad is loading...");
  EXPECT_EQ(game->run().HP, 3);
  EXPECT_TRUE(ui->IsActive(UIType::GETHP));
}

}  // namespace
