/*
 * Drives the touch controls, by direct calls or through the event system's pointers and keys, and
 * checks where the sight and the hit volume go and when a run starts, pauses and resumes. A drag
 * start places the sight and begins play if that is allowed; later moves add the finger's travel,
 * scaled by the sensitivity. Both positions follow the same finger but use different units: the
 * volume's x is the sight's divided by 360.
 */
#include "GameplayFixture.h"
#include "engine/ui/EventSystem.h"

namespace {

class TouchLogicTest : public GameplayFixture {
 protected:
  float SightX() const { return touch->SightObj->transform().localPosition().x; }
  float VolumeX() const { return touch->CheckObj->transform().localPosition().x; }
  float Yaw() const { return engine::GameObject::Find("BGCamera")->transform().localEulerAngles().y; }
};

TEST_F(TouchLogicTest, SensitivityScalesTheSightsMovement) {
  struct Case {
    float sensitivity;
    float expected;
  };
  // The travel is multiplied by 1 + sensitivity: 50 units give 50 at 0, 75 at 0.5 and 100 at 1.
  for (const Case c : {Case{0.0f, 50.0f}, Case{1.0f, 100.0f}, Case{0.5f, 75.0f}}) {
    PlayerLocalData::SetSensitivity(c.sensitivity);
    Play(Song());
    touch->BeginDragAt(0.0f);
    ASSERT_TRUE(game->IsPlay);
    touch->DragTo(50.0f);
    EXPECT_FLOAT_EQ(SightX(), c.expected);
    EXPECT_FLOAT_EQ(VolumeX(), c.expected / 360.0f);
    touch->EndDrag();
    EXPECT_FLOAT_EQ(touch->touchPoint, 0.0f);
    game->GamePause();
  }
}

TEST_F(TouchLogicTest, SightStopsAtTheEdgeUntilTheFingerComesBack) {
  PlayerLocalData::SetSensitivity(0.0f);
  Play(Song());
  touch->BeginDragAt(200.0f);
  EXPECT_FLOAT_EQ(SightX(), 200.0f) << "a drag start places the sight under the finger";
  touch->DragTo(280.0f);
  EXPECT_FLOAT_EQ(SightX(), 280.0f);
  const float yaw = Yaw();
  EXPECT_NEAR(yaw, 0.08f, 1e-5f);
  // 280 + 50 = 330 is past the limit of 290, so the sight is held there while the volume, the yaw
  // and the recorded finger keep their values from 280.
  touch->DragTo(330.0f);
  EXPECT_FLOAT_EQ(SightX(), 290.0f);
  EXPECT_FLOAT_EQ(VolumeX(), 280.0f / 360.0f) << "the volume keeps the last accepted place";
  EXPECT_FLOAT_EQ(touch->touchPoint, 280.0f);
  EXPECT_FLOAT_EQ(Yaw(), yaw);
  // Coming back, the move is measured from the last accepted finger position.
  touch->DragTo(300.0f);
  EXPECT_FLOAT_EQ(SightX(), 290.0f) << "290 + 20 is still past the edge";
  // From the accepted 280 this is a move of -10, and 290 - 10 = 280 is inside again, so the volume
  // follows once more.
  touch->DragTo(270.0f);
  EXPECT_FLOAT_EQ(SightX(), 280.0f);
  EXPECT_FLOAT_EQ(VolumeX(), 280.0f / 360.0f);
  touch->DragTo(-400.0f);
  EXPECT_FLOAT_EQ(SightX(), -290.0f);
}

TEST_F(TouchLogicTest, DragStartsTheRunOnlyWhenAllowed) {
  Play(Song());
  game->IsCanTouch = false;
  touch->BeginDragAt(10.0f);
  EXPECT_FALSE(game->IsPlay);
  // The finger is recorded even though the run was not allowed to start.
  EXPECT_FLOAT_EQ(touch->touchPoint, 10.0f);
  game->IsCanTouch = true;
  touch->BeginDragAt(20.0f);
  EXPECT_TRUE(game->IsPlay);
  touch->BeginDragAt(-100.0f);
  EXPECT_FLOAT_EQ(SightX(), 20.0f) << "a drag start while playing only records the finger";
  game->ClickPauseBtn();
  EXPECT_FALSE(game->IsPlay);
  EXPECT_EQ(panels.back(), "SETTING");
  touch->BeginDragAt(0.0f);
  EXPECT_FALSE(game->IsPlay) << "the settings panel must close first";
  // Lifts the block left by the settings panel; the next drag start then begins the countdown
  // rather than play itself.
  EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::ResumeTouch, nullptr);
  touch->BeginDragAt(0.0f);
  EXPECT_FALSE(game->IsPlay) << "after the pause button the run counts 3-2-1 first";
  EXPECT_GT(game->ResumeCountLeft(), 0.0f);
  // The extra 0.1 s carries the clock clearly past the end of the countdown.
  runner.RunFor(GameManager::kResumeCount + 0.1);
  EXPECT_TRUE(game->IsPlay);
}

