/*
 * Pins down the rules of a run: scoring, combo, fever, hit points, stars, revive, the ways a run
 * ends and what is reset for the next one. A test sets a run up with Play, usually lets it begin
 * with Start, then feeds it judgements or posted scene events and reads the outcome from the run
 * state, the HUD objects and the list of opened panels. Time passes only as the runner steps it,
 * so delays are bracketed by a check just before and another just after the expected moment. Run
 * state is replaced by each Play or Restart, which is why the tests fetch it through game->run()
 * every time.
 */
#include "GameplayFixture.h"
#include "engine/ui/Text.h"
#include "gameplay/EffectManager.h"
#include "gameplay/GameAnimations.h"
#include "gameplay/GlobalColck.h"
#include "gameplay/Run.h"

namespace {

class GameManagerTest : public GameplayFixture {};

TEST_F(GameManagerTest, ScoresEachKindByJudgementTable) {
  struct Case {
    NoteType type;
    int perfect;
    int cool;
  };
  const Case cases[] = {{NoteType::Normal, 150, 100}, {NoteType::Star, 250, 150}, {NoteType::Slider, 50, 20},
                        {NoteType::MoreHit, 50, 20},  {NoteType::Boom, 0, 0},     {NoteType::Coin, 0, 0}};
  Play(Song());
  for (const Case& c : cases) {
    // Taken once per kind, so the second check is cumulative: a normal note gives 150, then 150 +
    // 100 = 250.
    const int before = game->run().Score;
    Perfect(c.type);
    EXPECT_EQ(game->run().Score - before, c.perfect) << static_cast<int>(c.type);
    Cool(c.type);
    EXPECT_EQ(game->run().Score - before, c.perfect + c.cool) << static_cast<int>(c.type);
  }
}

TEST_F(GameManagerTest, CoolBreaksComboAndFullComboButNotAllClear) {
  Play(Song());
  Start();
  Perfect();
  Perfect();
  EXPECT_EQ(game->run().Combo, 2);
  EXPECT_EQ(engine::GameObject::Find("Canvas/Canvas Dynamic/Combo")->GetComponent<engine::Text>()->text(),
            "x2");
  EXPECT_EQ(engine::GameObject::Find("Canvas/Canvas Dynamic/Score")->GetComponent<engine::Text>()->text(),
            "300");
  // A cool hit still counts as a hit, so it ends the combo and the full combo but leaves
  // all-clear, which only a lost hit point or a miss takes away in these tests.
  Cool();
  EXPECT_EQ(game->run().Combo, 0);
  EXPECT_FALSE(game->run().isFullCombo);
  EXPECT_TRUE(game->run().isAllClear);

  // A bomb hit costs a hit point: all-clear goes, full combo stays.
  Play(Song());
  Start();
  Perfect();
  LoseHp();
  EXPECT_EQ(game->run().HP, 2);
  // Hearts go dark from the highest number down: with 2 of 3 hit points left, HP3 is dark and HP2
  // still bright.
  EXPECT_EQ(engine::GameObject::Find("Canvas/HP/HP3")->GetComponent<engine::Image>()->sprite(), "heart_dark");
  EXPECT_EQ(engine::GameObject::Find("Canvas/HP/HP2")->GetComponent<engine::Image>()->sprite(),
            "heart_bright");
  EXPECT_TRUE(game->run().isFullCombo);
  EXPECT_FALSE(game->run().isAllClear);
}

TEST_F(GameManagerTest, SixtyPerfectsStartSevenSecondsOfFeverThatHitsNeitherFillNorEmpty) {
  // The end time of 100000 ms keeps the song from finishing while the fever is timed.
  Play(Song("normal", 3, 100000));
  Start();
  for (int i = 0; i < 59; ++i) Perfect();
  EXPECT_FALSE(game->run().IsFever);
  EXPECT_EQ(game->run().feverEnergy, 59);
  // Draining by 5 shows that the gauge holds energy and not a count of hits: 59 - 5 = 54, so six
  // more perfects are needed to reach 60, where fever starts and the gauge empties.
  game->SubFeverEnergy(5);
  EXPECT_EQ(game->run().feverEnergy, 54);
  for (int i = 0; i < 6; ++i) Perfect();
  EXPECT_TRUE(game->run().IsFever);
  EXPECT_EQ(game->run().feverEnergy, 0);
  EXPECT_TRUE(EffectManager::Instance()->feverLook);
  Perfect();
  game->SubFeverEnergy(5);
  EXPECT_EQ(game->run().feverEnergy, 0) << "hits neither fill nor empty the gauge during fever";

  // Fever counts frame time only while playing, whatever the song speed.
  spawner->SongSpeed = 2.0f;
  // Fever time adds up to 3.0 + 3.9 = 6.9 s, still on, then 7.1 s, over. The 5 s of pause in
  // between must not count, and a clock scaled by the song speed of 2 would have ended it after
  // 3.5 s.
  runner.RunFor(3.0);
  game->GamePause();
  runner.RunFor(5.0);
  EXPECT_TRUE(game->run().IsFever);
  Start();
  runner.RunFor(3.9);
  EXPECT_TRUE(game->run().IsFever);
  runner.RunFor(0.2);
  EXPECT_FALSE(game->run().IsFever);
  EXPECT_FALSE(EffectManager::Instance()->feverLook);
}

TEST_F(GameManagerTest, TwoLossesWithinASecondCostOneHitPoint) {
  Play(Song());
  Start();
  LoseHp();
  EXPECT_EQ(game->run().HP, 2);
  EXPECT_TRUE(game->run().IsImmune);
  runner.RunFor(0.5);
  // A loss during immunity must not renew it: the checks after this one come 1.1 s after the first
  // loss, and a second restarted here would still have 0.4 s to go.
  LoseHp();
  EXPECT_EQ(game->run().HP, 2);
  runner.RunFor(0.6);
  EXPECT_FALSE(game->run().IsImmune);
  LoseHp();
  EXPECT_EQ(game->run().HP, 1);
}

TEST_F(GameManagerTest, MissWhileImmuneCostsNothingButStillAwardsTheStar) {
  Play(Song());
  Start();
  Perfect();
  Perfect();
  game->SetIsImmune(true, 1.0f);
  // A note on the stack is enough, because the event is handled before PostNotification returns,
  // as the checks right after it rely on.
  NoteObject star;
  star.Type = NoteType::Star;
  EventManager<GameSceneEvent, NoteObject*>::PostNotification(GameSceneEvent::NoteMiss, nullptr, &star);
  EXPECT_EQ(game->run().Combo, 2);
  EXPECT_TRUE(game->run().isFullCombo);
  EXPECT_EQ(game->run().HP, 3);
  EXPECT_EQ(game->run().Star, 1);
  EXPECT_TRUE(EffectManager::Instance()->IsNight) << "the first star turns the scene to night";
}

TEST_F(GameManagerTest, MissBreaksComboDrainsFeverAndCostsAHitPoint) {
  Play(Song());
  Start();
  // Eight perfects give 8 energy and the miss takes 5, leaving the 3 checked below.
  for (int i = 0; i < 8; ++i) Perfect();
  NoteObject plain;
  EventManager<GameSceneEvent, NoteObject*>::PostNotification(GameSceneEvent::NoteMiss, nullptr, &plain);
  EXPECT_EQ(game->run().Combo, 0);
  EXPECT_EQ(game->run().feverEnergy, 3);
  EXPECT_EQ(game->run().HP, 2);
  EXPECT_FALSE(game->run().isFullCombo);
  EXPECT_FALSE(game->run().isAllClear);
}

TEST_F(GameManagerTest, StarsSwitchNightDayAndTheThirdChangesNothing) {
  Play(Song());
  EffectManager* fx = EffectManager::Instance();
  EXPECT_FALSE(fx->IsNight);
  game->AddStar();
  EXPECT_TRUE(fx->IsNight);
  game->AddStar();
  EXPECT_FALSE(fx->IsNight);
  // Two stars have brought the day back, so night is set by hand first; a third star that still
  // toggled would turn it to day and be noticed.
  fx->SwitchSceneColor(1);
  game->AddStar();
  EXPECT_TRUE(fx->IsNight) << "the third star leaves the colours alone";
  EXPECT_EQ(game->run().Star, 3);
}

TEST_F(GameManagerTest, StarMissedOnTheLastHitPointWaitsForTheRevive) {
  // With a single hit point the missed star also ends the run, so the star is parked in tempStar
  // instead of being counted.
  Play(Song("normal", 1));
  Start();
  NoteObject star;
  star.Type = NoteType::Star;
  EventManager<GameSceneEvent, NoteObject*>::PostNotification(GameSceneEvent::NoteMiss, nullptr, &star);
  EXPECT_EQ(game->run().Star, 0);
  EXPECT_TRUE(game->run().tempStar);
  EXPECT_EQ(game->run().HP, 0);
  EXPECT_FALSE(game->IsPlay);
  EXPECT_FALSE(game->IsCanTouch);
  // The revive offer opens about two seconds after the loss: nothing at 1.9 s, the panel at 2.1 s.
  runner.RunFor(1.9);
  EXPECT_TRUE(panels.empty());
  runner.RunFor(0.2);
  ASSERT_EQ(panels, std::vector<std::string>{"REVIVE"});

  // Reviving gives back the song's own single hit point, pays out the parked star and clears the
  // mark, so the star cannot be counted twice.
  EventManager<GameSceneEvent, bool>::PostNotification(GameSceneEvent::Resurrect, nullptr, true);
  EXPECT_EQ(game->run().HP, 1);
  EXPECT_EQ(game->run().Star, 1);
  EXPECT_FALSE(game->run().tempStar);
  EXPECT_TRUE(game->IsCanTouch);

  // The next drag continues the run with two seconds of immunity.
  touch->BeginDragAt(0.0f);
  EXPECT_TRUE(game->IsPlay);
  EXPECT_TRUE(game->run().IsImmune);
  EXPECT_FLOAT_EQ(game->run().immuneTime, 2.0f);
  EXPECT_FALSE(touch->isReborn);

  // Offline the offer comes again at every loss of the last hit point.
  runner.RunFor(2.1);
  LoseHp();
  runner.RunFor(2.1);
  EXPECT_EQ(panels, (std::vector<std::string>{"REVIVE", "REVIVE"}));
}

TEST_F(GameManagerTest, ReviveRestoresTheSongsHitPointsPlusTheExtraOnes) {
  Play(Song("endless", 3));
  EXPECT_EQ(panels, std::vector<std::string>{"GETHP"});
  // GetHp adds two hit points to the song's three; the revive at the end must return to 5, not to
  // 3.
  EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::GetHp, nullptr);
  EXPECT_EQ(game->run().HP, 5);
  Start();
  for (int i = 0; i < 5; ++i) {
    LoseHp();
    // Lifts the immunity each loss brings, or the losses after the first would cost nothing
    // without time passing in between.
    game->run().IsImmune = false;
  }
  EXPECT_EQ(game->run().HP, 0);
  EventManager<GameSceneEvent, bool>::PostNotification(GameSceneEvent::Resurrect, nullptr, true);
  EXPECT_EQ(game->run().HP, 5);
}

