/*
 * Opens the results panel over runs with chosen stars, scores and coins, and checks what it
 * stores, shows, offers and posts. Most tests share one fixture: it writes a small song list, sets
 * up the player data, creates the game manager and records analytics events, then steps the engine
 * by hand so that delays and animations can be checked at set times. A test places a run on the
 * game manager, opens the panel, and reads its fields or presses its buttons by object name.
 * Player stars, coins and level bests live in shared stores, so tests that open the panel more
 * than once build on what the earlier openings saved.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "content/ContentFixture.h"
#include "platform/LocalAds.h"
#include "content/DataManager.h"
#include "ui/DownLoadPanel.h"
#include "engine/anim/Animator.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"
#include "engine/io/Resources.h"
#include "engine/io/KeyValueStore.h"
#include "engine/render/Screen.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasWalker.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "gameplay/CollectCoinsEff.h"
#include "gameplay/GameManager.h"
#include "gameplay/Run.h"
#include "meta/ChallengeManager.h"
#include "ui/GameOverPanel.h"
#include "ui/HitErrorStrip.h"
#include "base/Analytics.h"
#include "platform/PromoManager.h"
#include "player/FBManager.h"
#include "player/PlayerLocalData.h"
#include "base/EventManager.h"
#include "base/GameSceneEvent.h"
#include "base/MainSceneEvent.h"
#include "ui/TipPanel.h"
#include "ui/UIManager.h"
#include "base/UiFactory.h"

namespace {

// Has no behaviour of its own; it is the component under which the event-order test registers its
// listeners.
class Probe : public engine::Component {};

// A stand-in for the menu panel, which is built elsewhere.
class MenuStandIn : public UIBase {};

// Levels given the same name become the difficulties of one song, which is how a test level gets,
// or lacks, an endless counterpart. The text is put into the JSON unescaped.
std::string Record(int levelId, const std::string& name, const std::string& difficulty) {
  return "[\"" + std::to_string(levelId) + "\",\"" + name + "\",\"Artist " + name + "\",\"" + difficulty +
         "\",\"star\",\"\",\"http://127.0.0.1:1/m.mp3\",\"3\",\"\",\"Path1\",\"120\",\"0\",\"2000\",\"\",\"\",\"\",\"\"]";
}

class GameOverPanelTest : public ContentFixture {
 protected:
  // The resources are written before the managers that read them are asked for anything, and the
  // player data is set before the game manager is created.
  void SetUp() override {
    engine::Screen::Get().SetSize(720, 1280);
    WriteResource("GameData/PathWeight", R"([["Path1",1,0,0,0,"0"]])");
    // Delta has a normal, a hard and an endless level, while Echo and Foxtrot have a normal one
    // only. Tests pick Delta when an endless level should be offered and Echo when it should not.
    WriteResource("GameData/SongList_v2",
                  Encrypt("[" + Record(1001, "Delta", "normal") + "," + Record(2001, "Delta", "hard") + "," +
                          Record(3001, "Delta", "endless") + "," + Record(1002, "Echo", "normal") + "," +
                          Record(1003, "Foxtrot", "normal") + "]"));
    PlayerLocalData::InitData();
    PlayerLocalData::SetIsFirstPlay(false);
    // The rating prompt was answered recently: it stays away unless a test says otherwise.
    PlayerLocalData::SetShowRateTime(engine::Engine::Get().wallClock().Now());
    game = engine::GameObject::Create("Game")->AddComponent<GameManager>();
    ui = UIManager::Instance();
    // Going home shows the main panel, which needs a prefab under this path. The check leaves a
    // prefab that is already registered in place.
    if (!engine::Resources::HasPrefab(UIManager::uiPath + "MainView")) {
      engine::Resources::RegisterPrefab(UIManager::uiPath + "MainView", [](engine::Transform* parent) {
        UiFactory::PanelParts parts = UiFactory::PanelRoot("MainView", parent, {400.0f, 300.0f});
        parts.root->AddComponent<MenuStandIn>();
        parts.root->SetActive(false);
        return parts.root;
      });
    }
    // The sink holds a pointer to this fixture and appends to its event list, so it must not
    // outlive the test.
    Analytics::SetSink([this](const AnalyticsEvent& e) { events.push_back(e); });
    runner.Step();
  }
  // Drops the sink before the fixture is destroyed; a later event would otherwise write to a dead
  // vector.
  void TearDown() override { Analytics::Reset(); }

  SongDataPtr Level(int id) { return DataManager::Instance()->GetLevelDataByLevelID(id); }
  // The run's values are set before ShowPanel because the panel stores and grants while it opens:
  // tests read the new stars and coins right after this call, without stepping a frame. The result
  // is null if no panel of the expected type was shown.
  GameOverPanel* Finish(const SongDataPtr& song, int stars, int score, int coins = 0) {
    game->playingSong = song;
    game->run().Star = stars;
    game->run().Score = score;
    game->run().ExtraCoinNum = coins;
    return dynamic_cast<GameOverPanel*>(ui->ShowPanel(UIType::GAMEOVER, false));
  }
  // Searches the panel's tree with an explicit stack and takes the first object that has both the
  // wanted name and a Button. It does not look at whether the object is active, so a test that
  // cares about visibility checks that separately. The click is invoked directly, without any
  // pointer input.
  void Press(GameOverPanel* panel, const std::string& handler) {
    engine::Transform* found = nullptr;
    std::vector<engine::Transform*> open{&panel->gameObject()->transform()};
    while (!open.empty() && !found) {
      engine::Transform* t = open.back();
      open.pop_back();
      // The Button check passes over objects that merely share the handler's name.
      if (t->gameObject()->name() == handler && t->gameObject()->GetComponent<engine::Button>()) found = t;
      for (engine::Transform* c : t->children()) open.push_back(c);
    }
    // A failed ASSERT leaves only this helper; the calling test goes on without the press.
    ASSERT_NE(found, nullptr) << "no button named " << handler;
    found->gameObject()->GetComponent<engine::Button>()->onClick.Invoke();
  }
  // The values the score text shows, frame by frame, until it stops changing.
  std::vector<int> CountUp(GameOverPanel* panel) {
    std::vector<int> shown;
    // Removes the thousands separators first, since stoi would stop at the comma and read "12,345"
    // as 12.
    auto value = [panel] {
      std::string text = panel->scoreText.Get()->text();
      std::erase(text, ',');
      return std::stoi(text);
    };
    // The first value is taken before any frame is stepped, so the list begins with what the panel
    // shows on opening.
    shown.push_back(value());
    // The loop runs for 400 frames whatever happens, so a count-up has to end within them to be
    // seen whole. Only changes are recorded: a value that stays for several frames appears once.
    for (int frame = 0; frame < 400; ++frame) {
      runner.Step();
      if (value() != shown.back()) shown.push_back(value());
    }
    return shown;
  }
  // Both name and label must match exactly; an event without a label is asked for with an empty
  // one.
  bool HasEvent(const std::string& name, const std::string& label) const {
    for (const AnalyticsEvent& e : events) {
      if (e.name == name && e.label == label) return true;
    }
    return false;
  }

  engine::HeadlessRunner runner{engine(), 60};
  GameManager* game = nullptr;
  UIManager* ui = nullptr;
  std::vector<AnalyticsEvent> events;
};

// Only the gain over the stored stars is added to the player's total: the level goes from 1 to 2,
// so 5 becomes 6 rather than 7.
TEST_F(GameOverPanelTest, ALostRunsNewStarsCountLikeAWonRunsOnANormalLevel) {
  SongDataPtr delta = Level(1001);
  SongData::SetLevelStar(*delta, 1);
  PlayerLocalData::SetPlayerStar(5);
  game->run().HP = 0;  // the run was lost
  Finish(delta, 2, 4000);
  EXPECT_EQ(PlayerLocalData::PlayerStar(), 6);
  EXPECT_EQ(delta->LevelStar, 2);
  // Reads the store as well as the record in memory; the default of 0 would show that nothing was
  // saved.
  EXPECT_EQ(engine::KeyValueStore::Get().GetInt(SongData::LevelStarKey(1001), 0), 2);
  EXPECT_EQ(engine::KeyValueStore::Get().GetInt(SongData::LevelScoreKey(1001), 0), 4000);
}

TEST_F(GameOverPanelTest, HardEndlessAndDailyLevelsStoreTheirBestButNeverChangePlayerStar) {
  // The daily level is a copy, so setting its flag leaves the catalogue's own record for Echo as
  // it was.
  SongData daily = *Level(1002);
  daily.isDailySong = true;
  const std::vector<SongDataPtr> levels = {Level(2001), Level(3001), std::make_shared<SongData>(daily)};
  for (const SongDataPtr& level : levels) {
    // Set again on each pass, so that a change made by one level cannot hide behind the next.
    PlayerLocalData::SetPlayerStar(7);
    Finish(level, 3, 9000);
    EXPECT_EQ(PlayerLocalData::PlayerStar(), 7) << level->Difficulty << (level->isDailySong ? " daily" : "");
    EXPECT_EQ(level->LevelStar, 3);
    EXPECT_EQ(level->LevelScore, 9000);
    ui->HidePanel(UIType::GAMEOVER, false);
  }
}

// The step is a hundredth of the score in whole numbers, but at least 1. A score of 57 therefore
// climbs by ones, and 12345 climbs by 123.
TEST_F(GameOverPanelTest, ScoreCountsUpInAboutAHundredStepsAndLandsExactly) {
  GameOverPanel* panel = Finish(Level(1001), 1, 57);
  std::vector<int> expected;
  for (int i = 1; i <= 57; ++i) expected.push_back(i);
  EXPECT_EQ(CountUp(panel), expected);

  ui->HidePanel(UIType::GAMEOVER, false);
  panel = Finish(Level(1002), 1, 12345);
  const std::vector<int> shown = CountUp(panel);
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown.back(), 12345);
  // The last value is left out because it is not a multiple of the step: a hundred steps of 123
  // reach 12300, and the final one lands on 12345. That makes the 101 values expected below.
  for (size_t i = 0; i + 1 < shown.size(); ++i) EXPECT_EQ(shown[i], 123 * static_cast<int>(i + 1)) << i;
  EXPECT_EQ(shown.size(), 101u);
}

TEST_F(GameOverPanelTest, ALowerScoreKeepsTheBestAndShowsNoNewBest) {
  SongDataPtr delta = Level(1001);
  SongData::SetLevelScore(*delta, 5000);
  GameOverPanel* panel = Finish(delta, 1, 3000);
  // Waits past the one-second delay of the new best, so a badge shown by mistake would be visible
  // by now.
  runner.RunFor(1.5);
  EXPECT_EQ(delta->LevelScore, 5000);
  EXPECT_EQ(panel->bestText.Get()->text(), "Best:5,000");
  EXPECT_FALSE(panel->newBest.Get()->activeSelf());

  ui->HidePanel(UIType::GAMEOVER, false);
  panel = Finish(delta, 1, 6500);
  EXPECT_EQ(panel->bestText.Get()->text(), "Best:5,000") << "the new best shows a second later";
  runner.RunFor(1.1);
  EXPECT_EQ(panel->bestText.Get()->text(), "Best:6,500");
  EXPECT_TRUE(panel->newBest.Get()->activeSelf());
}

// The level's stars rise from case to case, but the animation and the video follow the stars of
// the current run.
TEST_F(GameOverPanelTest, StarsDecideTheAnimationAndTheVideo) {
  struct Case {
    int stars;
    const char* state;
    bool video;
  };
  for (const Case& c : {Case{0, "idle", false}, Case{2, "star2", false}, Case{3, "star3", true}}) {
    GameOverPanel* panel = Finish(Level(1003), c.stars, 100);
    runner.Step(2);
    EXPECT_EQ(panel->starAnim.Get()->currentState(), c.state) << c.stars;
    EXPECT_EQ(panel->videoBtn.Get()->activeSelf(), c.video) << c.stars;
    runner.RunFor(2.5);
    int lit = 0;
    // A lit star is recognised by its scale, which the animation brings up from small. It is
    // therefore counted only after 2.5 seconds, when the third star has had time to grow too.
    for (const auto& bright : panel->brightStars) lit += bright.Get()->transform()->localScale().x > 0.5f ? 1 : 0;
    EXPECT_EQ(lit, c.stars);
    ui->HidePanel(UIType::GAMEOVER, false);
  }
}

// The level's first star lifts the total from 17 to 18, which is the goal of theme 4. The panel
// then moves on to the next goal: two new stars on Echo make 20 of 60.
TEST_F(GameOverPanelTest, ReachingEighteenStarsUnlocksAndSelectsTheFirstStarTheme) {
  PlayerLocalData::SetPlayerStar(17);
  // Deselected beforehand, so that finding the theme selected later can only come from the unlock.
  PlayerLocalData::SetSelectTheme(4, false);
  ASSERT_FALSE(PlayerLocalData::GetThemeUnlock(4));
  GameOverPanel* panel = Finish(Level(1001), 1, 100);
  EXPECT_EQ(PlayerLocalData::PlayerStar(), 18);
  EXPECT_TRUE(PlayerLocalData::GetThemeUnlock(4));
  EXPECT_TRUE(PlayerLocalData::GetSelectTheme(4));
  // The count still names the goal just reached, not the next one.
  EXPECT_EQ(panel->themeCountText.Get()->text(), "18/18");
  EXPECT_TRUE(panel->themeTip.Get()->activeSelf());
  // The tip slides in after its wait and shows the badge once the bar has filled.
  runner.RunFor(2.6);
  EXPECT_TRUE(panel->themeComplete.Get()->activeSelf());
  EXPECT_FLOAT_EQ(panel->themeBar.Get()->fillAmount(), 1.0f);

  ui->HidePanel(UIType::GAMEOVER, false);
  panel = Finish(Level(1002), 2, 100);
  EXPECT_EQ(panel->themeTipText.Get()->text(), "Collect 60 stars to unlock");
  EXPECT_EQ(panel->themeCountText.Get()->text(), "20/60");
  EXPECT_FALSE(PlayerLocalData::GetThemeUnlock(2));
}

TEST_F(GameOverPanelTest, TheFirstRunNeverAsksForARatingLaterRunsDoAfterAMoment) {
  // Replaces the recent time from SetUp with the default date, which makes a prompt due again.
  PlayerLocalData::SetShowRateTime(*PlayerLocalData::ParseDateTime(PlayerLocalData::kDefaultDateTime));
  PlayerLocalData::SetIsFirstPlay(true);
  Finish(Level(1001), 1, 100);
  // Opening the results ends the first play, so the second run below counts as a later one.
  EXPECT_FALSE(PlayerLocalData::IsFirstPlay());
  runner.RunFor(2.0);
  EXPECT_FALSE(ui->IsActive(UIType::RATE));

  ui->HidePanel(UIType::GAMEOVER, false);
  Finish(Level(1001), 1, 100);
  runner.RunFor(1.1);
  // Brackets the delay: the prompt is still away 1.1 seconds after opening and is there by 1.3.
  EXPECT_FALSE(ui->IsActive(UIType::RATE));
  runner.RunFor(0.2);
  EXPECT_TRUE(ui->IsActive(UIType::RATE));
}

TEST_F(GameOverPanelTest, ARatingDueAfterThePanelClosedStaysAway) {
  PlayerLocalData::SetShowRateTime(*PlayerLocalData::ParseDateTime(PlayerLocalData::kDefaultDateTime));
  GameOverPanel* panel = Finish(Level(1001), 1, 100);
  // Closes the results well before the prompt's delay has passed; the two seconds that follow
  // would be enough for it to appear.
  Press(panel, "GameAgain");
  runner.RunFor(2.0);
  EXPECT_FALSE(ui->IsActive(UIType::RATE));
}

// The run's coins are added once on opening, 1200 + 35 = 1235, and both the new total and the
// run's share are shown.
TEST_F(GameOverPanelTest, CoinsOfTheRunAreGrantedAndShown) {
  PlayerLocalData::SetCoin(1200);
  GameOverPanel* panel = Finish(Level(1001), 1, 100, 35);
  EXPECT_EQ(PlayerLocalData::Coin(), 1235);
  EXPECT_EQ(panel->coinText.Get()->text(), "1,235");
  EXPECT_EQ(panel->runCoinText.Get()->text(), "+ 35");
  // Changing the stored coins alone does not reach the label; the notification below makes the
  // panel read them again.
  PlayerLocalData::SetCoin(2000);
  runner.Step();  // the panel listens from its first frame on
  EventManager<MainSceneEvent>::PostNotification(MainSceneEvent::RefreshCoinLife, nullptr);
  EXPECT_EQ(panel->coinText.Get()->text(), "2,000");
}

TEST_F(GameOverPanelTest, ThreeStarsOnANormalLevelOfferItsEndlessLevel) {
  GameOverPanel* panel = Finish(Level(1001), 3, 100);
  ASSERT_NE(panel->referralSong, nullptr);
  // 3001 is the endless level listed under the same song name as 1001.
  EXPECT_EQ(panel->referralSong->LevelID, 3001);
  EXPECT_TRUE(panel->nextBtn.Get()->activeSelf());
  EXPECT_TRUE(panel->againBtn.Get()->activeSelf()) << "the level can be played again beside the next one";
  EXPECT_EQ(panel->nextModeText.Get()->text(), "Endless mode");
  Press(panel, "GamePlayNext");
  EXPECT_FALSE(ui->IsActive(UIType::GAMEOVER));
  // The offer does not start the level itself: it closes the results and hands the song to the
  // download panel.
  auto* download = ui->GetPanel<DownLoadPanel>(UIType::DOWNLOAD);
  ASSERT_NE(download, nullptr);
  EXPECT_TRUE(download->IsShown());
  EXPECT_EQ(download->curSong->LevelID, 3001);

  // A song without an endless level, or fewer stars: play again.
  panel = Finish(Level(1002), 3, 100);
  // Three stars are not enough here because Echo has no endless level in the list.
  EXPECT_EQ(panel->referralSong, nullptr);
  EXPECT_TRUE(panel->againBtn.Get()->activeSelf());
  EXPECT_FALSE(panel->nextBtn.Get()->activeSelf());
}

TEST_F(GameOverPanelTest, ADailySongOffersTheEndlessLevelOfTheDailyList) {
  // Song 1 of the daily list has its endless level there only; the catalogue's song 1 is another.
  WriteResource("GameData/DailySongList",
                Encrypt("[" + Record(1001, "Daily", "normal") + "," + Record(3001, "Daily", "endless") + "]"));
  // Taken from the challenge manager rather than the catalogue, so the record belongs to the daily
  // list written just above.
  SongDataPtr daily = ChallengeManager::Instance()->GetLevelDataByLevelID(1001);
  ASSERT_NE(daily, nullptr);
  GameOverPanel* panel = Finish(daily, 3, 100);
  ASSERT_NE(panel->referralSong, nullptr);
  // Both lists hold a level 3001, so the number alone would not tell them apart. The flag and the
  // name "Daily" do; the catalogue's level is called "Delta".
  EXPECT_TRUE(panel->referralSong->isDailySong);
  EXPECT_EQ(panel->referralSong->SongName, "Daily");
  EXPECT_TRUE(panel->nextBtn.Get()->activeSelf());
}

// Collects the posted events in one list, across both event types, so that their order can be
// compared and not just their presence.
TEST_F(GameOverPanelTest, PlayAgainRestartsAndHomeGoesToTheMenuWithItsEventsInOrder) {
  auto* probe = engine::GameObject::Create("Probe")->AddComponent<Probe>();
  std::vector<std::string> posted;
  EventManager<GameSceneEvent>::AddListener(GameSceneEvent::Restart, probe, [&](engine::Component*) { posted.push_back("Restart"); });
  EventManager<GameSceneEvent>::AddListener(GameSceneEvent::OverGame, probe, [&](engine::Component*) { posted.push_back("OverGame"); });
  for (auto [event, name] : {std::pair{MainSceneEvent::ReScene, "ReScene"}, std::pair{MainSceneEvent::TaskRedRefresh, "TaskRedRefresh"},
                             std::pair{MainSceneEvent::DailyRedRefresh, "DailyRedRefresh"}}) {
    // Each closure keeps its own copy of the name, because the loop variable is gone once the pass
    // ends, while the list is shared by reference.
    EventManager<MainSceneEvent>::AddListener(event, probe, [&posted, name = std::string(name)](engine::Component*) { posted.push_back(name); });
  }
  GameOverPanel* panel = Finish(Level(1002), 1, 100);
  // Opening counts the run's score for the tasks, which posts TaskRedRefresh; the presses are checked.
  posted.clear();
  Press(panel, "GameAgain");
  // Comparing the whole list also shows that playing again posts none of the menu's events.
  EXPECT_EQ(posted, std::vector<std::string>{"Restart"});
  EXPECT_FALSE(ui->IsActive(UIType::GAMEOVER));

  posted.clear();
  panel = Finish(Level(1002), 1, 100);
  // Cleared a second time because opening the panel has just posted its own event.
  posted.clear();
  Press(panel, "CloseClick");
  runner.RunFor(0.1);
  EXPECT_TRUE(posted.empty()) << "home waits for the close animation";
  // The events arrive between 0.1 and 0.3 seconds after the press. The menu is up by then, and the
  // results are gone by 0.6.
  runner.RunFor(0.2);
  EXPECT_EQ(posted, (std::vector<std::string>{"OverGame", "ReScene", "TaskRedRefresh", "DailyRedRefresh"}));
  EXPECT_TRUE(ui->IsActive(UIType::MAIN));
  runner.RunFor(0.3);
  EXPECT_FALSE(ui->IsActive(UIType::GAMEOVER)) << "closed with its animation";
}

// No ad service is created in this test, so the press finds no video. The 10 coins are the run's
// own, granted on opening, and stay at 10.
TEST_F(GameOverPanelTest, TheVideoButtonSaysTheAdIsLoadingAndGrantsNothing) {
  PlayerLocalData::SetCoin(0);
  GameOverPanel* panel = Finish(Level(1002), 3, 100, 10);
  Press(panel, "CoinVideoBtnClick");
  EXPECT_EQ(PlayerLocalData::Coin(), 10);
  // The failure is logged with the button's purpose as its label.
  EXPECT_TRUE(HasEvent("click_video_fail", "video_get_coin_gameover"));
  auto* tip = ui->GetPanel<TipPanel>(UIType::TIP);
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(tip->IsShown());
  EXPECT_EQ(tip->tipText.Get()->text(), "Ad is loading...");
}

TEST_F(GameOverPanelTest, APlayerBelowTheBoardsLowestShowsNoPlaceAndTheBoardOpensOnPress) {
  GameOverPanel* panel = Finish(Level(1002), 2, 4321);
  // Row 0 is the player's own; the rows after it belong to the board and are checked for being
  // shown.
  const GameOverPanel::RankRow& mine = panel->rankRows[0];
  EXPECT_EQ(mine.place.Get()->text(), "99+");
  EXPECT_EQ(mine.name.Get()->text(), "You") << "not signed in";
  EXPECT_EQ(mine.score.Get()->text(), "4,321 pts");
  EXPECT_EQ(panel->myData->UserId(), "8888");
  for (size_t i = 1; i < panel->rankRows.size(); ++i) EXPECT_TRUE(panel->rankRows[i].root.Get()->activeSelf());
  Press(panel, "BtnRankClick");
  EXPECT_TRUE(ui->IsActive(UIType::RANK));
}

TEST_F(GameOverPanelTest, TheBoardsHintStandsClearOfItsRowsAndTheNextSongCard) {
  GameOverPanel* panel = Finish(Level(1002), 2, 4321);
  runner.RunFor(1.0);
  std::map<std::string, glm::vec4> bounds;
  // Climbs to the root, which carries the canvas, because the walk starts from a canvas and not
  // from a panel.
  engine::Transform* top = &panel->gameObject()->transform();
  while (top->parent()) top = top->parent();
  engine::CanvasWalker::Walk(*top->gameObject()->GetComponent<engine::Canvas>(), [&](const engine::CanvasWalker::Node& n) {
    // Each row has a child called "Name", so these are stored with their row in front, as in
    // "Row4/Name"; a bare key would keep only the last one. The rfind calls with position 0 test
    // for a prefix.
    const std::string& name = n.object->name();
    const std::string parent = n.object->transform().parent() ? n.object->transform().parent()->gameObject()->name() : "";
    if (name == "Hint" || name == "NextSong" || name.rfind("Row", 0) == 0 || (parent.rfind("Row", 0) == 0 && name == "Name")) {
      bounds[name == "Name" ? parent + "/Name" : name] = engine::CanvasWalker::Bounds(n);
    }
  });
  ASSERT_TRUE(bounds.count("Hint"));
  const glm::vec4 hint = bounds.at("Hint");
  for (const auto& [name, b] : bounds) {
    if (name == "Hint") continue;
    // Bounds hold the lower corner in x and y and the upper corner in z and w. Two boxes overlap
    // only if they do so on both axes, and boxes that merely touch do not count.
    const bool overlaps = hint.x < b.z && b.x < hint.z && hint.y < b.w && b.y < hint.w;
    EXPECT_FALSE(overlaps) << "the hint runs into " << name;
  }
  // Without this the loop could pass by having had nothing to compare: the last row's name and the
  // card must have been found.
  EXPECT_TRUE(bounds.count("Row4/Name") && bounds.count("NextSong"));
}

// Next is counted in songs, not in levels. The record after 1001 in the list is 2001, but that is
// another level of Delta, so the following song is Echo with 1002.
TEST_F(GameOverPanelTest, NextSongIsTheFirstLevelOfTheSongAfterTheLastChosen) {
  PlayerLocalData::SetPlayingSongIdx(0);
  GameOverPanel* panel = Finish(Level(1001), 1, 100);
  ASSERT_NE(panel->nextSong, nullptr);
  EXPECT_EQ(panel->nextSong->LevelID, 1002);
  EXPECT_EQ(panel->nextSongName.Get()->text(), "Echo");
  Press(panel, "BtnPlayClick");
  auto* download = ui->GetPanel<DownLoadPanel>(UIType::DOWNLOAD);
  ASSERT_NE(download, nullptr);
  EXPECT_EQ(download->curSong->LevelID, 1002);
}

// The run's 20 coins are granted on opening, giving 120. A full viewing adds twice that amount
// again, so the run brings 60 in total and the balance ends at 160.
TEST_F(GameOverPanelTest, AWatchedVideoTriplesTheRunsCoinsAndAnEarlyCloseGrantsNothing) {
  LocalAds ads;
  ASSERT_TRUE(ads.WaitForVideo(runner));
  PlayerLocalData::SetCoin(100);
  GameOverPanel* panel = Finish(Level(1002), 3, 100, 20);
  ASSERT_EQ(PlayerLocalData::Coin(), 120);
  Press(panel, "CoinVideoBtnClick");
  // False closes the video before its end; the button must stay so that the player can try again.
  ASSERT_TRUE(ads.Watch(false));
  runner.RunFor(0.2);
  EXPECT_EQ(PlayerLocalData::Coin(), 120) << "closed early";
  EXPECT_TRUE(panel->videoBtn.Get()->activeSelf());

  // The closed video is used up, so another has to be loaded before the second press.
  ASSERT_TRUE(ads.WaitForVideo(runner));
  Press(panel, "CoinVideoBtnClick");
  ASSERT_TRUE(ads.Watch(true));
  // The reward comes some frames after the viewing, so the test steps until the balance moves
  // instead of waiting a fixed time.
  ASSERT_TRUE(LocalAds::StepUntil(runner, [] { return PlayerLocalData::Coin() != 120; }));
  EXPECT_EQ(PlayerLocalData::Coin(), 160);
  EXPECT_EQ(panel->coinText.Get()->text(), "160");
  // Counts the panel's direct children named "coin"; each comparison adds 1 or 0.
  const auto flyingCoins = [&] {
    int n = 0;
    for (engine::Transform* child : panel->transform()->children()) n += child->gameObject()->name() == "coin";
    return n;
  };
  EXPECT_EQ(flyingCoins(), CollectCoinsEff::kCoins) << "the coins fly to the counter";
  runner.RunFor(1.5);
  EXPECT_EQ(flyingCoins(), 0);
  EXPECT_FALSE(panel->videoBtn.Get()->activeSelf());
  EXPECT_EQ(ui->GetPanel<TipPanel>(UIType::TIP)->tipText.Get()->text(), "Got 60 coins.");
  EXPECT_TRUE(HasEvent("video_get_coin_gameover", ""));

  // No coins collected: the video is still offered and names 0 coins.
  ui->HidePanel(UIType::GAMEOVER, false);
  panel = Finish(Level(1002), 3, 100, 0);
  ASSERT_TRUE(ads.WaitForVideo(runner));
  Press(panel, "CoinVideoBtnClick");
  ASSERT_TRUE(ads.Watch(true));
  // With no coins to triple the balance never moves, so the hidden button is the sign that the
  // reward has been handled.
  ASSERT_TRUE(LocalAds::StepUntil(runner, [&] { return !panel->videoBtn.Get()->activeSelf(); }));
  EXPECT_EQ(PlayerLocalData::Coin(), 160);
  EXPECT_EQ(ui->GetPanel<TipPanel>(UIType::TIP)->tipText.Get()->text(), "Got 0 coins.");
}

TEST_F(GameOverPanelTest, ASignedInPlayersRowCarriesTheAccountsName) {
  auto& store = engine::KeyValueStore::Get();
  // The account is put into the store before the service root is created below. Both network
  // addresses point at this machine, so the test needs no outside server.
  store.SetString(VorniskTools::FBManager::kLoggedInKey, "true");
  store.SetString(VorniskTools::FBManager::kIdKey, "77");
  store.SetString(VorniskTools::FBManager::kNameKey, "Ann");
  store.SetString(VorniskTools::FBManager::kAvatarUrlKey, "http://127.0.0.1:1/a.png");
  store.SetString(VorniskTools::FBManager::kAvatarPathKey, (dataDir() / "avatar" / "77.bytes").string());
  LocalAds ads;  // the service root, with the social login among its managers
  GameOverPanel* panel = Finish(Level(1002), 1, 100);
  EXPECT_EQ(panel->myData->Name(), "Ann");
  EXPECT_EQ(panel->rankRows[0].name.Get()->text(), "Ann");
}

// Walks through who gets the place: nothing with an empty list, the promotion with two stars, the
// video with three, and the promotion again once that video has been watched.
TEST_F(GameOverPanelTest, TheCrossPromotionStandsInForTheVideoWhenTheListHasAnApp) {
  LocalAds ads;  // the service root, with the promotion list among its managers
  auto* promo = VorniskTools::PromoManager::GetInstance();
  ASSERT_NE(promo, nullptr);
  GameOverPanel* panel = Finish(Level(1002), 2, 100);
  EXPECT_FALSE(panel->adItem.Get()->activeSelf()) << "an empty list shows nothing";
  ui->HidePanel(UIType::GAMEOVER, false);

  VorniskTools::AppData app;
  app.name = "Other Game";
  app.packageName = "com.example.other";
  // Filled by hand, so no list has to be fetched. The next opening of the panel picks the entry
  // up.
  promo->appList.push_back(app);
  panel = Finish(Level(1002), 2, 100);
  EXPECT_TRUE(panel->adItem.Get()->activeSelf());
  EXPECT_FALSE(panel->videoBtn.Get()->activeSelf());
  ui->HidePanel(UIType::GAMEOVER, false);

  panel = Finish(Level(1002), 3, 100, 5);
  EXPECT_FALSE(panel->adItem.Get()->activeSelf());
  EXPECT_TRUE(panel->videoBtn.Get()->activeSelf());
  ASSERT_TRUE(ads.WaitForVideo(runner));
  Press(panel, "CoinVideoBtnClick");
  ASSERT_TRUE(ads.Watch(true));
  ASSERT_TRUE(LocalAds::StepUntil(runner, [&] { return !panel->videoBtn.Get()->activeSelf(); }));
  EXPECT_TRUE(panel->adItem.Get()->activeSelf()) << "the promotion takes the watched video's place";
}

// Runs without the fixture, since the function is static and works on its text alone. The empty
// string is the edge case: it has no first letter to change.
TEST(GameOverPanelText, Capitalised) {
  EXPECT_EQ(GameOverPanel::Capitalised("normal"), "Normal");
  EXPECT_EQ(GameOverPanel::Capitalised("endless"), "Endless");
  EXPECT_EQ(GameOverPanel::Capitalised(""), "");
}

}  // namespace

namespace {

// A run fed as the scene feeds it: each contact's hit error, then its judgement.
void Contact(::Run& run, int errorMs, bool perfect) {
  // A miss does not pass through here and brings no hit error, which is why the tick counts below
  // leave misses out.
  run.stats.AddHitError(errorMs);
  if (perfect) {
    run.Perfect(NoteType::Normal);
  } else {
    run.Cool(NoteType::Normal);
  }
}

// Goes through three runs on the same run object: a lost one, a won one that beats the best, and
// an endless one with nothing judged. Each Begin must clear the figures of the run before.
TEST_F(GameOverPanelTest, TheResultsSayFailedClearedOrGameOverWithTheRunsFiguresAndTheLevelsBest) {
  SongDataPtr echo = Level(1002);
  SongData::SetLevelScore(*echo, 5000);
  ::Run& run = game->run();
  run.Begin(::Run::LevelOf(*echo));
  Contact(run, -10, true);
  Contact(run, 30, true);
  Contact(run, 20, false);
  run.Miss(NoteType::Normal);
  run.Finish(false);
  // The run's own score is passed back in because the helper overwrites it.
  GameOverPanel* panel = Finish(echo, 0, run.Score);
  EXPECT_EQ(panel->verdictText.Get()->text(), "Failed");
  // A perfect counts as one, a cool as half and a miss as nothing, over the four judged notes.
  EXPECT_EQ(panel->accuracyText.Get()->text(), "Accuracy\n62.5%") << "(2 + 0.5) / 4";
  EXPECT_EQ(panel->bestLineText.Get()->text(), "Best\n5,000");
  // Two perfects make the longest combo; the cool that follows does not bring it to 3.
  EXPECT_EQ(panel->maxComboText.Get()->text(), "Max combo\n2");
  EXPECT_EQ(panel->judgedText.Get()->text(), "Perfect 2   Cool 1   Miss 1");
  // The errors -10, 30 and 20 average 13.3. Their squared distances from it average about 289, and
  // the root of that is 17, so the spread divides by the number of hits and not by one less.
  EXPECT_EQ(panel->hitErrorText.Get()->text(), "Mean +13 ms   Spread 17 ms");
  // One tick for each contact; the miss has none.
  EXPECT_EQ(panel->hitErrorStrip.Get()->shownTicks(), 3u);
  ui->HidePanel(UIType::GAMEOVER, false);

  // Won, beating the stored best: the best line says so at once.
  SongData::SetLevelScore(*echo, 100);
  run.Begin(::Run::LevelOf(*echo));
  for (int i = 0; i < 3; ++i) Contact(run, -4, true);
  run.Finish(true);
  panel = Finish(echo, 1, run.Score);
  EXPECT_EQ(panel->verdictText.Get()->text(), "Cleared");
  // This line changes at once, unlike the best text under the score, which waits a second.
  EXPECT_EQ(panel->bestLineText.Get()->text(), "New best\n450");
  EXPECT_TRUE(panel->beatBest);
  // The old best is kept apart, because the level's record already holds the new score when the
  // panel is read.
  EXPECT_EQ(panel->bestBefore, 100);
  EXPECT_EQ(panel->accuracyText.Get()->text(), "Accuracy\n100.0%");
  EXPECT_EQ(panel->hitErrorText.Get()->text(), "Mean -4 ms   Spread 0 ms");
  EXPECT_EQ(panel->hitErrorStrip.Get()->shownTicks(), 3u) << "the ticks of the run before are put away";
  ui->HidePanel(UIType::GAMEOVER, false);

  // An endless run ends by its hit points: that is its end, not a failure. Nothing judged shows no figures.
  SongDataPtr endless = Level(3001);
  // Finished as lost, just like the first run, so only the kind of level can make the verdict
  // differ.
  run.Begin(::Run::LevelOf(*endless));
  run.Finish(false);
  panel = Finish(endless, 0, 0);
  EXPECT_EQ(panel->verdictText.Get()->text(), "Game over");
  EXPECT_EQ(panel->accuracyText.Get()->text(), "Accuracy\n-");
  EXPECT_EQ(panel->hitErrorText.Get()->text(), "No hits");
  EXPECT_EQ(panel->hitErrorStrip.Get()->shownTicks(), 0u);
}

// The middle of the strip is 0 and 150 ms lies at either end. On a width of 560, 75 ms gives 75 /
// 150 * 280 = 140, and anything beyond 150 ms is held at 280.
TEST_F(GameOverPanelTest, TheStripPutsEarlyLeftLateRightAndStopsAtItsEnds) {
  const float w = 560.0f;
  struct Case {
    double ms;
    float x;
  };
  for (const Case& c : {Case{0.0, 0.0f}, Case{-75.0, -140.0f}, Case{75.0, 140.0f}, Case{150.0, 280.0f},
                        Case{400.0, 280.0f}, Case{-1000.0, -280.0f}}) {
    EXPECT_FLOAT_EQ(HitErrorStrip::XOf(c.ms, w), c.x) << c.ms;
  }
  // Values are rounded to whole milliseconds, -7.6 to -8. A mean that rounds to 0 carries no sign,
  // and missing values give the text for no hits.
  EXPECT_EQ(GameOverPanel::HitErrorLabel(-7.6, 3.2), "Mean -8 ms   Spread 3 ms");
  EXPECT_EQ(GameOverPanel::HitErrorLabel(0.2, 0.0), "Mean 0 ms   Spread 0 ms");
  EXPECT_EQ(GameOverPanel::HitErrorLabel(std::nullopt, std::nullopt), "No hits");
}

TEST_F(GameOverPanelTest, TheStripDrawsABoundedNumberOfTicksForALongSong) {
  ::Run& run = game->run();
  run.Begin(::Run::LevelOf(*Level(1003)));
  // The errors run evenly from -20 to 20 ms, and there are 1000 of them.
  for (int i = 0; i < 1000; ++i) Contact(run, i % 41 - 20, true);
  run.Finish(true);
  GameOverPanel* panel = Finish(Level(1003), 3, run.Score);
  EXPECT_LE(panel->hitErrorStrip.Get()->shownTicks(), HitErrorStrip::kMaxTicks);
  // The lower bound makes sure that the limit thins the ticks out without leaving the strip nearly
  // empty.
  EXPECT_GE(panel->hitErrorStrip.Get()->shownTicks(), HitErrorStrip::kMaxTicks / 2);
}

// Upright at the game's size and in a wide 1280x720 window, with every button shown and the
// rating prompt over the results: the figures stand clear of the prompt, nothing runs into
// anything, each figure fits its box, and no text is drawn smaller than 12 pixels.
TEST_F(GameOverPanelTest, TheFiguresStandClearOfThePromptAndOfEachOtherUprightAndWide) {
  // These must keep clear of the rating prompt as well as of each other.
  const std::vector<std::string> figures = {"Verdict",    "AccuracyText",  "BestLine",     "MaxComboText", "JudgedText",
                                            "HitErrorStrip", "HitErrorText", "Early",     "Late"};
  // The prompt may cover these; they only have to keep clear of the figures and of one another.
  const std::vector<std::string> others = {"SongName",    "Difficulty", "Stars",        "BtnRankClick", "NextSong",
                                           "CloseClick", "GameAgain",  "GamePlayNext", "CoinVideoBtnClick"};
  for (const glm::ivec2 size : {glm::ivec2(720, 1280), glm::ivec2(1280, 720)}) {
    SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
    engine::Screen::Get().SetSize(size.x, size.y);
    SongDataPtr delta = Level(1001);
    // The numbers from here on are large on purpose, to make the texts as wide as a long song
    // might: seven digits for the best, hundreds of judgements and a combo in the thousands.
    SongData::SetLevelScore(*delta, 9876543);
    ::Run& run = game->run();
    run.Begin(::Run::LevelOf(*delta));
    // Errors run from -150 to 149 ms, the full length of the strip. Every third contact is a cool,
    // which gives three-digit counts for both judgements.
    for (int i = 0; i < 1234; ++i) Contact(run, i % 300 - 150, i % 3 != 0);
    for (int i = 0; i < 89; ++i) run.Miss(NoteType::Normal);
    run.AddCombo(8888);
    run.Finish(false);
    // Three stars on Delta bring out the next-level and video buttons together, even though the
    // run was finished as lost.
    GameOverPanel* panel = Finish(delta, 3, 1234567);
    // Opened directly, since the recent rating time from SetUp keeps the prompt from appearing by
    // itself.
    ui->ShowPanel(UIType::RATE, false);
    runner.RunFor(1.5);
    ASSERT_TRUE(panel->nextBtn.Get()->activeSelf() && panel->videoBtn.Get()->activeSelf()) << "all four buttons";

    std::map<std::string, glm::vec4> bounds;
    std::map<std::string, engine::Text*> texts;
    glm::vec4 prompt{0.0f};
    engine::Canvas* canvas = nullptr;
    // The results and the prompt hang under the same root, so one walk from there measures both in
    // the same coordinates.
    engine::Transform* top = &panel->gameObject()->transform();
    while (top->parent()) top = top->parent();
    canvas = top->gameObject()->GetComponent<engine::Canvas>();
    float smallestPx = 1e9f;
    std::string smallest;
    engine::CanvasWalker::Walk(*canvas, [&](const engine::CanvasWalker::Node& n) {
      const std::string& name = n.object->name();
      engine::Transform* parent = n.object->transform().parent();
      const std::string parentName = parent ? parent->gameObject()->name() : "";
      // The results have an object called "Frame" too, so the parent's name decides which one this
      // is.
      if (name == "Frame" && parentName == "RatePanel") prompt = engine::CanvasWalker::Bounds(n);
      bool inResults = false;
      // Follows the parents upwards to see whether the object belongs to the results; the prompt's
      // own objects are left out of the checks below.
      for (engine::Transform* t = &n.object->transform(); t; t = t->parent()) inResults |= t->gameObject() == panel->gameObject();
      if (!inResults) return;
      // Only direct children of the frame are kept by name. Deeper objects, such as the texts
      // inside rows and buttons, could repeat a name and replace an entry.
      if (parentName == "Frame") {
        bounds[name] = engine::CanvasWalker::Bounds(n);
        if (auto* text = n.object->GetComponent<engine::Text>()) texts[name] = text;
      }
      if (auto* text = n.object->GetComponent<engine::Text>(); text && !text->text().empty()) {
        // Font sizes are in canvas units; the scale factor turns them into pixels on the screen.
        // This check takes in the deeper texts as well, not just the named figures.
        const float px = static_cast<float>(text->fontSize()) * canvas->scaleFactor();
        if (px < smallestPx) {
          smallestPx = px;
          smallest = parentName + "/" + name;
        }
      }
    });
    // The box was zeroed before the walk, so a zero here means that the prompt was never met, and
    // the overlap checks would prove nothing.
    ASSERT_NE(prompt, glm::vec4(0.0f)) << "the rating prompt is shown";
    const auto overlap = [](const glm::vec4& a, const glm::vec4& b) {
      return a.x < b.z && b.x < a.z && a.y < b.w && b.y < a.w;
    };
    // Canvas coordinates have their origin in the middle, so the visible area reaches half the
    // size in each direction.
    const glm::vec2 half = canvas->canvasSize() * 0.5f;
    for (const std::string& f : figures) {
      ASSERT_TRUE(bounds.count(f)) << f;
      EXPECT_FALSE(overlap(bounds[f], prompt)) << f << " is under the rating prompt";
      EXPECT_TRUE(bounds[f].x >= -half.x && bounds[f].z <= half.x && bounds[f].y >= -half.y && bounds[f].w <= half.y) << f;
      if (engine::Text* text = texts.count(f) ? texts[f] : nullptr) {
        const glm::vec4& b = bounds[f];
        // Half a unit is allowed for rounding in the text measurement.
        EXPECT_LE(text->preferredWidth(), b.z - b.x + 0.5f) << f << " runs out of its box: " << text->text();
        EXPECT_LE(text->preferredHeight(), b.w - b.y + 0.5f) << f << " runs out of its box: " << text->text();
      }
    }
    std::vector<std::string> all = figures;
    all.insert(all.end(), others.begin(), others.end());
    // Compares each pair once: 18 names give 153 pairs.
    for (size_t i = 0; i < all.size(); ++i) {
      ASSERT_TRUE(bounds.count(all[i])) << all[i];
      for (size_t j = i + 1; j < all.size(); ++j) {
        EXPECT_FALSE(overlap(bounds[all[i]], bounds[all[j]])) << all[i] << " runs into " << all[j];
      }
    }
    EXPECT_GE(smallestPx, 12.0f) << smallest;
    // Closes the results and the prompt, so that the next window size starts with fresh panels.
    ui->HideAllPanel(false);
    runner.Step();
  }
  // The screen is shared beyond this fixture, so the usual upright size is put back.
  engine::Screen::Get().SetSize(720, 1280);
}

}  // namespace
