#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include <chrono>
#include <thread>

#include "content/ContentFixture.h"
#include "content/DownloadMgr.h"
#include "content/DownloadTestServer.h"
#include "content/GameConfig.h"
#include "engine/io/FileSystem.h"
#include "engine/render/Sprite.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"
#include "engine/random/Random.h"
#include "engine/render/Screen.h"
#include "engine/render/Texture.h"
#include "content/NetworkTool.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "gameplay/GameManager.h"
#include "gameplay/NoteManager.h"
#include "gameplay/NoteObject.h"
#include "gameplay/Run.h"
#include "ui/BattleEndPanel.h"
#include "meta/BattleManager.h"
#include "meta/BattleUILogic.h"
#include "meta/BattleUserItem.h"
#include "player/PlayerLocalData.h"
#include "base/EventManager.h"
#include "base/GameSceneEvent.h"
#include "ui/TipPanel.h"
#include "ui/UIManager.h"

namespace {

// The battle's players, the live board's rows and the end screen, driven by the events a run posts,
// on a stepped clock with a seeded generator.
class BattleTest : public ContentFixture {
 protected:
  void SetUp() override {
    ContentFixture::SetUp();
    engine::Screen::Get().SetSize(720, 1280);
    WriteResource("GameData/11000_general_names", "Aldebaran\nBetelgeuse\nCapella\nDeneb\nElnath\nFomalhaut\n");
    PlayerLocalData::InitData();
    PlayerLocalData::SetIsFirstPlay(false);
    engine::GameObject* controllers = engine::GameObject::Create("GameControllers");
    spawner = controllers->AddComponent<NoteManager>();
    // The hits here are posted by the test; the spawner only supplies the level's total.
    EventManager<GameSceneEvent, NoteObject*>::RemoveListener(spawner);
    game = controllers->AddComponent<GameManager>();
    game->run().IsOnlineMode = true;
    song = std::make_shared<SongData>();
    song->HP = 3;
    song->Difficulty = "online";
    game->playingSong = song;
    game->run().HP = 3;
    battle = BattleManager::Instance();
    engine::GameObject* boardObject = engine::GameObject::Create("BattleBoard");
    board = boardObject->AddComponent<BattleUILogic>();
    board->item = BattleUserItem::Build(&boardObject->transform());
    note = engine::GameObject::Create("Note")->AddComponent<NoteObject>();
    runner.Step();
  }
  void TearDown() override {
    // Avatar downloads still on their way end with the test.
    DownloadMgr::Instance().ClearAllDownloads();
    ContentFixture::TearDown();
  }

  // A note hit by the local player: the run scores it as Perfect, then the board hears the hit.
  void Hit(NoteType type) {
    note->Type = type;
    game->run().Score += GameManager::Perfect[type];
    EventManager<GameSceneEvent, NoteObject*>::PostNotification(GameSceneEvent::NoteTrigger, nullptr, note);
  }

  std::vector<BattleUserDataPtr> Opponents() const {
    return {battle->UserList.begin() + 1, battle->UserList.end()};
  }

