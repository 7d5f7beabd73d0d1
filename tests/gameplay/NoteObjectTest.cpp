/*
 * Plays short note lists through the gameplay fixture and checks how notes are hit, missed, held
 * and moved. A test hands the notes to Play as JSON text, starts the run, places the sight and
 * steps the runner, then reads the JudgementCounter, the run's state and the sound and effect
 * managers. The counter lives for the whole test, so its numbers add up over several runs unless
 * the test zeroes them.
 */
#include "GameplayFixture.h"
#include "gameplay/SoundManager.h"
#include "gameplay/AutoplayPlayer.h"
#include "gameplay/EffectManager.h"
#include "gameplay/GlobalColck.h"
#include "gameplay/Run.h"

namespace {

class NoteObjectTest : public GameplayFixture {
 protected:
  void SetUp() override {
    GameplayFixture::SetUp();
    counter = engine::GameObject::Create("Counter")->AddComponent<JudgementCounter>();
  }
  // A run with one note of `entry`, the sight at `aim`, stepped until the note is judged or gone.
  void PlayOne(const std::string& entry, float aim, float seconds = 2.5f) {
    Play(Song(), "[" + entry + "]");
    Start();
    AimAt(aim);
    runner.RunFor(seconds);
  }
  JudgementCounter* counter = nullptr;
};

TEST_F(NoteObjectTest, SidewaysDistanceDecidesPerfectOrCool) {
  struct Case {
    float aim;  // note in lane 2 at x -0.2
    int perfect;
    int cool;
    int miss;
  };
  // From the note at -0.2 the distances are 0, 0.1, 0.2, about 0.61 and 0.8. The first two are
  // perfect, the next two cool, and 0.8 is a miss.
  const Case cases[] = {
      {-0.2f, 1, 0, 0}, {-0.1f, 1, 0, 0}, {0.0f, 0, 1, 0}, {-290.0f / 360.0f, 0, 1, 0}, {0.6f, 0, 0, 1}};
  for (const Case& c : cases) {
    counter->perfect = counter->cool = counter->miss = 0;
    PlayOne("[0,2,1]", c.aim);
    EXPECT_EQ(counter->perfect, c.perfect) << c.aim;
    EXPECT_EQ(counter->cool, c.cool) << c.aim;
    EXPECT_EQ(counter->miss, c.miss) << c.aim;
    spawner->ClearSceneNote();
    runner.Step();
  }
}

TEST_F(NoteObjectTest, BombsAndCoinsAreNeverJudgedButTouchingThemCounts) {
  PlayOne("[0,2,5]", -0.2f);
  EXPECT_EQ(counter->perfect + counter->cool + counter->miss, 0);
  EXPECT_EQ(counter->triggers, 1);
  EXPECT_EQ(counter->minusHp, 1);
  EXPECT_EQ(game->run().HP, 2);
  EXPECT_EQ(SoundManager::Instance()->effectCounts["bomb"], 1);

  PlayOne("[0,3,6]", 0.2f);
  EXPECT_EQ(counter->perfect + counter->cool + counter->miss, 0);
  EXPECT_EQ(counter->coins, 1);
  EXPECT_EQ(game->run().ExtraCoinNum, 1);

  // Passing untouched costs nothing.
  PlayOne("[0,1,5],[100,1,6]", 0.6f, 3.0f);
  EXPECT_EQ(counter->miss, 0);
  EXPECT_EQ(game->run().HP, 3);
}

TEST_F(NoteObjectTest, BombPastDepthMinusOneCannotBeHit) {
  Play(Song(), "[[0,1,5]]");
  Start();
  AimAt(0.6f);
  NoteObject* bomb = nullptr;
  // Notes() is empty until the bomb spawns, so the pointer is fetched inside the loop. The sight
  // waits on the other side and moves onto the bomb's lane only once its depth is -1 or beyond.
  while (!bomb || bomb->gameObject()->transform().position().z > -1.0f) {
    runner.Step();
    if (!Notes().empty()) bomb = Notes().at(0);
  }
  EXPECT_FALSE(bomb->IsCanTouch);
  AimAt(-0.6f);
  runner.RunFor(0.5);
  EXPECT_EQ(counter->triggers, 0);
  EXPECT_EQ(game->run().HP, 3);
}

TEST_F(NoteObjectTest, CoinsFlyAtTwentyUnitsWhateverTheSpeeds) {
  Play(Song("normal", 3, 100000, 2.0f), "[[0,1,6],[0,2,1]]");
  Start();
  AimAt(0.6f);
  runner.Step(2);
  NoteObject* coin = Notes().at(0);
  NoteObject* plain = Notes().at(1);
  // Set once both notes are in flight, so it must act on them there. In 0.5 s the coin covers 0.5
  // * 20 = 10 units and the plain note 0.5 * 20 * 1.5 * 2 = 30, where 2 is the last argument of
  // Song().
  spawner->SongSpeed = 1.5f;
  const float coinZ = coin->gameObject()->transform().localPosition().z;
  const float plainZ = plain->gameObject()->transform().localPosition().z;
  runner.RunFor(0.5);
  EXPECT_NEAR(coinZ - coin->gameObject()->transform().localPosition().z, 10.0f, 1e-3f);
  EXPECT_NEAR(plainZ - plain->gameObject()->transform().localPosition().z, 0.5f * 20.0f * 1.5f * 2.0f, 1e-3f);
}

TEST_F(NoteObjectTest, MultiHitNoteStopsAndTakesItsHitsAtItsInterval) {
  struct Case {
    float songSpeed;
    int hitInterval;
    double spacing;
  };
  // The interval is in milliseconds and is divided by the song speed, so both cases come to the
  // same spacing: 100 / 1 and 200 / 2 are each 0.1 s.
  for (const Case c : {Case{1.0f, 100, 0.1}, Case{2.0f, 200, 0.1}}) {
    Play(Song(), "[[0,2,4,3,\"\"," + std::to_string(c.hitInterval) + "]]");
    spawner->SongSpeed = c.songSpeed;
    counter->perfect = counter->cool = counter->miss = 0;
    Start();
    AimAt(-0.2f);
    while (counter->perfect == 0) runner.Step();
    NoteObject* note = Notes().at(0);
    EXPECT_FALSE(note->IsCanMove) << "held at the sight";
    EXPECT_EQ(note->Length, 2);
    EXPECT_FALSE(game->isCanRoll) << "the scenery stops";
    EXPECT_NEAR(note->gameObject()->transform().localScale().x, 0.24f, 1e-4f);
    // Brackets the repeats: 0.08 s after the first hit there is still one, at 0.12 s the second
    // has landed, and at 0.22 s the third.
    runner.RunFor(c.spacing - 0.02);
    EXPECT_EQ(counter->perfect, 1);
    runner.RunFor(0.04);
    EXPECT_EQ(counter->perfect, 2);
    runner.RunFor(c.spacing);
    EXPECT_EQ(counter->perfect, 3);
    EXPECT_FALSE(note->IsCanTouch) << "flies off after its last hit";
    EXPECT_TRUE(game->isCanRoll);
    EXPECT_EQ(SoundManager::Instance()->effectCounts["passGold4_2"], 1) << "the last hit sounds as the last";
    runner.RunFor(1.0);
    EXPECT_EQ(counter->miss, 0);
    // The next case again expects exactly one last-hit sound, so this case's count must not
    // remain.
    SoundManager::Instance()->effectCounts.clear();
    spawner->ClearSceneNote();
    runner.Step();
  }
}

TEST_F(NoteObjectTest, MultiHitOfLengthOneIsDoneByItsFirstContact) {
  PlayOne("[0,2,4,1,\"\",100]", -0.2f);
  EXPECT_EQ(counter->perfect, 1);
  EXPECT_EQ(counter->triggers, 1);
  EXPECT_EQ(EffectManager::Instance()->lastNoteEffect, 0) << "its last hit shows the plain note's effect";
}

TEST_F(NoteObjectTest, HeldMultiHitLeftBySightFliesOnAndIsMissed) {
  Play(Song(), "[[0,2,4,5,\"\",300]]");
  Start();
  AimAt(-0.2f);
  while (counter->perfect == 0) runner.Step();
  AimAt(0.8f);
  // At a 300 ms interval, one second would be time for three more perfects if the hold went on.
  // The miss counts although the note was hit once.
  runner.RunFor(1.0);
  EXPECT_EQ(counter->miss, 1);
  EXPECT_EQ(counter->perfect, 1) << "repeats stop once the note passed";
}

TEST_F(NoteObjectTest, FeverTurnsPlainHitsIntoCoinsButStarsStillCount) {
  Play(Song(), "[[0,2,1],[400,2,2],[800,2,4,2,\"\",50]]");
  Start();
  game->run().IsFever = true;
  game->run().feverTime = 100.0f;
  AimAt(-0.2f);
  runner.RunFor(3.5);
  // The multi-hit takes two hits but its first gives no coin, or there would be three.
  EXPECT_EQ(counter->coins, 2) << "the plain note and the multi-hit's last hit";
  EXPECT_EQ(game->run().Star, 1);
  EXPECT_EQ(game->run().ExtraCoinNum, 2);
  EXPECT_TRUE(EffectManager::Instance()->lastNoteEffectFever);
  EXPECT_GT(EffectManager::Instance()->feverUIPlayed, 0);
}

TEST_F(NoteObjectTest, SweepingNoteBouncesBetweenTheOuterLanes) {
  // From 0.2 moving right at speed 1, 0.4 s reaches the edge at 0.6. After 1 s the note has gone
  // 0.4 out and 0.6 back, which puts it at 0.
  EXPECT_NEAR(AutoplayPlayer::PredictSweepX(0.2f, true, 1.0f, 0.4f), 0.6f, 1e-5f);
  EXPECT_NEAR(AutoplayPlayer::PredictSweepX(0.2f, true, 1.0f, 1.0f), 0.0f, 1e-5f);
  Play(Song(), "[[5000,3,1,\"\",\"\",\"\",\"2\"]]");
  Start();
  while (Notes().empty()) runner.Step();
  NoteObject* note = Notes().at(0);
  EXPECT_NEAR(note->gameObject()->transform().localPosition().x, 0.2f, 1e-5f);
  // Watched until it nears the hit volume: up to 0.6, down to -0.6, up again.
  std::vector<float> turns;
  float previous = 0.2f;
  int direction = 1;
  while (note->gameObject()->transform().localPosition().z > 2.0f) {
    runner.Step();
    const float x = note->gameObject()->transform().localPosition().x;
    const int now = x > previous ? 1 : -1;
    // Takes the last position before the direction changed, which can lie up to a frame's travel
    // short of the edge; the 0.04 tolerance below allows for that.
    if (now != direction) turns.push_back(previous);
    direction = now;
    previous = x;
  }
  ASSERT_EQ(turns.size(), 3u);
  for (size_t i = 0; i < turns.size(); ++i) EXPECT_NEAR(turns[i], i % 2 == 0 ? 0.6f : -0.6f, 0.04f) << i;
}

}  // namespace