TEST_F(GameManagerTest, HudShowsOneHeartPerHitPointIncludingTheExtraOnes) {
  // Counts hearts by looking them up, since Find passes over hidden objects. Names start at 1, and
  // the loop goes two past HPLimit to take in the extra hearts.
  auto shownHearts = [] {
    int shown = 0;
    for (int i = 1; i <= GameManager::HPLimit + 2; ++i) {
      if (engine::GameObject::Find("Canvas/HP/HP" + std::to_string(i))) ++shown;
    }
    return shown;
  };
  Play(Song("normal", 3));
  EXPECT_EQ(shownHearts(), 3);
  Play(Song("endless", 3));
  EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::GetHp, nullptr);
  EXPECT_EQ(shownHearts(), 5);
  Play(Song("normal", 2));
  EXPECT_EQ(shownHearts(), 2) << "the extra hearts of the last run are hidden again";
}

TEST_F(GameManagerTest, OnlineHasNoReviveAndStartsByItsCountdown) {
  Play(Song("online", 1));
  EXPECT_TRUE(game->run().IsOnlineMode);
  EXPECT_EQ(game->run().rebornTimes, 0);
  // The drag still moves the touch point, so steering works during the countdown; only the start
  // is left to the clock, which fires between 3.45 and 3.55 s.
  touch->BeginDragAt(100.0f);
  EXPECT_FALSE(game->IsPlay) << "a drag does not start an online match";
  EXPECT_FLOAT_EQ(touch->touchPoint, 100.0f);
  runner.RunFor(3.45);
  EXPECT_FALSE(game->IsPlay);
  runner.RunFor(0.1);
  EXPECT_TRUE(game->IsPlay);
  LoseHp();
  runner.RunFor(2.1);
  EXPECT_EQ(panels, std::vector<std::string>{"BATTLEEND"}) << "no revive offer: the match is lost";
}

