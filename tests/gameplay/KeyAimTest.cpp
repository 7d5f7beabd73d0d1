/*
 * Feeds key presses and a scripted gamepad stick into the engine's event system, steps the game
 * frame by frame and reads back where the sight ended up. The tests first load a song with Play,
 * which leaves the run waiting; the first frame of a push then starts it, as the start of a drag
 * would, and only later frames move the sight. A key stays down until it is injected as up, and a
 * release or a new push is noticed only once a frame has been stepped.
 */
#include "GameplayFixture.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ScriptedGamepad.h"
#include "gameplay/AutoplayPlayer.h"
#include "gameplay/KeyAim.h"

namespace {

using engine::KeyCode;

class KeyAimTest : public GameplayFixture {
 protected:
  float SightX() const { return touch->SightObj->transform().localPosition().x; }
  // The hit volume lives in note space, so its x is the sight's x divided by kSightToNoteSpace.
  float VolumeX() const { return touch->CheckObj->transform().localPosition().x; }
  void Key(KeyCode key, bool down) {
    engine::EventSystem::Get().InjectKey(key, down);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) runner.Step();
  }
  // One frame's travel of the virtual finger at full push.
  static float FingerStep() { return KeyAim::kFingerSpeed / 60.0f; }
};

TEST_F(KeyAimTest, KeysAndTheStickMoveTheSightAtASpeedTheSensitivityScales) {
  struct Case {
    const char* what;
    KeyCode key;  // Count: the stick instead
    float stick;
    float sensitivity;
    // Signed share of full speed the input should give. It is not always the raw stick value: 0.6
    // on the stick counts as 0.5, while -1 counts in full.
    float push;
  };
  const Case cases[] = {
      {"right arrow", KeyCode::Right, 0.0f, 0.0f, 1.0f}, {"right arrow, sensitivity 1", KeyCode::Right, 0.0f, 1.0f, 1.0f},
      {"D", KeyCode::D, 0.0f, 0.5f, 1.0f},               {"left arrow", KeyCode::Left, 0.0f, 0.0f, -1.0f},
      {"A", KeyCode::A, 0.0f, 1.0f, -1.0f},              {"stick half way", KeyCode::Count, 0.6f, 0.0f, 0.5f},
      {"stick full left", KeyCode::Count, -1.0f, 1.0f, -1.0f},
  };
  auto pad = ScriptedGamepad::Plug();
  for (const Case& c : cases) {
    PlayerLocalData::SetSensitivity(c.sensitivity);
    Play(Song());
    // Holds from the second case on because the case before ended with GamePause; a run still
    // playing would hide whether this push started it.
    ASSERT_FALSE(game->IsPlay);
    const float start = SightX();
    if (c.key != KeyCode::Count) Key(c.key, true);
    pad->leftX = c.stick;
    runner.Step();
    EXPECT_TRUE(game->IsPlay) << c.what << ": the first push starts the run";
    EXPECT_FLOAT_EQ(SightX(), start) << c.what << ": as a drag start, it does not move the sight";
    Frames(6);
    // The frame that started the run adds no travel, so just the six after it count. Sensitivity 0
    // gives 6 steps, 0.5 gives 9 and 1 gives 12; the half-way stick at sensitivity 0 gives 3.
    const float expected = start + 6.0f * FingerStep() * (1.0f + c.sensitivity) * c.push;
    EXPECT_NEAR(SightX(), expected, 0.01f) << c.what;
    EXPECT_NEAR(VolumeX(), expected / TouchLogic::kSightToNoteSpace, 1e-4f) << c.what << ": the hit volume follows";
    if (c.key != KeyCode::Count) Key(c.key, false);
    pad->leftX = 0.0f;
    // The release takes effect in this frame, so the resting position is read after it.
    runner.Step();
    EXPECT_FLOAT_EQ(touch->touchPoint, 0.0f) << c.what << ": letting go ends the drag";
    const float still = SightX();
    Frames(3);
    EXPECT_FLOAT_EQ(SightX(), still) << c.what;
    game->GamePause();
  }
}

TEST_F(KeyAimTest, OpposingKeysCancelAndAKeyOutweighsTheStick) {
  auto pad = ScriptedGamepad::Plug();
  Play(Song());
  Key(KeyCode::Left, true);
  Key(KeyCode::D, true);
  // The stick is fully right, yet the run must not start: held keys that cancel each other also
  // silence the stick.
  pad->leftX = 1.0f;
  Frames(4);
  EXPECT_FALSE(game->IsPlay) << "left and right together are no push";
  Key(KeyCode::D, false);
  runner.Step();
  ASSERT_TRUE(game->IsPlay);
  // Read after the starting frame, which does not move the sight. The three frames that follow are
  // expected at plain speed, that is with sensitivity 0.
  const float start = SightX();
  Frames(3);
  EXPECT_NEAR(SightX(), start - 3.0f * FingerStep(), 0.01f) << "the held left arrow, not the stick to the right";
}

