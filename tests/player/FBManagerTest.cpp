/*
 * Covers signing in through the social login, from the profile request and the avatar download to
 * the gift and the sync that follows. A device from the lab runs against two local servers: a fake
 * game server that records its requests and a host that counts avatar downloads. The tests start
 * the device, let it settle, sign in and then compare the stored keys, the files on disk and the
 * request counts. Restarting the device shows what survives in its data directory.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "engine/core/GameObject.h"
#include "engine/io/KeyValueStore.h"
#include "engine/render/Screenshot.h"
#include "engine/render/Sprite.h"
#include "player/DeviceLab.h"
#include "player/FakeGameServer.h"
#include "player/SignInReward.h"

namespace {

using VorniskTools::FBManager;

// Serves one small PNG at "/avatar.png" and counts the requests for it.
class AvatarHost {
 public:
  explicit AvatarHost(const std::filesystem::path& scratch) {
    const std::vector<uint8_t> rgba(4 * 4 * 4, 200);
    // The picture takes a detour through a file to get its encoded bytes, which are kept to
    // compare with what the device stores.
    engine::Screenshot::WritePng(scratch / "avatar.png", rgba, 4, 4);
    png_ = *engine::FileSystem::ReadText(scratch / "avatar.png");
    // One request per connection: stopping never waits on an idle keep-alive.
    server_.set_keep_alive_max_count(1);
    server_.Get("/avatar.png", [this](const httplib::Request&, httplib::Response& res) {
      ++requests;
      res.set_content(png_, "image/png");
    });
    // Binding before the thread starts makes the port known to Url. The constructor then waits
    // until the server runs, so a stop in the destructor can't come before the listening has
    // begun.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~AvatarHost() {
    server_.stop();
    thread_.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/avatar.png"; }
  const std::string& png() const { return png_; }
  // Atomic because the server's threads count while the test thread reads.
  std::atomic<int> requests{0};

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::string png_;
};

class FBManagerTest : public ::testing::Test {
 protected:
  FBManagerTest() : avatar(lab.root()), device(lab.NewDevice("device", server.Url())) {}

  LocalSocialLogin::Account Ann() const { return {"7001", "Ann", avatar.Url()}; }
  // A panel that counts avatar refreshes.
  int* WatchAvatar() {
    // Needs a started device, since the panel is created in the running engine. The listener is
    // registered under a component of that panel.
    engine::GameObject* panel = engine::GameObject::Create("AvatarPanel");
    auto* owner = panel->AddComponent<engine::Component>();
    device.fb()->refreshAvatar.Add(owner, [this] { ++refreshes; });
    return &refreshes;
  }
  static std::string Key(const char* key) { return engine::KeyValueStore::Get().GetString(key); }

  // The order matters: the device is created in the lab with the server's address, and the avatar
  // host writes into the lab's folder. Destruction runs backwards, so the lab, which owns the
  // device, goes last.
  DeviceLab lab;
  FakeGameServer server;
  AvatarHost avatar;
  Device& device;
  int refreshes = 0;
};

TEST_F(FBManagerTest, SignInKeepsTheProfileAndDownloadsTheAvatarOnce) {
  device.Start(Ann());
  ASSERT_TRUE(device.Settle());
  FBManager* fb = device.fb();
  ASSERT_NE(fb, nullptr);
  EXPECT_FALSE(fb->IsLoggedIn());
  // Before a sign-in this field holds the avatar folder; afterwards it holds the path of the
  // player's own picture, here "avatar/7001.bytes" in the data directory.
  EXPECT_EQ(fb->GetUserInfo().avatarPatch, GameConfig::avatarPatch());
  EXPECT_TRUE(engine::FileSystem::IsDirectory(GameConfig::avatarPatch()));
  EXPECT_EQ(fb->GetAvatarSp(), nullptr);
  WatchAvatar();

  ASSERT_TRUE(device.SignIn());
  EXPECT_EQ(device.sdk().lastPermissions(), (std::vector<std::string>{"public_profile"}));
  EXPECT_EQ(device.sdk().graphRequests(), 1);
  const std::string picture = GameConfig::persistentDataPath() + "/avatar/7001.bytes";
  EXPECT_EQ(Key(FBManager::kLoggedInKey), "true");
  EXPECT_EQ(Key(FBManager::kIdKey), "7001");
  EXPECT_EQ(Key(FBManager::kNameKey), "Ann");
  EXPECT_EQ(Key(FBManager::kAvatarUrlKey), avatar.Url());
  EXPECT_EQ(Key(FBManager::kAvatarPathKey), picture);
  EXPECT_EQ(fb->GetUserInfo().avatarPatch, picture);
  EXPECT_EQ(engine::FileSystem::ReadText(picture), avatar.png());
  EXPECT_EQ(avatar.requests, 1);
  EXPECT_EQ(refreshes, 1);
  const auto sprite = fb->GetAvatarSp();
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->size, glm::vec2(4.0f, 4.0f));
  EXPECT_EQ(fb->GetAvatarSp(), sprite);  // cached

  // Signed in: the button does nothing and never answers.
  int answers = 0;
  fb->Login([&](bool) { ++answers; });
  ASSERT_TRUE(device.Settle());
  EXPECT_EQ(answers, 0);
  EXPECT_EQ(device.sdk().loginRequests(), 1);

  // Signing in again with the same picture address finds the file: a refresh, no download.
  fb->Logout();
  EXPECT_FALSE(fb->IsLoggedIn());
  ASSERT_TRUE(device.SignIn());
  // The count stays at 1 while the refreshes rise to 2, so panels are told about the picture even
  // when it is already on disk.
  EXPECT_EQ(avatar.requests, 1);
  EXPECT_EQ(refreshes, 2);

  // The next start reads the complete record from the store and asks the service nothing.
  device.Stop();
  device.Start(Ann());
  ASSERT_TRUE(device.Settle());
  EXPECT_TRUE(device.fb()->IsLoggedIn());
  EXPECT_EQ(device.fb()->GetUserInfo().name, "Ann");
  EXPECT_EQ(device.fb()->GetUserInfo().avatarPatch, picture);
  // The restart created a new social login whose counters begin at zero, so these two cover the
  // new start alone. The avatar host outlives the restart and keeps its earlier count of 1.
  EXPECT_EQ(device.sdk().graphRequests(), 0);
  EXPECT_EQ(device.sdk().loginRequests(), 0);
  EXPECT_EQ(avatar.requests, 1);
}

TEST_F(FBManagerTest, FailedCancelledOrUnreadableSignInsAnswerFalseOnceAndChangeNothing) {
  struct Case {
    const char* what;
    LocalSocialLogin::Outcome outcome;
    LocalSocialLogin::GraphAnswer graph;
    std::string id;
  };
  using O = LocalSocialLogin::Outcome;
  using G = LocalSocialLogin::GraphAnswer;
  // The sign-in breaks off at a different stage: the first two cases at the service, the next two
  // at the profile answer, the last at an id that can't serve as a file name.
  const std::vector<Case> cases = {
      {"service refuses", O::Fail, G::Profile, "7001"},
      {"player cancels", O::Cancel, G::Profile, "7001"},
      {"graph answers nothing", O::Succeed, G::Empty, "7001"},
      {"graph answers no JSON", O::Succeed, G::NotJson, "7001"},
      {"id that would leave the avatar folder", O::Succeed, G::Profile, "../evil"},
  };
  device.Start(Ann());
  ASSERT_TRUE(device.Settle());
  WatchAvatar();
  for (const Case& c : cases) {
    // Ends a session that an earlier case may have left open in the service, so the next Login
    // starts from the same state.
    device.sdk().LogOut();
    device.sdk().SetAccounts({{c.id, "Ann", avatar.Url()}});
    device.sdk().SetOutcome(c.outcome);
    device.sdk().SetGraphAnswer(c.graph);
    int answers = 0;
    // Starts as true, so a callback that never ran could not pass for the answer false.
    bool result = true;
    device.fb()->Login([&](bool ok) {
      ++answers;
      result = ok;
      SignInReward::Handle(ok, [] { ADD_FAILURE() << "the button must stay"; });
    });
    ASSERT_TRUE(device.Settle()) << c.what;
    EXPECT_EQ(answers, 1) << c.what;
    EXPECT_FALSE(result) << c.what;
    EXPECT_FALSE(device.fb()->IsLoggedIn()) << c.what;
    EXPECT_EQ(PlayerLocalData::Coin(), 0) << c.what;
    EXPECT_EQ(Key(FBManager::kIdKey), "") << c.what;
  }
  EXPECT_EQ(avatar.requests, 0);
  EXPECT_EQ(refreshes, 0);
  // Neither the start while signed out nor a failed sign-in may contact the game server.
  EXPECT_TRUE(server.seen().empty());
  // An unchecked id "../evil" would turn "avatar/../evil.bytes" into this path, one level above
  // the avatar folder.
  EXPECT_FALSE(engine::FileSystem::Exists(lab.root() / "device" / "evil.bytes"));
}

TEST_F(FBManagerTest, TheGameStandsStillWhileTheSignInScreenCoversIt) {
  device.Start(Ann());
  ASSERT_TRUE(device.Settle());
  device.fb()->Login([](bool) {});
  // Read before any frame has run, so Login itself stops the game time. The answer has to arrive
  // at time scale 0, or the game would never resume.
  EXPECT_EQ(device.engine().time().timeScale(), 0.0);
  ASSERT_TRUE(device.Settle());
  EXPECT_EQ(device.engine().time().timeScale(), 1.0);
}

TEST_F(FBManagerTest, ASuccessfulSignInGivesTheGiftOnceAndStartsASync) {
  device.Start(Ann());
  ASSERT_TRUE(device.Settle());
  // A balance other than zero shows that the gift is added and does not replace it: 30 + 100 =
  // 130.
  PlayerLocalData::SetCoin(30);
  int hidden = 0;
  device.fb()->Login([&](bool ok) { SignInReward::Handle(ok, [&] { ++hidden; }); });
  ASSERT_TRUE(device.Settle());
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(PlayerLocalData::Coin(), 130);
  EXPECT_EQ(SignInReward::GiftTip(GameConfig::facebookCoin), "Got 100 Coins.");
  // The sync got a game-server id for the player and filled the empty server copy.
  EXPECT_EQ(server.Count("/third"), 1u);
  // The id comes from the game server's answer and differs from the social id "7001", which is
  // sent as "openid".
  EXPECT_EQ(PlayerLocalData::GetUserId(), "42");
  EXPECT_EQ(server.Count("/userupdate"), 1u);
  for (const auto& seen : server.seen()) {
    if (seen.path == "/third") {
      EXPECT_EQ(seen.params.find("openid")->second, "7001");
      EXPECT_EQ(seen.params.find("user_name")->second, "Ann");
    }
  }

  // Signing out and in again gives no second gift.
  device.fb()->Logout();
  device.fb()->Login([&](bool ok) { SignInReward::Handle(ok, [&] { ++hidden; }); });
  ASSERT_TRUE(device.Settle());
  // The button is hidden after both successful sign-ins, while the coins stay at 130: hiding does
  // not depend on the gift being given.
  EXPECT_EQ(hidden, 2);
  EXPECT_EQ(PlayerLocalData::Coin(), 130);
}

}  // namespace