  engine::HeadlessRunner runner{engine(), 60};
  NoteManager* spawner = nullptr;
  GameManager* game = nullptr;
  SongDataPtr song;
  BattleManager* battle = nullptr;
  BattleUILogic* board = nullptr;
  NoteObject* note = nullptr;
};

TEST_F(BattleTest, AMatchFillsFourPlayersAndARematchKeepsExactlyTheOpponentsThatAsked) {
  PlayerLocalData::SetBattleGameNumWin(4);
  battle->Match(false);
  ASSERT_EQ(battle->UserList.size(), 4u);
  EXPECT_EQ(battle->UserList[0]->userName, "You");
  EXPECT_EQ(battle->UserList[0]->id, "8888");
  EXPECT_EQ(battle->UserList[0]->winRate, 4);
  const std::set<std::string> names{"Aldebaran", "Betelgeuse", "Capella", "Deneb", "Elnath", "Fomalhaut"};
  for (int i = 1; i < 4; ++i) {
    const BattleUserData& user = *battle->UserList[static_cast<size_t>(i)];
    EXPECT_EQ(user.id, std::to_string(i));
    EXPECT_TRUE(names.count(user.userName)) << user.userName;
    EXPECT_TRUE(user.winRate >= 5 && user.winRate <= 103) << user.winRate;
  }

  // Opponent 2 asks for a rematch; every record carries the last race's state and a marker.
  for (const BattleUserDataPtr& user : battle->UserList) {
    user->score = 900;
    user->rank = 3;
    user->isDeath = true;
    user->winRate = -7;
    user->userName += "#";
  }
  battle->UserList[2]->isAgain = true;
  battle->UserList[0]->isAgain = true;
  PlayerLocalData::SetBattleGameNumWin(5);
  battle->Match(true);
  EXPECT_EQ(battle->UserList[0]->userName, "You#") << "the local player is filled once";
  EXPECT_EQ(battle->UserList[0]->winRate, 5) << "with the wins refreshed at every match";
  EXPECT_EQ(battle->UserList[2]->winRate, -7) << "the opponent that asked stays as it was";
  EXPECT_EQ(battle->UserList[2]->userName.back(), '#');
  for (int i : {1, 3}) {
    EXPECT_TRUE(names.count(battle->UserList[static_cast<size_t>(i)]->userName)) << "slot " << i << " is drawn anew";
    EXPECT_GE(battle->UserList[static_cast<size_t>(i)]->winRate, 6);
  }
  for (const BattleUserDataPtr& user : battle->UserList) {
    EXPECT_EQ(user->score, 0);
    EXPECT_EQ(user->rank, 0);
    EXPECT_FALSE(user->isDeath);
    EXPECT_FALSE(user->isAgain);
  }
  // A new match replaces every opponent, even one that asked.
  battle->UserList[2]->isAgain = true;
  battle->Match(false);
  EXPECT_TRUE(names.count(battle->UserList[2]->userName));
}

TEST_F(BattleTest, TheBoardFollowsTheHitsAndKeepsItsRowsInScoreOrder) {
  battle->Match(false);
  spawner->TotalScore = 100000;
  board->gameObject()->SetActive(true);
  board->InitBattleUsers();
  ASSERT_EQ(board->battleUsers.size(), 4u);
  // Everyone in the race, so every row scores.
  for (const BattleUserDataPtr& user : Opponents()) user->isDeath = false;
  for (int i = 0; i < 40; ++i) Hit(i % 5 == 0 ? NoteType::Star : NoteType::Normal);
  const BattleUserItem* local = nullptr;
  for (const auto& row : board->battleUsers) {
    if (row.Get()->data->IsLocalPlayer()) local = row.Get();
  }
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->Score(), game->run().Score);
  for (size_t i = 1; i < board->battleUsers.size(); ++i) {
    EXPECT_GE(board->battleUsers[i - 1].Get()->Score(), board->battleUsers[i].Get()->Score());
  }
  // Each opponent scored Cool or Perfect per hit until it dropped out.
  for (const BattleUserDataPtr& user : Opponents()) EXPECT_LE(user->score, game->run().Score);
  // The rows slide to their slots: after the slide, left to right in board order.
  runner.Step(40);
  for (size_t i = 0; i < board->battleUsers.size(); ++i) {
    EXPECT_FLOAT_EQ(board->battleUsers[i].Get()->transform()->localPosition().x, board->itemPosArr[i]);
  }

  // A heart lost puts the player out on the board; a miss while immune does not.
  game->run().IsImmune = true;
  EventManager<GameSceneEvent, int>::PostNotification(GameSceneEvent::MinusHP, nullptr, 1);
  EXPECT_EQ(game->run().HP, 3);
  EXPECT_FALSE(battle->LocalPlayer()->isDeath) << "no heart was taken";
  game->run().IsImmune = false;
  EventManager<GameSceneEvent, int>::PostNotification(GameSceneEvent::MinusHP, nullptr, 1);
  EXPECT_EQ(game->run().HP, 2);
  EXPECT_TRUE(battle->LocalPlayer()->isDeath);
}

