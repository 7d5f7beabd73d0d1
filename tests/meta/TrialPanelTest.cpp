/*
 * Drives the trial offer through the real menu with a local ad source: choose the look for a run,
 * show that run's results, press a button on the offer, then start more runs and see which look
 * they get. The state the steps share is the trial counter in PlayerLocalData, where 0 means no
 * trial was taken, the watched video sets it to 1 and trial runs raise it to 4. Order matters in
 * the tests, since a run's look is chosen before its results are shown and an offer that was made
 * once does not come back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "ui/DownLoadPanel.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "gameplay/GameManager.h"
#include "gameplay/Run.h"
#include "ui/GameOverPanel.h"
#include "meta/TaskManager.h"
#include "ui/TrialPanel.h"
#include "base/Analytics.h"
#include "platform/LocalAds.h"
#include "ui/MenuFixture.h"
#include "ui/TipPanel.h"

namespace {

// The theme trial from the first "Windfall" run to the last trial run. Song 1 "Windfall" is the
// first of the list, song 3 "Glasswing" draws its look among the ticked themes.
class TrialPanelTest : public MenuFixture {
 protected:
  void SetUp() override {
    // The only record is an achievement, so AchiveTaskList.front() in the video test is this one
    // and its completeValue shows whether a watched video was counted.
    WriteResource("GameData/task", R"([
      {"id": 1, "sec": "Videos {0}", "taskNum": 50, "rewardNum": 30, "isAchievement": "1", "type": 3, "rewardType": 1}
    ])");
    SetUpMenu(Songs(3));
    PlayerLocalData::SetIsFirstPlay(false);
    PlayerLocalData::SetShowRateTime(engine::Engine::Get().wallClock().Now());
    // Ticked: 2 and 6 (the trial's 5 is not owned).
    for (int id = 2; id <= 7; ++id) PlayerLocalData::SetSelectTheme(id, id == 2 || id == 6);
    game = engine::GameObject::Create("Game")->AddComponent<GameManager>();
    // The sink captures this and writes into events, so it must not outlive the fixture; TearDown
    // resets it.
    Analytics::SetSink([this](const AnalyticsEvent& e) { events.push_back(e.name); });
    runner.Step();
  }
  void TearDown() override {
    // Reset before the base class tears the menu down, so that no event can reach events once the
    // test is over.
    Analytics::Reset();
    MenuFixture::TearDown();
  }

  SongDataPtr Level(int id) { return DataManager::Instance()->GetLevelDataByLevelID(id); }
  // A run started from the download panel: the look it is played in.
  int StartFromDownload(int levelId) { return DownLoadPanel::ChooseTheme(*Level(levelId)); }
  // Puts the game into the state of a finished run with 2 stars and 5000 points, opens the results
  // and steps 30 times so that an offer has time to appear over them.
  GameOverPanel* Results(int levelId) {
    game->playingSong = Level(levelId);
    game->run().Star = 2;
    game->run().Score = 5000;
    auto* panel = dynamic_cast<GameOverPanel*>(manager->ShowPanel(UIType::GAMEOVER, false));
    for (int i = 0; i < 30; ++i) runner.Step();
    return panel;
  }
  // Null covers both a panel that was never created and one that is hidden now, so the tests can
  // read a null result as "no offer on screen".
  TrialPanel* Offer() const {
    auto* offer = manager->GetPanel<TrialPanel>(UIType::TRIAL);
    return offer && offer->IsShown() ? offer : nullptr;
  }
  // Hides whatever is open, an unanswered offer included, so the next results start from a clean
  // screen.
  void CloseResults() {
    manager->HideAllPanel(false);
    runner.Step();
  }
  bool Sent(const std::string& name) const { return std::find(events.begin(), events.end(), name) != events.end(); }
  static bool Ticked(int theme) { return theme == 2 || theme == 6; }

  GameManager* game = nullptr;
  std::vector<std::string> events;
};

TEST_F(TrialPanelTest, TheFirstWindfallRunPreviewsTheLookAWatchedVideoBuysThreeRunsThenTheTickedLooksReturn) {
  LocalAds ads;
  ASSERT_TRUE(ads.WaitForVideo(runner));
  // Another song's results never offer it.
  Results(1003);
  EXPECT_EQ(Offer(), nullptr);
  CloseResults();

  EXPECT_EQ(StartFromDownload(1001), GameConfig::trialThemeID) << "the preview run";
  Results(1001);
  TrialPanel* offer = Offer();
  ASSERT_NE(offer, nullptr);
  EXPECT_FALSE(manager->IsActive(UIType::RATE));
  // Read before the press, because the check below expects exactly one more than this.
  const int videos = TaskManager::Instance()->AchiveTaskList.front()->completeValue;
  Press(Child(offer->gameObject(), "VideoBtnClic"));
  ASSERT_TRUE(ads.Watch(true));
  // The reward comes through the runner rather than at once, so the test steps until the counter
  // reads 1.
  ASSERT_TRUE(LocalAds::StepUntil(runner, [] { return PlayerLocalData::TrialThemeNum() == 1; }));
  EXPECT_TRUE(Sent("video_trial_theme"));
  EXPECT_EQ(TaskManager::Instance()->AchiveTaskList.front()->completeValue, videos + 1);
  runner.RunFor(0.5);
  EXPECT_EQ(Offer(), nullptr);
  CloseResults();

  // Three trial runs, counted whether started from the download panel or by playing again.
  struct RunStart {
    bool again;
    int trialNum;
  };
  // The counter stands at 1 after the video and each start adds one: 2 from the download panel, 3
  // by playing again, 4 from the download panel. At 4 the three runs are used up and the ticked
  // looks return.
  for (const RunStart& s : {RunStart{false, 2}, RunStart{true, 3}, RunStart{false, 4}}) {
    if (s.again) {
      GameOverPanel* results = Results(1003);
      Press(Child(results->gameObject(), "GameAgain"));
    } else {
      EXPECT_EQ(StartFromDownload(1003), GameConfig::trialThemeID);
    }
    EXPECT_EQ(PlayerLocalData::TrialThemeNum(), s.trialNum);
  }
  std::set<int> looks;
  // The look is drawn at random, so one start proves little; with even odds, 30 starts would miss
  // one of the two looks about twice in a billion tries.
  for (int i = 0; i < 30; ++i) looks.insert(StartFromDownload(1003));
  EXPECT_EQ(looks, (std::set<int>{2, 6})) << "back to the ticked looks";
  EXPECT_EQ(StartFromDownload(1001), 3) << "the first song's own look";
  Results(1001);
  EXPECT_EQ(Offer(), nullptr) << "offered once ever";
}

TEST_F(TrialPanelTest, TheNoButtonComesAfterAMomentAndADeclinedOfferNeverReturns) {
  // The preview run comes first, as in play, though its look is checked in the test above.
  StartFromDownload(1001);
  Results(1001);
  TrialPanel* offer = Offer();
  ASSERT_NE(offer, nullptr);
  engine::GameObject* no = Child(offer->gameObject(), "CancelClick");
  EXPECT_LT(offer->cancelGroup.Get()->alpha(), 0.5f);
  Press(no);
  runner.RunFor(0.5);  // a hide would be over by now
  EXPECT_NE(Offer(), nullptr) << "not pressable before it has faded in";

  // Without a ready video: the tip, and the offer stays.
  Press(Child(offer->gameObject(), "VideoBtnClic"));
  auto* tip = manager->GetPanel<TipPanel>(UIType::TIP);
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->tipText.Get()->text(), "Ad is loading...");
  EXPECT_NE(Offer(), nullptr);
  runner.RunFor(TrialPanel::kNoButtonSeconds);
  Press(no);
  runner.RunFor(0.5);
  EXPECT_EQ(Offer(), nullptr);
  // Declining leaves the counter at 0, so the runs below draw from the ticked looks instead of
  // using the trial's.
  EXPECT_EQ(PlayerLocalData::TrialThemeNum(), 0);
  CloseResults();

  for (int i = 0; i < 20; ++i) EXPECT_TRUE(Ticked(StartFromDownload(1003)));
  EXPECT_EQ(StartFromDownload(1001), 3);
  Results(1001);
  EXPECT_EQ(Offer(), nullptr);
}

TEST_F(TrialPanelTest, OwningTheTrialLookEndsEveryPartOfIt) {
  PlayerLocalData::SetThemeUnlock(GameConfig::trialThemeID, true);
  EXPECT_EQ(StartFromDownload(1001), 3) << "no preview";
  Results(1001);
  EXPECT_EQ(Offer(), nullptr);
  // Even a trial taken before the look was bought plays no more runs in it.
  PlayerLocalData::SetTrialThemeNum(1);
  // The counter must stay at 1 through all ten starts: a run that is not played in the trial look
  // does not use up a trial run.
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(Ticked(StartFromDownload(1003)));
  EXPECT_EQ(PlayerLocalData::TrialThemeNum(), 1);
}

}  // namespace
