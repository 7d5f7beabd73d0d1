/*
 * Checks what the leaderboard panel does when the player signs in from it, once with success and
 * once with a cancelled login. Each test opens the board with a best score already stored, presses
 * the sign-in button and lets the device settle before looking at the panel, the board and the
 * coins.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "meta/RankManager.h"
#include "ui/RankPanel.h"
#include "player/DeviceLab.h"
#include "player/FakeGameServer.h"
#include "ui/TipPanel.h"
#include "ui/UIManager.h"

namespace {

// The board's sign-in offer against the local social login and a loopback game server.
class RankPanelSignInTest : public ::testing::Test {
 protected:
  RankPanelSignInTest() : device(lab.NewDevice("device", server.Url())) {}

  // Stores the best score before InitData hands the level to the panel. A missing level is
  // reported with EXPECT and a null return, because ASSERT works only in functions returning void,
  // so callers must check the pointer.
  RankPanel* OpenBoard(int levelId, int best) {
    device.Boot(DeviceLab::Account());
    PlayerLocalData::InitData();
    SongDataPtr level = DataManager::Instance()->GetLevelDataByLevelID(levelId);
    EXPECT_NE(level, nullptr);
    if (!level) return nullptr;
    SongData::SetLevelScore(*level, best);
    auto* panel = dynamic_cast<RankPanel*>(UIManager::Instance()->ShowPanel(UIType::RANK, false));
    if (panel) panel->InitData(level);
    return panel;
  }
  std::string TipText() const {
    UIManager* ui = UIManager::Instance();
    if (!ui->IsActive(UIType::TIP)) return "";
    return ui->GetPanel<TipPanel>(UIType::TIP)->tipText.Get()->text();
  }

  // Members are initialised in this order, and device is built from the lab and the server's URL,
  // so both must stay declared above it.
  DeviceLab lab;
  FakeGameServer server;
  Device& device;
};

TEST_F(RankPanelSignInTest, SigningInShowsThePlayersRowOnTheBoardWithTheGift) {
  RankPanel* panel = OpenBoard(1001, 99999);
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->loginOffer.Get()->activeSelf());
  EXPECT_FALSE(panel->myRankArea.Get()->activeSelf());
  EXPECT_FALSE(RankManager::Instance()->Holds(panel->myData)) << "no entry before signing in";

  panel->FacebookTouch();
  // The login and the sync that follows need Settle() to finish, so the panel is only checked
  // afterwards.
  ASSERT_TRUE(device.Settle());
  EXPECT_FALSE(panel->loginOffer.Get()->activeSelf());
  EXPECT_TRUE(panel->myRankArea.Get()->activeSelf());
  EXPECT_EQ(panel->myNameText.Get()->text(), "Ann");
  ASSERT_TRUE(RankManager::Instance()->Holds(panel->myData));
  EXPECT_EQ(RankManager::Instance()->RankDataList.front(), panel->myData);
  EXPECT_TRUE(panel->myMedal.Get()->gameObject()->activeSelf());
  EXPECT_EQ(PlayerLocalData::Coin(), GameConfig::facebookCoin);
  EXPECT_EQ(server.Count("/userupdate"), 1u) << "the saved data is synced";

  // The login count stays at 1 and the coins do not change, so the gift cannot be collected twice.
  panel->FacebookTouch();  // signed in: nothing more
  ASSERT_TRUE(device.Settle());
  EXPECT_EQ(device.sdk().loginRequests(), 1);
  EXPECT_EQ(PlayerLocalData::Coin(), GameConfig::facebookCoin);
}

TEST_F(RankPanelSignInTest, AFailedSignInSaysSoAndLeavesThePanelAsItWas) {
  RankPanel* panel = OpenBoard(1001, 99999);
  ASSERT_NE(panel, nullptr);
  device.sdk().SetOutcome(LocalSocialLogin::Outcome::Cancel);
  panel->FacebookTouch();
  EXPECT_TRUE(device.Settle());
  EXPECT_EQ(TipText(), "Login failed!");
  EXPECT_TRUE(panel->loginOffer.Get()->activeSelf());
  EXPECT_FALSE(panel->myRankArea.Get()->activeSelf());
  EXPECT_FALSE(RankManager::Instance()->Holds(panel->myData));
  // No coins at all shows that the gift depends on a completed login, not on the button press.
  EXPECT_EQ(PlayerLocalData::Coin(), 0);
}

}  // namespace
