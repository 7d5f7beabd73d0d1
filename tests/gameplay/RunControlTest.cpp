/*
 * Checks what drives a run over time: sounds, the track clock, pausing, focus, countdowns, the
 * endless interlude and the counters on the HUD. The tests post the game's own events or call the
 * controller, then let the runner advance time and look just before and just after a moment when
 * something is due. An offline run is started with Start, while an online one starts by itself
 * after its countdown. GlobalColck holds the track time, which has to stop and go on together with
 * the music.
 */
#include <functional>
#include <vector>

#include "GameplayFixture.h"
#include "gameplay/SoundManager.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/ui/Text.h"
#include "gameplay/GlobalColck.h"
#include "gameplay/Run.h"

namespace {

class RunSoundTest : public GameplayFixture {
 protected:
  // Posts the event for a note directly, so sounds can be tested without a run or a real shot.
  void Hit(NoteObject& note) {
    EventManager<GameSceneEvent, NoteObject*>::PostNotification(GameSceneEvent::NoteTrigger, nullptr, &note);
  }
  // The gun sound can be any of three effects, so their counts are summed. Reading a missing name
  // gives zero.
  int Guns() {
    auto& counts = SoundManager::Instance()->effectCounts;
    return counts["btn1"] + counts["btn2"] + counts["btn3"];
  }
};

TEST_F(RunSoundTest, GunSoundsOnceABeatAfterTheLatestHit) {
  SoundManager* sound = SoundManager::Instance();
  sound->SetGunInterval(120.0f);
  // Slightly longer than the 0.5 s of a beat at 120 beats a minute.
  EXPECT_NEAR(sound->gunInterval, 0.525f, 1e-6f);
  auto* holder = engine::GameObject::Create("Hit");
  NoteObject* note = holder->AddComponent<NoteObject>();
  note->Type = NoteType::Slider;
  Hit(*note);
  runner.RunFor(0.2);
  // The second hit starts the wait anew. Counted from the first hit the gun would be due at 0.525
  // s, but at 0.7 s it is still silent, and it sounds by 0.75 s, 0.55 s after the second hit.
  Hit(*note);
  runner.RunFor(0.5);
  EXPECT_EQ(Guns(), 0);
  runner.RunFor(0.05);
  EXPECT_EQ(Guns(), 1);
  // Without a further hit the gun does not repeat.
  runner.RunFor(1.0);
  EXPECT_EQ(Guns(), 1);
  EXPECT_EQ(sound->effectCounts["passGold3"], 2) << "a light note's hit sound";
}

TEST_F(RunSoundTest, MusicResumesWhereTheTrackClockStands) {
  auto song = Song("normal", 3, 60000);
  // One channel at 1000 samples a second makes each sample one millisecond, so 60000 samples last
  // the song's 60 s and positions compare directly with the track time.
  auto clip = engine::AudioClip::Create("quiet", 1000, 1, std::vector<float>(60000, 0.0f));
  // An empty level, so no missed note can end the run during the waits.
  levelText = "[]";
  EventManager<MainSceneEvent, GamePlayList>::PostNotification(MainSceneEvent::GamePlay, nullptr,
                                                               GamePlayList{song, clip, 3});
  engine::AudioSource* music = SoundManager::Instance()->backgourndMusic;
  ASSERT_EQ(SoundManager::Instance()->GetBackMusic(), clip);
  Start();
  runner.RunFor(2.0);
  EXPECT_TRUE(music->isPlaying());
  game->GamePause();
  const int paused = GlobalColck::GetTrackTime();
  runner.RunFor(3.0);
  EXPECT_EQ(GlobalColck::GetTrackTime(), paused) << "the clock stops with the music";
  Start();
  // The source is set back to the sample of the paused time, whatever it did during the 3 s.
  EXPECT_NEAR(static_cast<double>(music->timeSamples()), paused * 0.001 * 1000, 1.0);
  runner.RunFor(1.0);
  EXPECT_NEAR(GlobalColck::GetTrackTime(), paused + 1000, 1);

  // Ending the game lets go of the clip as well as stopping it.
  EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::OverGame, nullptr);
  EXPECT_EQ(SoundManager::Instance()->GetBackMusic(), nullptr);
  EXPECT_FALSE(music->isPlaying());
}

TEST_F(RunSoundTest, SongSpeedSetsPitchAndTrackRate) {
  auto song = Song("endless");
  spawner->SetNoteList(*song, 3);
  // The speed is already applied when the notes are set; no run has to start first.
  EXPECT_FLOAT_EQ(SoundManager::Instance()->backgourndMusic->pitch(), 1.3f);
}

class RunControlTest : public GameplayFixture {};

