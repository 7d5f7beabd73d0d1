/*
 * Plays short inline levels through the shared gameplay fixture and checks what the spawner makes
 * of them: total score, lanes and offsets, creation times, reuse of note objects and endless
 * loops. A typical test calls Play with a song and level text, then Start, steps frames, and reads
 * the notes' x positions or the spawner's counters. The last lane outlives a run, so tests whose
 * first draw matters set lastNotePath before Start. Loops that play several levels call
 * ClearSceneNote and step one frame between them, so no old note is counted again.
 */
#include <set>

#include "GameplayFixture.h"
#include "engine/random/Random.h"
#include "gameplay/EffectManager.h"
#include "gameplay/GlobalColck.h"
#include "gameplay/Run.h"

namespace {

class NoteManagerTest : public GameplayFixture {};

TEST_F(NoteManagerTest, LevelTotalScoreCountsEveryMultiHitAndBombsAndCoinsNot) {
  // A multi-hit note of 9 hits scores 9 times; one of length 0 is still hit once.
  Play(Song(), R"([[1000,1,2],[1100,2,1],[1200,3,1],[1300,4,4,9,"",100],[1400,1,5],[1500,2,6],[1600,3,3],[1700,1,4]])");
  EXPECT_EQ(spawner->NoteList.size(), 8u);
  // The terms follow the level's order: type 2 gives 250, each type 1 gives 150, the 9 hits of
  // type 4 give 450, types 5 and 6 nothing, type 3 gives 50 and the type 4 note without a length
  // 50, 1100 in all.
  EXPECT_EQ(spawner->TotalScore, 250 + 150 + 150 + 9 * 50 + 0 + 0 + 50 + 50);
}

TEST_F(NoteManagerTest, LevelFileNamesFollowTheDifficulty) {
  auto song = Song("normal");
  song->SongName = "Windfall";
  EXPECT_EQ(NoteManager::GetLvFileName(*song), "Windfall-normal");
  // These three difficulties share one level file, the hard one.
  for (const char* d : {"hard", "online", "endless"}) {
    song->Difficulty = d;
    EXPECT_EQ(NoteManager::GetLvFileName(*song), "Windfall-hard") << d;
  }
  // A difficulty without a level file gives an empty name, not a fallback to another file.
  song->Difficulty = "easy";
  EXPECT_EQ(NoteManager::GetLvFileName(*song), "");
}

TEST_F(NoteManagerTest, DrawPoolFollowsTheWeights) {
  // Stands for the list 0 0 0 0 1 -1 3 3 3 -3 -3 -3.
  LaneMovePool pool;
  // The weights are for moves of 0, 1, 2 and 3 lanes, and each counts once per direction. Moving 0
  // up or down is the same, so its 2 becomes one entry of 4; the 0 for two lanes adds no entry.
  NoteManager::PathInit(pool, 2, 1, 0, 3);
  EXPECT_EQ(pool.Entries(), (std::vector<std::pair<int, int>>{{0, 4}, {1, 1}, {-1, 1}, {3, 3}, {-3, 3}}));
  EXPECT_EQ(pool.TotalWeight(), 12);
  pool.Clear();
  // Negative weights add nothing, just like 0.
  NoteManager::PathInit(pool, -1, 0, -2, 0);
  EXPECT_TRUE(pool.Empty());
}

// Lanes of the created notes, from their x (offset 0 in these sets).
std::vector<int> Lanes(const std::vector<NoteObject*>& notes) {
  std::vector<int> lanes;
  // Lane n lies at x = 0.4 n - 1, so x = 0.2 gives 1.2 / 0.4 = lane 3. Rounding absorbs float
  // error that a bare cast could turn into the lane below.
  for (NoteObject* n : notes)
    lanes.push_back(
        static_cast<int>(std::lround((n->gameObject()->transform().localPosition().x + 1.0f) / 0.4f)));
  return lanes;
}

// The lane text stays empty so that the spawner has to draw each lane.
std::string ManyNotes(int count, const char* type = "1") {
  std::string level = "[";
  for (int i = 0; i < count; ++i)
    level += (i ? "," : "") + std::string("[") + std::to_string(i * 10) + ",\"\"," + type + "]";
  return level + "]";
}

TEST_F(NoteManagerTest, LaneDrawsStayInLanesOneToFour) {
  struct Case {
    const char* set;
    bool stays;
    bool movesOne;
  };
  const Case cases[] = {
      {"Stay", true, false}, {"Step", false, true}, {"OnlyThree", false, false}, {"Fixture", false, false}};
  for (const Case& c : cases) {
    auto song = Song("normal", 3, 100000, 1.0f, c.set);
    spawner->lastNotePath = 2;
    Play(song, ManyNotes(80));
    Start();
    // All 80 notes lie within the lead time at the start, but a frame creates only one, so this
    // takes at least 80 frames.
    runner.Step(90);
    const std::vector<int> lanes = Lanes(Notes());
    ASSERT_EQ(lanes.size(), 80u) << c.set;
    // Matches the lastNotePath set above, so the first note's move is checked too.
    int previous = 2;
    for (int lane : lanes) {
      EXPECT_GE(lane, 1) << c.set;
      EXPECT_LE(lane, 4) << c.set;
      if (c.stays) {
        EXPECT_EQ(lane, previous) << c.set;
      }
      if (c.movesOne) {
        EXPECT_EQ(std::abs(lane - previous), 1) << c.set;
      }
      previous = lane;
    }
    spawner->ClearSceneNote();
    runner.Step();
  }
}

TEST_F(NoteManagerTest, StepSetGoesBothWaysAtEvenOdds) {
  // Notes are parked and reused after about two seconds; 120 stay on screen together.
  Play(Song("normal", 3, 100000, 1.0f, "Step"), ManyNotes(120));
  spawner->lastNotePath = 2;
  Start();
  runner.Step(121);
  const std::vector<int> lanes = Lanes(Notes());
  int up = 0, fromMiddleUp = 0, fromMiddle = 0;
  for (size_t i = 1; i < lanes.size(); ++i) {
    // Only the middle lanes can go both ways. Lane 1 can only step up and lane 4 only down, which
    // would say nothing about the odds.
    if (lanes[i - 1] == 2 || lanes[i - 1] == 3) {
      ++fromMiddle;
      if (lanes[i] > lanes[i - 1]) ++fromMiddleUp;
    }
    if (lanes[i] > lanes[i - 1]) ++up;
  }
  EXPECT_GT(fromMiddle, 40);
  // With more than 40 draws the standard deviation of a fair share is below 0.08, so 0.2 leaves
  // room for chance yet still catches a one-sided draw.
  EXPECT_NEAR(static_cast<double>(fromMiddleUp) / fromMiddle, 0.5, 0.2);
}

TEST_F(NoteManagerTest, LevelLaneWinsAndTheNextDrawStartsFromIt) {
  // Both an empty lane and "0" ask for a draw, and "Stay" then repeats the lane before: 4 carries
  // over twice, 1 once.
  Play(Song("normal", 3, 100000, 1.0f, "Stay"), R"([[0,4,1],[10,"",1],[20,"0",1],[30,1,1],[40,"",1]])");
  Start();
  runner.Step(8);
  EXPECT_EQ(Lanes(Notes()), (std::vector<int>{4, 4, 4, 1, 1}));
  EXPECT_EQ(spawner->lastNotePath, 1) << "the next run starts from the lane this one ended in";
}

TEST_F(NoteManagerTest, OffsetsInTheOuterLanesPointToTheMiddle) {
  sets.push_back(LevelFileReader::ReadPathWeights(R"([["Wide",1,0,0,0,"0.2"]])")[0]);
  for (int lane : {1, 4}) {
    spawner->lastNotePath = lane;
    Play(Song("normal", 3, 100000, 1.0f, "Wide"), ManyNotes(20));
    Start();
    runner.Step(25);
    for (NoteObject* n : Notes()) {
      const float x = n->gameObject()->transform().localPosition().x;
      const float centre = 0.4f * static_cast<float>(lane) - 1.0f;
      // Offsets are in lane widths: 0.2 of 0.4 is 0.08. Lane 1 is centred at -0.6, so its notes
      // lie at -0.52; those of lane 4 lie at 0.52.
      EXPECT_NEAR(std::fabs(x - centre), 0.08f, 1e-4f);
      EXPECT_LT(std::fabs(x), std::fabs(centre)) << "lane " << lane;
    }
    spawner->ClearSceneNote();
    runner.Step();
  }
  // A level offset replaces the drawn one.
  spawner->lastNotePath = 2;
  Play(Song("normal", 3, 100000, 1.0f, "Wide"), R"([[0,2,1,"","-0.5"]])");
  Start();
  runner.Step(2);
  // Lane 2 is centred at -0.2 and the level's -0.5 adds -0.5 x 0.4 = -0.2.
  EXPECT_NEAR(Notes().at(0)->gameObject()->transform().localPosition().x, -0.2f - 0.2f, 1e-5f);
}

TEST_F(NoteManagerTest, UnusableLaneSetFailsTheSetUp) {
  sets.push_back(LevelFileReader::ReadPathWeights(R"([["NoOffsets",1,0,0,0,""]])")[0]);
  auto song = Song("normal", 3, 100000, 1.0f, "NoOffsets");
  EXPECT_FALSE(spawner->SetNoteList(*song, 0));
  song->RandomPath = "Missing";
  EXPECT_FALSE(spawner->SetNoteList(*song, 0));
}

TEST_F(NoteManagerTest, NotesAreCreatedTheLeadTimeBeforeTheirTime) {
  struct Case {
    float speed;
    // Track time in ms after which the note is due: 3000 - 1500 at speed 1, 3000 - 1500 / 2 at
    // speed 2.
    int dueAfter;
  };
  for (const Case c : {Case{1.0f, 1500}, Case{2.0f, 2250}}) {
    Play(Song("normal", 3, 100000, c.speed), "[[3000,2,1]]");
    Start();
    int createdAt = -1;
    for (int frame = 0; frame < 400 && createdAt < 0; ++frame) {
      const int before = GlobalColck::GetTrackTime();
      runner.Step();
      if (spawner->noteTimeIndex == 1) createdAt = GlobalColck::GetTrackTime();
      if (createdAt < 0) {
        EXPECT_LE(GlobalColck::GetTrackTime(), c.dueAfter) << before;
      }
    }
    EXPECT_GT(createdAt, c.dueAfter);
    // One frame of slack, as creation happens only on a frame.
    EXPECT_LE(createdAt, c.dueAfter + 17);
    spawner->ClearSceneNote();
    runner.Step();
  }
}

TEST_F(NoteManagerTest, NotesDueTogetherAreCreatedInSuccessiveFrames) {
  // All three are within the lead time when play begins, yet each frame creates just one, in level
  // order.
  Play(Song(), "[[0,1,1],[0,2,1],[100,3,1]]");
  Start();
  runner.Step();
  EXPECT_EQ(spawner->noteTimeIndex, 1) << "an early note is created in the first frame of play";
  runner.Step();
  EXPECT_EQ(spawner->noteTimeIndex, 2);
  EXPECT_EQ(Notes().at(1)->gameObject()->name(), "Note2");
}

TEST_F(NoteManagerTest, EndlessLoopsSpeedUpTheTrackClockUpToThree) {
  auto song = Song("endless");
  for (int loop : {0, 1, 5, 19, 20, 25}) {
    spawner->SetNoteList(*song, loop);
    EXPECT_FLOAT_EQ(spawner->SongSpeed, std::min(3.0f, 1.0f + 0.1f * static_cast<float>(loop))) << loop;
  }
  spawner->SetNoteList(*song, 5);
  GlobalColck::ResetTrackTime();
  GlobalColck::stopwatch().Start();
  runner.RunFor(10.0);
  // Loop 5 runs at 1.5, so 10 s of play are 15 s of track.
  EXPECT_EQ(GlobalColck::GetTrackTime(), 15000);
}

TEST_F(NoteManagerTest, EndlessRunLoopsAfterAnInterludeWithBonusCoins) {
  Play(Song("endless", 3, 2000), "[[1800,2,1]]");
  game->IsCanTouch = true;
  Start();
  AimAt(-0.2f);
  while (game->run().endlessLoopCount == 0) runner.Step();
  const int createdBefore = spawner->createdNotes;
  EXPECT_TRUE(game->IsPlay) << "the interlude keeps notes flying";
  EXPECT_EQ(GlobalColck::GetTrackTime(), 0);
  EXPECT_FALSE(engine::GameObject::FindIncludingInactive("BtnPause")->activeSelf());
  // The first coin comes after 0.5 s and 14 more follow 0.2 s apart; the last 0.05 s is margin.
  runner.RunFor(0.5 + 14 * 0.2 + 0.05);
  EXPECT_EQ(spawner->createdNotes - createdBefore, 15);
  int bonusOnScreen = 0;
  for (NoteObject* n : Notes()) {
    if (n->gameObject()->name().rfind("Bonus", 0) == 0 && n->Type == NoteType::Coin && n->IsCanMove)
      ++bonusOnScreen;
  }
  EXPECT_GT(bonusOnScreen, 0);
  // Together with the wait above this makes 7.05 s, just past the 7 s interlude.
  runner.RunFor(7.0 - 0.5 - 14 * 0.2);
  EXPECT_FLOAT_EQ(spawner->SongSpeed, 1.1f);
  EXPECT_TRUE(engine::GameObject::FindIncludingInactive("BtnPause")->activeSelf());
  EXPECT_GT(GlobalColck::GetTrackTime(), 0) << "the next loop runs";
  while (game->run().endlessLoopCount == 1) runner.Step();
  runner.RunFor(7.1);
  EXPECT_FLOAT_EQ(spawner->SongSpeed, 1.2f);
}

TEST_F(NoteManagerTest, StarsInLaterEndlessLoopsOnlyRecolourTheScene) {
  Play(Song("endless"));
  game->AddStar();
  EXPECT_EQ(game->run().Star, 1);
  // The count is of finished loops, so 1 puts the run in its second loop.
  game->run().endlessLoopCount = 1;
  game->AddStar();
  EXPECT_EQ(game->run().Star, 1);
  EXPECT_FALSE(EffectManager::Instance()->IsNight) << "1 - 3 is not 1: day colours";
}

TEST_F(NoteManagerTest, ParkedNotesAreReusedOldestFirst) {
  Play(Song(), "[[0,1,1],[4000,1,1],[4100,1,1]]");
  Start();
  AimAt(-0.6f);
  runner.Step(2);
  NoteObject* first = Notes().at(0);
  while (spawner->noteTimeIndex < 2) runner.Step();
  EXPECT_EQ(Notes().size(), 1u) << "the note flown off was reused";
  EXPECT_EQ(Notes().at(0), first);
  EXPECT_EQ(first->gameObject()->name(), "Note2");
  // The third note is due 100 ms after the second, while the only object is in flight again, so a
  // second object is needed.
  runner.Step(10);
  EXPECT_EQ(Notes().size(), 2u);
  spawner->ClearSceneNote();
  runner.Step();
  EXPECT_TRUE(Notes().empty());
}

}  // namespace

namespace {

class NoteManagerContentTest : public GameplayFixture {};

TEST_F(NoteManagerContentTest, BrokenLaneTextsKeepTheDrawnValues) {
  spawner->lastNotePath = 3;
  Play(Song("normal", 3, 100000, 1.0f, "Stay"), R"([[0,"two",1],[10,2,1,"","wide"],[20,9,1],[30,"",1]])");
  Start();
  runner.Step(6);
  ASSERT_EQ(Notes().size(), 4u);
  EXPECT_NEAR(Notes()[0]->gameObject()->transform().localPosition().x, 0.2f, 1e-5f) << "stays in lane 3";
  EXPECT_NEAR(Notes()[1]->gameObject()->transform().localPosition().x, -0.2f, 1e-5f) << "offset 0 of the set";
  // A lane written in the level is not limited to 1 to 4: lane 9 puts the note at 2.6.
  EXPECT_NEAR(Notes()[2]->gameObject()->transform().localPosition().x, 0.4f * 9 - 1.0f, 1e-5f)
      << "the level's lane wins";
  const float x = Notes()[3]->gameObject()->transform().localPosition().x;
  EXPECT_NEAR(x, 0.6f, 1e-5f) << "from lane 9 the next draw moves back into lane 4";
}

}  // namespace