// With the player out, the end screen adds 100 to 490 points to each opponent still in every
// 1.5 s, never past the level's total, until all are out; then places are given.
TEST_F(BattleTest, WithThePlayerOutTheEndScreenScoresTheOthersEveryOneAndAHalfSecondsUntilAllAreOut) {
  battle->Match(false);
  spawner->TotalScore = 30000;
  battle->LocalPlayer()->isDeath = true;
  battle->LocalPlayer()->score = 9000;
  for (const BattleUserDataPtr& user : Opponents()) user->score = 1000;
  game->run().Score = 9000;
  auto* panel = BattleEndPanel::Build(nullptr)->GetComponent<BattleEndPanel>();
  panel->gameObject()->SetActive(true);
  panel->RefreshUI();
  ASSERT_FALSE(panel->isSettlement);
  std::vector<int> last;
  for (const BattleUserDataPtr& user : Opponents()) last.push_back(user->score);
  std::vector<double> stepTimes;
  const double start = engine::Time::Get().unscaledTime();
  for (int frame = 0; frame < 60 * 300 && !panel->isSettlement; ++frame) {
    runner.Step();
    const auto opponents = Opponents();
    bool changed = false;
    for (size_t k = 0; k < opponents.size(); ++k) {
      const int gain = opponents[k]->score - last[k];
      if (gain == 0) continue;
      changed = true;
      EXPECT_EQ(opponents[k]->score % 10, 0);
      EXPECT_LE(opponents[k]->score, 30000);
      if (opponents[k]->score < 30000) EXPECT_TRUE(gain >= 100 && gain <= 490) << gain;
      last[k] = opponents[k]->score;
    }
    if (changed) stepTimes.push_back(engine::Time::Get().unscaledTime() - start);
  }
  ASSERT_TRUE(panel->isSettlement) << "the race ends";
  ASSERT_FALSE(stepTimes.empty());
  // Each step comes 1.5 s after the last one, give or take the frame that crosses the mark.
  for (size_t i = 0; i < stepTimes.size(); ++i) {
    const double gap = stepTimes[i] - (i == 0 ? 0.0 : stepTimes[i - 1]);
    EXPECT_TRUE(gap >= 1.5 - 1e-6 && gap <= 1.5 + 1.5 / 60.0) << "step " << i << " after " << gap << " s";
  }
  for (const BattleUserDataPtr& user : battle->UserList) EXPECT_TRUE(user->isDeath);
  for (size_t i = 0; i < panel->userList.size(); ++i) {
    EXPECT_EQ(panel->userList[i]->rank, static_cast<int>(i) + 1);
    if (i > 0) EXPECT_GE(panel->userList[i - 1]->score, panel->userList[i]->score);
  }
}

// A hundred seeded races through the board and the end screen, with multi-hit notes that score a
// hit each: no opponent ever passes the level's total Perfect score.
TEST_F(BattleTest, NoOpponentPassesTheLevelTotalOverAHundredSeededMatches) {
  auto* panel = BattleEndPanel::Build(nullptr)->GetComponent<BattleEndPanel>();
  board->gameObject()->SetActive(true);
  double highest = 0.0;
  double highestLive = 0.0;
  for (uint64_t seed = 1; seed <= 100; ++seed) {
    engine::Random::Get().InitState(seed);
    battle->Match(false);
    game->run().Score = 0;
    game->run().HP = 3;
    board->InitBattleUsers();
    // The level: 60 normal notes, 6 stars, 6 sliders and 4 multi-hit notes of 5 hits.
    int total = 0;
    std::vector<std::pair<NoteType, int>> notes;
    for (int i = 0; i < 76; ++i) {
      const NoteType type = i % 12 == 5 ? NoteType::Star : i % 12 == 9 ? NoteType::Slider : i % 19 == 0 ? NoteType::MoreHit : NoteType::Normal;
      notes.emplace_back(type, type == NoteType::MoreHit ? 5 : 1);
      total += GameManager::Perfect[type];
    }
    spawner->TotalScore = total;
    for (const auto& [type, hits] : notes) {
      for (int h = 0; h < hits; ++h) Hit(type);
      if (type == NoteType::Star) EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::AddStar, nullptr);
    }
    for (const BattleUserDataPtr& user : Opponents()) {
      EXPECT_LE(user->score, total) << "seed " << seed << " at the end of the song";
      highestLive = std::max(highestLive, static_cast<double>(user->score) / total);
    }
    // Half the races: the player lost a heart and the end screen plays the others out.
    if (seed % 2 == 0) battle->LocalPlayer()->isDeath = true;
    panel->gameObject()->SetActive(true);
    panel->RefreshUI();
    for (int frame = 0; frame < 60 * 600 && !panel->isSettlement; ++frame) runner.Step();
    ASSERT_TRUE(panel->isSettlement) << "seed " << seed;
    for (const BattleUserDataPtr& user : Opponents()) {
      EXPECT_LE(user->score, total) << "seed " << seed << " " << user->userName;
      highest = std::max(highest, static_cast<double>(user->score) / total);
    }
    panel->gameObject()->SetActive(false);
  }
  RecordProperty("highest_opponent_fraction", std::to_string(highest));
  std::printf("highest opponent score: %.3f of the level's total at the end of the song, %.3f at the end\n",
              highestLive, highest);
}