TEST_F(GameManagerTest, FirstPlayIgnoresHitPointLosses) {
  PlayerLocalData::SetIsFirstPlay(true);
  // With one hit point, a loss that counted would stop play at once.
  Play(Song("normal", 1));
  Start();
  LoseHp();
  EXPECT_EQ(game->run().HP, 1);
  EXPECT_TRUE(game->IsPlay);
}

TEST_F(GameManagerTest, SongEndsOnlyWhenTrackTimePassesEndTime) {
  // At 100 frames a second each step is 10 ms, which lets the track time land on exactly 1000, the
  // moment this test is about.
  runner.SetFramesPerSecond(100);
  Play(Song("normal", 3, 1000));
  Start();
  bool sawEquality = false;
  int track = 0;
  while (game->IsPlay) {
    runner.Step();
    track = GlobalColck::GetTrackTime();
    if (track == 1000) {
      sawEquality = true;
      EXPECT_TRUE(game->IsPlay) << "at equality the run goes on";
    }
    // Bounds the loop: a song that never ended would fail here instead of stepping forever.
    ASSERT_LE(track, 1100);
  }
  // Without this the test could pass by stepping over 1000 and never trying the equality.
  EXPECT_TRUE(sawEquality);
  EXPECT_GT(track, 1000);
  runner.RunFor(2.9);
  EXPECT_TRUE(panels.empty());
  runner.RunFor(0.2);
  EXPECT_EQ(panels, std::vector<std::string>{"GAMEOVER"});
}