TEST_F(TouchLogicTest, DragAfterReviveStartsRebornOnce) {
  std::vector<bool> starts;
  struct Listener : engine::Component {};
  auto* listener = engine::GameObject::Create("Listener")->AddComponent<Listener>();
  EventManager<GameSceneEvent, bool>::AddListener(
      GameSceneEvent::GameStart, listener,
      [&](engine::Component*, bool reborn) { starts.push_back(reborn); });
  Play(Song());
  // Marks the next start as a reborn one. The first drag uses the mark up, so the start after the
  // pause reports false.
  EventManager<GameSceneEvent, bool>::PostNotification(GameSceneEvent::Resurrect, nullptr, true);
  touch->BeginDragAt(0.0f);
  game->GamePause();
  touch->BeginDragAt(0.0f);
  EXPECT_EQ(starts, (std::vector<bool>{true, false}));
}

TEST_F(TouchLogicTest, FirstPlayFingerLiftPausesAndTheNextDragResumes) {
  PlayerLocalData::SetIsFirstPlay(true);
  Play(Song());
  touch->BeginDragAt(0.0f);
  touch->PointerUp();
  EXPECT_FALSE(game->IsPlay);
  // After a lifted finger play resumes at once, with no 3-2-1 as after the pause button.
  touch->BeginDragAt(0.0f);
  EXPECT_TRUE(game->IsPlay);
  // With the flag off, the same lift leaves the run going.
  PlayerLocalData::SetIsFirstPlay(false);
  touch->PointerUp();
  EXPECT_TRUE(game->IsPlay);
}

TEST_F(TouchLogicTest, ImmunityBlinksThreeTimesPerWholeSecond) {
  Play(Song());
  touch->blinkLoops = 0;
  game->SetIsImmune(true, 1.0f);
  EXPECT_EQ(touch->blinkLoops, 3);
  game->SetIsImmune(true, 2.0f);
  // The counter adds up over calls: 3 for one second, then 6 more for two.
  EXPECT_EQ(touch->blinkLoops, 3 + 6);
}

TEST_F(TouchLogicTest, PointerEventsReachTheInputArea) {
  // At zero sensitivity the sight moves exactly as far as the finger, so the expected place is
  // plain arithmetic.
  PlayerLocalData::SetSensitivity(0.0f);
  Play(Song());
  runner.Step();
  auto& events = engine::EventSystem::Get();
  // Canvas 720 x 1280 on a screen of the same size: canvas x = screen x - 360.
  events.PointerDown({360.0f, 200.0f});
  runner.Step();
  events.PointerMove({390.0f, 200.0f});
  runner.Step();
  EXPECT_TRUE(game->IsPlay);
  events.PointerMove({420.0f, 200.0f});
  runner.Step();
  // The pointer went from canvas x 0 to 420 - 360 = 60.
  EXPECT_NEAR(SightX(), 60.0f, 1e-3f);
  events.PointerUp({420.0f, 200.0f});
  runner.Step();
  EXPECT_FLOAT_EQ(touch->touchPoint, 0.0f);
}

}  // namespace

TEST_F(TouchLogicTest, SpaceOrPPausesARunAsThePauseButtonDoes) {
  for (const engine::KeyCode key : {engine::KeyCode::Space, engine::KeyCode::P}) {
    Play(Song());
    runner.Step();
    Start();
    runner.Step();
    ASSERT_TRUE(game->IsPlay);
    const size_t before = panels.size();
    // Press and release each get a frame of their own, so the key is up again before the next
    // pass.
    engine::EventSystem::Get().InjectKey(key, true);
    runner.Step();
    engine::EventSystem::Get().InjectKey(key, false);
    runner.Step();
    EXPECT_FALSE(game->IsPlay);
    // Exactly one panel may open for a whole press and release. This is fatal on failure because
    // the next line reads the last entry.
    ASSERT_EQ(panels.size(), before + 1);
    EXPECT_EQ(panels.back(), "SETTING");
  }
  // Outside a run the keys do nothing.
  const size_t before = panels.size();
  // The loop left its last run paused, so this press finds nothing to pause and must open no
  // further panel.
  engine::EventSystem::Get().InjectKey(engine::KeyCode::Space, true);
  runner.Step();
  EXPECT_EQ(panels.size(), before);
}