// Opponents' avatars come from the content server; a file that is no picture leaves the default
// picture and is deleted, so that a later draw fetches it again.
TEST_F(BattleTest, AvatarsComeFromTheContentServerAndABrokenOneLeavesTheDefaultPicture) {
  DownloadTestServer server;
  std::string png;
  const std::vector<uint8_t> pixels(16 * 16 * 4, 200);
  stbi_write_png_to_func([](void* out, void* data, int size) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(data), static_cast<size_t>(size));
  }, &png, 16, 16, 4, pixels.data(), 16 * 4);
  const auto serveAll = [&](const std::string& body) {
    for (int n = BattleManager::kFirstAvatar; n <= BattleManager::kLastAvatar; ++n) {
      server.Put("/music/avatar/robot_avatar_" + std::to_string(n) + ".jpg", body);
    }
  };
  const auto settle = [&] {
    for (int i = 0; i < 2000 && battle->HasPendingAvatars(); ++i) {
      runner.Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(battle->HasPendingAvatars());
  };
  const auto avatarFiles = [&] {
    const auto dir = std::filesystem::path(GameConfig::avatarPatch());
    return engine::FileSystem::Exists(dir.string()) ? std::distance(std::filesystem::directory_iterator(dir), {}) : 0;
  };

  // Nothing listens: every download fails and the rows keep their default pictures.
  GameConfig::SetContentBaseUrl("http://127.0.0.1:9");
  battle->Match(false);
  settle();
  for (const BattleUserDataPtr& user : Opponents()) EXPECT_EQ(user->avatar, nullptr) << user->userName;
  EXPECT_EQ(avatarFiles(), 0);

  GameConfig::SetContentBaseUrl(server.Url(""));
  serveAll("this is not a picture");
  battle->Match(false);
  settle();
  for (const BattleUserDataPtr& user : Opponents()) EXPECT_EQ(user->avatar, nullptr) << user->userName;
  EXPECT_EQ(avatarFiles(), 0) << "broken files are deleted";

  serveAll(png);
  battle->Match(false);
  settle();
  for (const BattleUserDataPtr& user : Opponents()) {
    ASSERT_NE(user->avatar, nullptr) << user->userName;
    EXPECT_EQ(user->avatar->texture->width(), 16);
  }
  EXPECT_GE(avatarFiles(), 1);
  // A rematch keeps the pictures of those who asked; a picture on the device is not fetched again.
  const size_t gets = server.Requests().size();
  const auto kept = battle->UserList[1]->avatar;
  battle->UserList[1]->isAgain = true;
  battle->Match(true);
  EXPECT_EQ(battle->UserList[1]->avatar, kept);
  settle();
  EXPECT_LE(server.Requests().size(), gets + 2 * 2) << "at most the two new draws are fetched";
}

// The rematch: refused without the network; otherwise asked, and when the 6 s after the places
// run out, a player who asked is in a new match with the opponents who asked, and one who did
// not is told everyone left.
TEST_F(BattleTest, TheRematchCountdownStartsANewMatchOnlyForAPlayerWhoAsked) {
  UIManager* ui = UIManager::Instance();
  const auto tip = [ui] {
    auto* panel = ui->GetPanel<TipPanel>(UIType::TIP);
    return panel && panel->IsShown() ? panel->tipText.Get()->text() : std::string();
  };
  struct Case {
    bool network;
    bool ask;
  };
  for (const Case c : {Case{false, true}, Case{true, true}, Case{true, false}}) {
    SCOPED_TRACE(std::string(c.network ? "online" : "offline") + (c.ask ? ", asks" : ", does not ask"));
    NetworkTool::SetProbe([network = c.network] { return network; });
    battle->Match(false);
    spawner->TotalScore = 30000;
    ui->HideAllPanel(false);
    auto* panel = dynamic_cast<BattleEndPanel*>(ui->ShowPanel(UIType::BATTLEEND, false));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isSettlement) << "the player kept every heart";
    // The second opponent asks; the others do not.
    for (const BattleUserDataPtr& user : Opponents()) {
      user->isDeath = true;
      user->isAgain = false;
      user->userName = "was " + user->id;
    }
    battle->UserList[2]->isAgain = true;
    if (c.ask) panel->AgainClick();
    EXPECT_EQ(battle->LocalPlayer()->isAgain, c.ask && c.network);
    if (!c.network) EXPECT_EQ(tip(), "Please check your network!");
    runner.RunFor(4.9);
    EXPECT_FALSE(panel->isTimeEnd);
    EXPECT_EQ(panel->againTip.Get()->text(), "Time:1");
    runner.RunFor(1.2);
    EXPECT_TRUE(panel->isTimeEnd);
    if (c.ask && c.network) {
      EXPECT_TRUE(ui->IsActive(UIType::MATCH));
      EXPECT_FALSE(ui->IsActive(UIType::BATTLEEND));
      EXPECT_EQ(battle->UserList[2]->userName, "was 2") << "the opponent who asked stays";
      EXPECT_NE(battle->UserList[1]->userName, "was 1");
      EXPECT_NE(battle->UserList[3]->userName, "was 3");
    } else {
      EXPECT_FALSE(ui->IsActive(UIType::MATCH));
      EXPECT_EQ(panel->againTip.Get()->text(), "All players have exited.");
      EXPECT_FALSE(panel->againBtn.Get()->IsInteractable());
    }
  }
  NetworkTool::Reset();
}

}  // namespace