TEST_F(GameManagerTest, WonRunShowsTheFinishAnimationOnlyWhenAllClear) {
  struct Case {
    bool fullCombo;
    bool allClear;
    std::string skin;
  };
  // All-clear decides whether there is an animation, and full combo only picks which one. A full
  // combo without all-clear is possible, since a bomb costs a hit point but not the combo.
  const Case cases[] = {{true, true, "full_combo"}, {false, true, "all_combo"}, {true, false, ""}};
  for (const Case& c : cases) {
    engine::GameObject* finish = engine::GameObject::FindIncludingInactive("FullCombo");
    GameAnimations::ShowFinishAnimation(finish, "");
    Play(Song());
    Start();
    game->run().isFullCombo = c.fullCombo;
    game->run().isAllClear = c.allClear;
    game->GameFinish(true);
    EXPECT_EQ(GameAnimations::FinishSkin(finish), c.skin);
  }
}

TEST_F(GameManagerTest, RestartPostsTheSameSongAgain) {
  auto song = Song("hard", 2);
  Play(song);
  Start();
  // Gives the run a score, so that the zero after the restart means something.
  Perfect();
  EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::Restart, nullptr);
  EXPECT_EQ(game->GetPlayingSong(), song);
  EXPECT_EQ(game->run().Score, 0);
  EXPECT_EQ(game->run().HP, 2);
  EXPECT_EQ(game->CurrentSceneIndex, 3);
}

TEST_F(GameManagerTest, SceneLookSetsFogAndUnknownLooksLogFailure) {
  game->LoadSceneObj(5);
  EXPECT_EQ(game->CurrentSceneIndex, 5);
  EXPECT_GT(game->pos, 0.0f);
  const glm::vec4 fog5 = EffectManager::Instance()->AsaFog;
  // No look loads for 9, so the index and the fog of look 5 must survive, and nothing may be
  // stored under 9 in sceneDict.
  game->LoadSceneObj(9);
  EXPECT_EQ(game->CurrentSceneIndex, 5) << "a look that fails to load sets nothing up";
  EXPECT_EQ(EffectManager::Instance()->AsaFog, fog5);
  EXPECT_EQ(game->sceneDict.count(9), 0u);
}