TEST_F(KeyAimTest, APushStartsOrResumesARunOnlyWhereADragWould) {
  Play(Song());
  game->IsCanTouch = false;
  Key(KeyCode::Right, true);
  Frames(3);
  EXPECT_FALSE(game->IsPlay) << "touch not allowed yet";
  game->IsCanTouch = true;
  Frames(3);
  EXPECT_FALSE(game->IsPlay) << "the push began while touch was not allowed: a new push is needed";
  Key(KeyCode::Right, false);
  // This frame lets the game see the key up. Without it, up and down would fall in the same frame
  // and the push would look unbroken.
  runner.Step();
  Key(KeyCode::Right, true);
  runner.Step();
  EXPECT_TRUE(game->IsPlay);
  // Holding on through a pause does not resume it; pushing again does.
  game->PauseNoShowUi();
  Frames(3);
  EXPECT_FALSE(game->IsPlay);
  Key(KeyCode::Right, false);
  runner.Step();
  Key(KeyCode::Right, true);
  runner.Step();
  EXPECT_TRUE(game->IsPlay);
  Key(KeyCode::Right, false);
  runner.Step();

  // An online match starts by its countdown, never by a push.
  game->GamePause();
  Play(Song("online"));
  Key(KeyCode::Left, true);
  Frames(3);
  EXPECT_FALSE(game->IsPlay);
}

TEST_F(KeyAimTest, HoldingIntoTheEdgeKeepsTheSightThereAndPushingBackMovesItAtOnce) {
  PlayerLocalData::SetSensitivity(1.0f);
  Play(Song());
  Key(KeyCode::Right, true);
  // One frame starts the run and 39 push right at double speed, enough to reach the limit and go
  // on pushing against it.
  Frames(40);
  EXPECT_FLOAT_EQ(SightX(), TouchLogic::kSightLimit);
  Key(KeyCode::Right, false);
  // Swapped within one frame, so the push changes sign without a gap and the drag goes on. That is
  // why the very next frame already moves two steps, where a new drag would move none. Travel
  // stored up beyond the edge would have to be undone first and would fail this.
  Key(KeyCode::Left, true);
  runner.Step();
  EXPECT_NEAR(SightX(), TouchLogic::kSightLimit - 2.0f * FingerStep(), 0.01f) << "no dead travel back from the edge";
}

TEST_F(KeyAimTest, AControllersStartButtonPausesARunAsSpaceDoes) {
  auto pad = ScriptedGamepad::Plug();
  Play(Song());
  pad->buttons = engine::GamepadReading::Bit(engine::GamepadButton::Start);
  Frames(2);
  EXPECT_FALSE(game->IsPlay) << "Start before the run plays does nothing";
  EXPECT_TRUE(panels.empty());
  // Let go before the run starts, so that setting the bit again below is a new press.
  pad->buttons = 0;
  Start();
  Frames(2);
  ASSERT_TRUE(game->IsPlay);
  pad->buttons = engine::GamepadReading::Bit(engine::GamepadButton::Start);
  Frames(3);
  EXPECT_FALSE(game->IsPlay);
  EXPECT_EQ(panels, std::vector<std::string>{"SETTING"}) << "held down, it pauses once";
}

TEST_F(KeyAimTest, TheAutoplayPlayerOnKeysHitsNotesFromEdgeToEdgeWithoutEverTouchingThePointer) {
  // Tallies the judgements; all six notes must come out perfect.
  auto* counter = engine::GameObject::Create("Counter")->AddComponent<JudgementCounter>();
  // Far lanes in turn: the sight must cross the whole field between notes.
  Play(Song("normal", 3, 9000), "[[1500,1,1],[2400,4,1],[3300,1,1],[4200,4,1],[5100,2,1],[6000,3,1]]");
  auto* player = engine::GameObject::Create("Autoplay")->AddComponent<AutoplayPlayer>(AutoplayPlayer::Skill::Perfect, 7);
  // Steers by key events instead of a pointer, which the checks on mouse position and touches at
  // the end confirm.
  player->useKeys = true;
  runner.RunFor(9.0);
  EXPECT_EQ(counter->perfect, 6) << counter->cool;
  EXPECT_EQ(counter->miss, 0);
  const engine::EventSystem& events = engine::EventSystem::Get();
  EXPECT_EQ(events.mousePosition(), glm::vec2(0.0f)) << "the pointer never moved";
  EXPECT_TRUE(events.touches().empty());
}

}  // namespace