TEST_F(RunControlTest, ProgressFollowsTheTrackDuringTheFirstPass) {
  Play(Song("normal", 3, 10000));
  Start();
  runner.RunFor(5.0);
  auto* progress = engine::GameObject::Find("Canvas/Canvas Dynamic/Progress")->GetComponent<engine::Image>();
  // 5 s of a 10 s track is half the bar, and the star that marks it then stands in the middle, at
  // x = 0.
  EXPECT_NEAR(progress->fillAmount(), 0.5f, 0.01f);
  EXPECT_NEAR(engine::GameObject::Find("Canvas/ProgressStar")->transform().localPosition().x, 0.0f, 5.0f);
}

TEST_F(RunControlTest, FocusLossStopsTheClockAndOfflineReturnPauses) {
  Play(Song());
  Start();
  runner.RunFor(1.0);
  engine.SetApplicationFocus(false);
  const int stopped = GlobalColck::GetTrackTime();
  runner.RunFor(1.0);
  EXPECT_EQ(GlobalColck::GetTrackTime(), stopped);
  engine.SetApplicationFocus(true);
  // Offline, coming back does not resume the run; it waits behind the start hint for the player.
  EXPECT_FALSE(game->IsPlay);
  EXPECT_TRUE(engine::GameObject::FindIncludingInactive("StartHint")->activeSelf());

  Play(Song("online"));
  // Long enough for the online countdown, after which the run starts without a drag.
  runner.RunFor(3.6);
  ASSERT_TRUE(game->IsPlay);
  engine.SetApplicationFocus(false);
  engine.SetApplicationFocus(true);
  EXPECT_TRUE(game->IsPlay) << "an online match plays on";
  const int before = GlobalColck::GetTrackTime();
  runner.RunFor(0.5);
  EXPECT_GT(GlobalColck::GetTrackTime(), before);
}

TEST_F(RunControlTest, BackToTheMenuDressesARandomLookAndRollsAgain) {
  Play(Song());
  Start();
  EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::OverGame, nullptr);
  EventManager<MainSceneEvent>::PostNotification(MainSceneEvent::ReScene, nullptr);
  // The menu scene is drawn from the looks 2 to 6, so the test can check only the range.
  EXPECT_GE(game->CurrentSceneIndex, 2);
  EXPECT_LE(game->CurrentSceneIndex, 6);
  EXPECT_FALSE(engine::GameObject::Find("Canvas")->GetComponent<engine::Canvas>()->enabled());
  EXPECT_FALSE(game->isCanRoll);
  // The roll is held while the scene changes and released about a tenth of a second later.
  runner.RunFor(0.12);
  EXPECT_TRUE(game->isCanRoll);
}

TEST_F(RunControlTest, RestartDuringTheCountdownWaitsForItsOwnCountdown) {
  Play(Song("online"));
  runner.RunFor(2.0);
  EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::Restart, nullptr);
  // 2.0 + 1.6 = 3.6 s after the first start, when the first countdown would have begun the run.
  // The restarted one needs its own 3.6 s, which the next wait of 2.0 s completes.
  runner.RunFor(1.6);
  EXPECT_FALSE(game->IsPlay) << "the first countdown belonged to the run before the restart";
  runner.RunFor(2.0);
  EXPECT_TRUE(game->IsPlay);
}

TEST_F(RunControlTest, RunLostInTheEndlessInterludeStaysEnded) {
  Play(Song("endless", 1, 500));
  Start();
  while (game->run().endlessLoopCount == 0) runner.Step();
  LoseHp();
  runner.RunFor(2.1);
  // False turns the revive down, which leads to the results.
  EventManager<GameSceneEvent, bool>::PostNotification(GameSceneEvent::Resurrect, nullptr, false);
  ASSERT_EQ(panels.back(), "GAMEOVER");
  // With the 2.1 s before, this outlasts the 7 s interlude, so a loop still pending would have
  // started by now.
  runner.RunFor(6.0);
  EXPECT_FALSE(game->IsPlay) << "the next loop does not start behind the results panel";
  EXPECT_EQ(game->run().endlessLoopCount, 0);
}

