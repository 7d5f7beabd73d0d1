#include <gtest/gtest.h>

#include <string>

#include "player/DeviceLab.h"
#include "player/SignInReward.h"
#include "server/ServerFixture.h"

namespace {

// Two installations of the game and real game-server processes: one on SQLite; on PostgreSQL two
// processes sharing the database, device A talking to one and device B to the other.
class CloudSaveEndToEndTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    if (IsSkipped()) return;
    ServerProcess& first = StartServer();
    ServerProcess& second = GetParam() == "postgresql" ? StartServer() : first;
    deviceA = &lab.NewDevice("deviceA", first.Url());
    deviceB = &lab.NewDevice("deviceB", second.Url());
    server = &first;
  }
  void TearDown() override {
    // The devices' open connections go first, so the servers stop at once.
    if (deviceA) deviceA->Stop();
    if (deviceB) deviceB->Stop();
    ServerFixture::TearDown();
  }
  // Signs in from a sign-in button of the title screen: the gift, then a sync.
  static void PressSignIn(Device& device) {
    bool answered = false;
    device.fb()->Login([&](bool ok) {
      answered = true;
      SignInReward::Handle(ok, {});
    });
    ASSERT_TRUE(device.Settle());
    ASSERT_TRUE(answered);
  }
  // The server's copy, read with a session of the test's own.
  SaveData ServerCopy() {
    const Login login = SignIn(*server, kSocialId);
    const std::string perData = Read(*server, login).body["data"]["per_data"];
    if (perData.empty()) {
      SaveData none;
      none.version = -1;
      return none;
    }
    return SaveData::FromJsonText(SaveData::Unpack(perData));
  }
  static int Score(int levelId) { return DataManager::Instance()->GetLevelDataByLevelID(levelId)->LevelScore; }

  static constexpr const char* kSocialId = "7001";
  DeviceLab lab;
  Device* deviceA = nullptr;
  Device* deviceB = nullptr;
  ServerProcess* server = nullptr;
};

TEST_P(CloudSaveEndToEndTest, ProgressFollowsTheSocialAccountToASecondDevice) {
  const LocalSocialLogin::Account ann{kSocialId, "Ann", ""};

  // Device A: first start, signed out: a snapshot, no sync. The sign-in fills the empty server copy.
  deviceA->Start(ann);
  ASSERT_TRUE(deviceA->Settle());
  PressSignIn(*deviceA);
  EXPECT_EQ(PlayerLocalData::Coin(), 100);
  const std::string userId = PlayerLocalData::GetUserId();
  EXPECT_FALSE(userId.empty());
  SaveData copy = ServerCopy();
  EXPECT_GE(copy.version, 1);
  EXPECT_EQ(copy.person.coin, 100);

  // A plays and restarts before anything went up: the new start sends it.
  deviceA->Play(1001, 9100, 3, true);
  deviceA->Play(2002, 4000, 1, false);
  PlayerLocalData::SetCoin(450);
  PlayerLocalData::SetThemeUnlock(5, true);
  deviceA->Stop();
  deviceA->Start(ann);
  ASSERT_TRUE(deviceA->Settle());
  EXPECT_EQ(PlayerLocalData::GetUserId(), userId);
  copy = ServerCopy();
  EXPECT_GT(copy.version, 1);
  EXPECT_EQ(copy.person.coin, 450);
  EXPECT_EQ(copy.person.star, 3) << "the normal level's three stars; the hard level's do not count";
  EXPECT_EQ(copy.person.name, "Ann");
  deviceA->Stop();

  // Device B: a new installation, the same social account. A's progress arrives, and B's own
  // sign-in gift stays on top of A's coins.
  deviceB->Start(ann);
  ASSERT_TRUE(deviceB->Settle());
  EXPECT_EQ(Score(1001), 0);
  PressSignIn(*deviceB);
  EXPECT_EQ(PlayerLocalData::GetUserId(), userId);
  EXPECT_EQ(PlayerLocalData::Coin(), 550);
  EXPECT_EQ(PlayerLocalData::PlayerStar(), 3);
  EXPECT_EQ(Score(1001), 9100);
  EXPECT_EQ(DataManager::Instance()->GetLevelDataByLevelID(1001)->LevelStar, 3);
  EXPECT_EQ(DataManager::Instance()->GetLevelDataByLevelID(1001)->IsFavorite, 1);
  EXPECT_EQ(Score(2002), 4000);
  EXPECT_TRUE(PlayerLocalData::GetThemeUnlock(5));
  EXPECT_EQ(ServerCopy().person.coin, 550);

  // B restarts: nothing new, the copy stays.
  deviceB->Stop();
  deviceB->Start(ann);
  ASSERT_TRUE(deviceB->Settle());
  copy = ServerCopy();
  EXPECT_EQ(copy.person.coin, 550);
  const int version = copy.version;
  deviceB->Stop();

  // A restarts and earns at once: its coins join B's gift, on A and on the server.
  deviceA->Start(ann);
  PlayerLocalData::SetCoin(999);
  ASSERT_TRUE(deviceA->Settle());
  EXPECT_EQ(PlayerLocalData::Coin(), 999 + 100);
  copy = ServerCopy();
  EXPECT_GT(copy.version, version);
  EXPECT_EQ(copy.person.coin, 999 + 100);
}

INSTANTIATE_TEST_SUITE_P(Engines, CloudSaveEndToEndTest, ::testing::Values("sqlite", "postgresql"), EngineName);

}  // namespace