TEST_F(GameManagerTest, BackgroundRollStepsPerFrameAndSwapsSegments) {
  game->LoadSceneObj(2);
  engine::GameObject* camera = engine::GameObject::Find("BGCamera");
  game->isCanRoll = true;
  runner.Step(10);
  // In the menu the step is 0.1 x 0.5 per frame (song speed 0 before any run).
  EXPECT_NEAR(camera->transform().localPosition().z, 1 * 0.0f + 10 * 0.05f, 1e-4f);
  // Kept before the loop because partIndex moves on while stepping: the swap is due once the
  // camera's z reaches pos times this index.
  const int before = game->partIndex;
  while (camera->transform().localPosition().z < game->pos * static_cast<float>(before)) runner.Step();
  EXPECT_EQ(game->partIndex, before + 1);
}

}  // namespace

namespace {

TEST_F(GameManagerTest, AnUnreadableLevelDoesNotStartAndBringsTheMenuBack) {
  for (const std::string difficulty : {"normal", "online"}) {
    // Emptied on each pass, or the second difficulty would find two MAIN entries in the list.
    panels.clear();
    Play(Song(difficulty), "[[1000,\"1\",");
    EXPECT_TRUE(game->levelReadFailed) << difficulty;
    EXPECT_FALSE(game->IsCanTouch) << "a drag cannot start an empty run";
    EXPECT_EQ(panels, std::vector<std::string>{"MAIN"});
    // A result of 0 from rfind with start 0 means the tip begins with this text.
    EXPECT_EQ(game->refusalTip.rfind("This level cannot be played: ", 0), 0u) << game->refusalTip;
    EXPECT_NE(game->refusalTip.find("damaged or unreadable"), std::string::npos) << "says why: " << game->refusalTip;
    // The online countdown would start the run by itself; it dies with the refused set-up.
    runner.RunFor(5.0);
    // Five seconds is well past the online countdown of about 3.5 s, so a countdown left running
    // would have started play by now.
    EXPECT_FALSE(game->IsPlay) << difficulty;
  }
  Play(Song(), "[]");
  EXPECT_FALSE(game->levelReadFailed) << "a readable level clears the mark";
  EXPECT_TRUE(game->IsCanTouch);
}

}  // namespace

namespace {

// The last run's "FULL COMBO" is not carried into the next run (restarted or started anew) or the menu.
TEST_F(GameManagerTest, TheFinishAnimationIsPutAwayWhenTheNextRunStartsOrTheMenuComesBack) {
  // The object is hidden between wins, so the lookup has to include inactive ones; the same
  // pointer then serves across all the runs below.
  engine::GameObject* finish = engine::GameObject::FindIncludingInactive("FullCombo");
  ASSERT_NE(finish, nullptr);
  // Sets both flags by hand so that GameFinish shows the animation without a song being played
  // through. It needs a run already set up by Play or Restart.
  const auto wonAllClear = [this] {
    Start();
    game->run().isFullCombo = true;
    game->run().isAllClear = true;
    game->GameFinish(true);
  };
  Play(Song());
  wonAllClear();
  // Each round first makes sure the animation is on screen; otherwise the check that it is gone
  // would prove nothing.
  ASSERT_TRUE(finish->activeSelf()) << "shown at the end of the run";
  EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::Restart, nullptr);
  EXPECT_FALSE(finish->activeSelf()) << "again: the next run starts without it";

  wonAllClear();
  ASSERT_TRUE(finish->activeSelf());
  Play(Song("hard", 2));
  EXPECT_FALSE(finish->activeSelf()) << "another level";

  wonAllClear();
  ASSERT_TRUE(finish->activeSelf());
  EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::OverGame, nullptr);
  EXPECT_FALSE(finish->activeSelf()) << "home";
}

}  // namespace
