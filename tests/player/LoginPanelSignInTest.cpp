/*
 * Drives the title screen's sign-in button against an in-process game server and checks the
 * player's coins, the button's visibility and the requests the server received. ShowTitle boots
 * the device and loads the title scene, whose own start work is part of what is tested. After each
 * press the test must settle the device, because the login answer, the gift and the sync arrive
 * over later frames.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/ui/Text.h"
#include "platform/Loom.h"
#include "player/DeviceLab.h"
#include "player/FakeGameServer.h"
#include "ui/LoginPanel.h"
#include "ui/TitleScene.h"
#include "ui/UIManager.h"

namespace {

class LoginPanelSignInTest : public ::testing::Test {
 protected:
  LoginPanelSignInTest() : device(lab.NewDevice("device", server.Url())) {}

  // Boots the device and shows the title screen.
  LoginPanel* ShowTitle() {
    device.Boot(DeviceLab::Account());
    UIManager::Instance();
    engine::SceneManager& scenes = device.engine().scenes();
    TitleScene::Register(scenes);
    // An empty builder is enough for the game scene: it can be loaded without any of the game's
    // objects.
    scenes.Register(LoginPanel::kGameScene, [](engine::Scene&) {});
    scenes.LoadScene(TitleScene::kName);
    EXPECT_TRUE(device.Settle());
    engine::GameObject* canvas = engine::GameObject::Find("Canvas");
    login_ = canvas ? canvas->GetComponent<LoginPanel>() : nullptr;
    return login_;
  }
  // Find skips inactive objects: the panel's own handle reaches the hidden button too.
  engine::GameObject* SignInButton() const { return login_ ? login_->facebookBtn.Get() : nullptr; }

  // The order matters: members are initialised as declared, and the device needs both the lab and
  // the server's address.
  DeviceLab lab;
  FakeGameServer server;
  Device& device;
  LoginPanel* login_ = nullptr;
};

TEST_F(LoginPanelSignInTest, TheTitlesSignInButtonGivesTheGiftAndSyncsThenHides) {
  LoginPanel* login = ShowTitle();
  ASSERT_NE(login, nullptr);
  ASSERT_NE(SignInButton(), nullptr);
  EXPECT_EQ(SignInButton(), engine::GameObject::Find("Canvas/FacebookTouch"));
  EXPECT_TRUE(SignInButton()->activeSelf());
  engine::GameObject* coin = engine::GameObject::Find("Canvas/FacebookTouch/Coin");
  ASSERT_NE(coin, nullptr);
  EXPECT_EQ(coin->GetComponent<engine::Text>()->text(), "+100");
  // Not signed in: the title's sync asked the server nothing.
  EXPECT_TRUE(server.seen().empty());

  login->FacebookTouch();
  ASSERT_TRUE(device.Settle());
  EXPECT_EQ(PlayerLocalData::Coin(), 100);
  EXPECT_FALSE(SignInButton()->activeSelf());
  EXPECT_EQ(server.Count("/third"), 1u);
  EXPECT_EQ(server.Count("/userupdate"), 1u);

  // Pressing again while signed in changes nothing.
  login->FacebookTouch();
  ASSERT_TRUE(device.Settle());
  EXPECT_EQ(PlayerLocalData::Coin(), 100);
  EXPECT_EQ(device.sdk().loginRequests(), 1);

  // The next start: the button stays hidden and the title's sync runs for the signed-in player.
  device.Stop();
  // Stop() ended the engine that owned the first panel, so the old pointer must not be used from
  // here on. ShowTitle sets login_ to the new panel, which SignInButton reads.
  ShowTitle();
  ASSERT_NE(SignInButton(), nullptr);
  EXPECT_FALSE(SignInButton()->activeSelf());
  EXPECT_EQ(server.Count("/third"), 2u);
  // One read of the server's copy came from the sign-in and one from this start.
  EXPECT_EQ(server.Count("/user/msg"), 2u);
}

TEST_F(LoginPanelSignInTest, AFailedSignInKeepsTheButtonAndGivesNothing) {
  LoginPanel* login = ShowTitle();
  ASSERT_NE(login, nullptr);
  // The cancel happens in the social login itself, before the game server is asked anything, so
  // its request list stays empty.
  device.sdk().SetOutcome(LocalSocialLogin::Outcome::Cancel);
  login->FacebookTouch();
  ASSERT_TRUE(device.Settle());
  EXPECT_TRUE(SignInButton()->activeSelf());
  EXPECT_EQ(PlayerLocalData::Coin(), 0);
  EXPECT_TRUE(server.seen().empty());
}

}  // namespace

namespace {

TEST_F(LoginPanelSignInTest, TheTitleStartsTheMainThreadQueueForTheServicesCallbacks) {
  ASSERT_NE(ShowTitle(), nullptr);
  ASSERT_NE(Loom::Current(), nullptr);
  bool ran = false;
  // join() makes sure the callback is queued before the frames run. Settle steps at least three
  // frames even when nothing is pending, which gives the queue its chance to run it on this
  // thread.
  std::thread([&] { Loom::QueueOnMainThread([&] { ran = true; }); }).join();
  EXPECT_TRUE(device.Settle());
  EXPECT_TRUE(ran);
}

}  // namespace