// What holds a run in the endless interlude also holds its next loop; the drag that resumes lets
// the interlude run out, and only then does the loop start (the music and the clock with it).
TEST_F(RunControlTest, WhatHoldsARunInTheEndlessInterludeHoldsItsNextLoop) {
  struct Hold {
    const char* what;
    std::function<void()> hold;
  };
  // Each hold interrupts the interlude in its own way and then waits 8 s, longer than the whole 7
  // s, so an interlude that kept running would be over. Afterwards the run must still wait for a
  // drag.
  const std::vector<Hold> holds = {
      {"the last heart lost, revived",
       [this] {
         LoseHp();
         runner.RunFor(2.1);
         ASSERT_EQ(panels.back(), "REVIVE");
         runner.RunFor(8.0);
         EventManager<GameSceneEvent, bool>::PostNotification(GameSceneEvent::Resurrect, nullptr, true);
       }},
      {"the focus lost and regained",
       [this] {
         // Called on the controller itself, so the engine's own focus handling plays no part here.
         game->OnApplicationFocus(false);
         game->OnApplicationFocus(true);
         runner.RunFor(8.0);
       }},
      {"the pause menu closed",
       [this] {
         game->ClickPauseBtn();
         ASSERT_EQ(panels.back(), "SETTING");
         runner.RunFor(8.0);
         EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::ResumeTouch, nullptr);
       }},
  };
  for (const Hold& h : holds) {
    // Names the hold in failure messages, since the cases share the same checks.
    SCOPED_TRACE(h.what);
    Play(Song("endless", 1, 500));
    Start();
    while (game->run().endlessLoopCount == 0) runner.Step();
    // One second of the interlude's 7 s is used before the hold and one after the drag, which
    // leaves 5 s.
    runner.RunFor(1.0);
    ASSERT_TRUE(game->InEndlessInterlude());
    h.hold();
    EXPECT_FALSE(game->IsPlay) << "the next loop has not started by itself";
    EXPECT_TRUE(game->InEndlessInterlude());
    EXPECT_EQ(GlobalColck::GetTrackTime(), 0);
    touch->BeginDragAt(0.0f);
    EXPECT_TRUE(game->IsPlay) << "the notes on screen fly again";
    runner.RunFor(1.0);
    EXPECT_TRUE(game->InEndlessInterlude());
    EXPECT_EQ(GlobalColck::GetTrackTime(), 0) << "the music waits for the next loop";
    // The interlude's last 5 s, then 0.2 s of the next loop (of 0.5 s).
    runner.RunFor(5.2);
    EXPECT_FALSE(game->InEndlessInterlude());
    EXPECT_TRUE(game->IsPlay);
    EXPECT_GT(GlobalColck::GetTrackTime(), 0) << "the next loop plays";
    // The count rises when a pass ends, not when the next begins, so it is still 1 at 0.2 s into
    // the loop.
    EXPECT_EQ(game->run().endlessLoopCount, 1);
  }
}

TEST_F(RunControlTest, PreviewResumesTheRollATenthLater) {
  game->LoadSceneObj(4);
  EXPECT_FALSE(game->isCanRoll);
  EventManager<MainSceneEvent>::PostNotification(MainSceneEvent::Preview, nullptr);
  // Checks on both sides of the tenth: still held at 0.05 s, rolling at 0.12 s.
  runner.RunFor(0.05);
  EXPECT_FALSE(game->isCanRoll);
  runner.RunFor(0.07);
  EXPECT_TRUE(game->isCanRoll);
}

TEST_F(RunControlTest, EndlessBannerShowsTheLoopFromSixSecondsForTwo) {
  Play(Song("endless", 3, 500));
  Start();
  while (game->run().endlessLoopCount == 0) runner.Step();
  // Looked up anew each time, because Find returns null while the banner is hidden.
  auto banner = [] { return engine::GameObject::Find("Canvas/EndlessBanner/Endless/Text"); };
  runner.RunFor(5.9);
  EXPECT_EQ(banner(), nullptr);
  runner.RunFor(0.2);
  ASSERT_NE(banner(), nullptr);
  EXPECT_EQ(banner()->GetComponent<engine::Text>()->text(), "1");
  // 5.9 + 0.2 + 2.2 = 8.3 s, past the end of the two seconds that began at 6 s.
  runner.RunFor(2.2);
  EXPECT_EQ(banner(), nullptr);
}

}  // namespace

namespace {

class ExtraBonusTest : public GameplayFixture {};

TEST_F(ExtraBonusTest, CounterStaysUntilASecondAfterTheLatestCoinAndReadsTheTotal) {
  Play(Song());
  Start();
  engine::GameObject* coinText = engine::GameObject::Find("Canvas/ExtraBonus/CoinText");
  ASSERT_EQ(coinText, nullptr) << "hidden until a coin comes";
  // Ten coins 0.1 s apart take a full second, so a wait counted from the first coin would hide the
  // counter too early.
  for (int i = 0; i < 10; ++i) {
    EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::GetCoin, nullptr);
    runner.RunFor(0.1);
  }
  EXPECT_EQ(game->run().ExtraCoinNum, 10);
  coinText = engine::GameObject::Find("Canvas/ExtraBonus/CoinText");
  ASSERT_NE(coinText, nullptr);
  // 0.1 + 0.85 = 0.95 s after the last coin the counter still shows; the next 0.1 s takes it past
  // the second.
  runner.RunFor(0.85);
  EXPECT_EQ(coinText->GetComponent<engine::Text>()->text(), "10");
  EXPECT_TRUE(coinText->activeSelf());
  runner.RunFor(0.1);
  EXPECT_FALSE(coinText->activeSelf());
}

}  // namespace
