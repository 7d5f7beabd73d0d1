#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>
#include <random>
#include <string>

#include "engine/render/MeshRenderer.h"
#include "gameplay/GlobalColck.h"
#include "gameplay/RunPanelsFixture.h"
#include "helpers/LateTapper.h"
#include "player/PlaySettings.h"
#include "ui/CalibrationPanel.h"

namespace {

constexpr int kNotes = 40;
constexpr int kLagMs = 37;

// Plain notes in fixed lanes that change at almost every note, a beat apart or closer.
std::string LaneChangingLevel(int& lastTime, bool farLanes = false) {
  const int gaps[] = {180, 240, 150, 300, 200};
  // Far lanes: the outer two in turn, out of the hit volume's reach from each other.
  const int lanes[] = {1, 3, 2, 4, 2, 1, 4, 3};
  const int outer[] = {1, 4};
  std::string level = "[";
  int t = 2000;
  for (int i = 0; i < kNotes; ++i) {
    if (i > 0) level += ",";
    level += "[" + std::to_string(t) + "," + std::to_string(farLanes ? outer[i % 2] : lanes[i % 8]) + ",1]";
    lastTime = t;
    t += gaps[i % 5];
  }
  return level + "]";
}

// A player who sees which lane each note comes in and moves there on the beat they hear, a little
// ahead of it, `lagMs` late (give or take a seeded jitter of 5 ms).
class EarPlayer {
 public:
  EarPlayer(int lagMs, uint32_t seed) : lagMs_(lagMs), random_(seed) {}

  // Where the sight should be now, or nothing to stay.
  std::optional<float> Aim(const std::vector<NoteObject*>& notes, const NoteManager& spawner) {
    const int heard = GlobalColck::GetTrackTime();
    const NoteObject* target = nullptr;
    int targetTime = 0;
    for (const NoteObject* note : notes) {
      if (!note->IsCanTouch || note->Index >= static_cast<int>(spawner.NoteList.size())) continue;
      const int beat = spawner.NoteList[static_cast<size_t>(note->Index)].Time;
      if (beat - kLeadMs + lagMs_ + Jitter(note->Index) > heard) continue;
      if (!target || beat > targetTime) {
        target = note;
        targetTime = beat;
      }
    }
    if (!target) return std::nullopt;
    return target->gameObject()->transform().localPosition().x;
  }

 private:
  static constexpr int kLeadMs = 40;
  int Jitter(int index) {
    while (static_cast<int>(jitter_.size()) <= index) jitter_.push_back(static_cast<int>(random_() % 11u) - 5);
    return lagMs_ == 0 ? 0 : jitter_[static_cast<size_t>(index)];
  }
  int lagMs_;
  std::mt19937 random_;
  std::vector<int> jitter_;
};

// A player who waits in the other outer lane, out of the hit volume's reach, and jumps onto the
// next note `lagMs` after its beat as heard.
class OuterLanePlayer {
 public:
  explicit OuterLanePlayer(int lagMs) : lagMs_(lagMs) {}
  std::optional<float> Aim(const std::vector<NoteObject*>& notes, const NoteManager& spawner) const {
    const NoteObject* next = nullptr;
    int nextTime = 0;
    for (const NoteObject* note : notes) {
      if (!note->IsCanTouch || note->Index >= static_cast<int>(spawner.NoteList.size())) continue;
      const int beat = spawner.NoteList[static_cast<size_t>(note->Index)].Time;
      if (!next || beat < nextTime) {
        next = note;
        nextTime = beat;
      }
    }
    if (!next) return std::nullopt;
    const float x = next->gameObject()->transform().localPosition().x;
    return GlobalColck::GetTrackTime() >= nextTime + lagMs_ ? x : -x;
  }

 private:
  int lagMs_;
};

struct Counts {
  int perfect = 0, cool = 0, miss = 0;
  // The run's own figures: its hit errors and their mean.
  std::vector<int> errors;
  double meanErrorMs = 0.0;
};

class CalibratedRunTest : public RunPanelsFixture {
 protected:
  // The offset the late tapper's calibration finds on the timing screen.
  int Calibrate() {
    runner.SetFramesPerSecond(1000);
    // The clicks are "heard" on the stepped clock, as speakers would play them.
    PlaySettings::SetSilentOutputHeard(true);
    auto* panel = dynamic_cast<CalibrationPanel*>(ui->ShowPanel(UIType::CALIBRATION, false));
    LateTapper tapper;
    tapper.lagMs = kLagMs;
    tapper.seed = 17;
    tapper.warmup = {140, -90, 80, 60};
    tapper.TapUntilDone(*panel, runner);
    EXPECT_TRUE(panel->calibration().Done());
    ui->HideAllPanel(false);
    runner.Step();
    return PlaySettings::AudioOffsetMs();
  }

  // One whole run of the level by the ear player, with the given audio offset in the profile.
  Counts Run(int lagMs, int offsetMs, bool farLanes = false) {
    EarPlayer player(lagMs, 99);
    return PlayBy(offsetMs, farLanes, [&](const std::vector<NoteObject*>& notes) { return player.Aim(notes, *spawner); });
  }
  Counts PlayBy(int offsetMs, bool farLanes, const std::function<std::optional<float>(const std::vector<NoteObject*>&)>& aim) {
    PlaySettings::SetAudioOffsetMs(offsetMs);
    runner.SetFramesPerSecond(240);
    int last = 0;
    const std::string level = LaneChangingLevel(last, farLanes);
    Play(Song("normal", 99, last + 1000), level);
    auto* counter = engine::GameObject::Create("Counter")->AddComponent<JudgementCounter>();
    Start();
    for (int frame = 0; frame < 240 * 40 && !ui->IsActive(UIType::GAMEOVER); ++frame) {
      if (std::optional<float> x = aim(Notes())) AimAt(*x);
      runner.Step();
    }
    EXPECT_TRUE(ui->IsActive(UIType::GAMEOVER)) << "the run did not end";
    const Counts result{counter->perfect, counter->cool, counter->miss, game->run().stats.hitErrorsMs(),
                        game->run().stats.MeanErrorMs().value_or(0.0)};
    engine::Destroy(counter->gameObject());
    ui->HideAllPanel(false);
    runner.Step();
    return result;
  }
};

TEST_F(CalibratedRunTest, TheLateTappersOffsetGivesItTheOnTimePlayersPerfects) {
  const int offset = Calibrate();
  EXPECT_NEAR(offset, kLagMs, 3);

  const Counts onTime = Run(0, 0);
  const Counts late = Run(kLagMs, 0);
  const Counts calibrated = Run(kLagMs, offset);

  EXPECT_EQ(onTime.perfect, kNotes) << "the on-time player hits every note in its middle";
  EXPECT_LT(late.perfect, onTime.perfect - 10) << "a late player without the offset moves after most notes arrive";
  EXPECT_EQ(calibrated.perfect, onTime.perfect);
  EXPECT_EQ(calibrated.miss, onTime.miss);
  EXPECT_EQ(GlobalColck::JudgeOffsetMs(), offset) << "the run judged with the stored offset";
}

}  // namespace

namespace {

// The visual offset moves the drawn note along its flight; where it is judged stays put.
TEST_F(CalibratedRunTest, AVisualOffsetDrawsNotesAheadWithoutMovingWhereTheyAreJudged) {
  struct Seen {
    float z = 0.0f;
    glm::vec3 drawn{0.0f};
    glm::vec3 drawnAfterHit{1.0f};
  };
  auto fly = [this](int visualMs) {
    PlaySettings::SetVisualOffsetMs(visualMs);
    Play(Song("normal", 5), "[[1800,2,1]]");
    Start();
    runner.RunFor(1.0);
    Seen seen;
    // The pool keeps the parked notes of the runs before.
    std::vector<NoteObject*> flying;
    for (NoteObject* n : Notes()) {
      if (n->IsCanTouch) flying.push_back(n);
    }
    EXPECT_EQ(flying.size(), 1u);
    if (flying.empty()) return seen;
    NoteObject* note = flying.front();
    seen.z = note->gameObject()->transform().localPosition().z;
    seen.drawn = note->noteRenderer->drawOffset();
    AimAt(note->gameObject()->transform().localPosition().x);
    runner.RunFor(1.0);
    EXPECT_FALSE(note->IsCanTouch) << "the note was hit";
    seen.drawnAfterHit = note->noteRenderer->drawOffset();
    return seen;
  };
  const Seen plain = fly(0);
  const Seen ahead = fly(100);
  const Seen behind = fly(-60);
  EXPECT_EQ(plain.drawn, glm::vec3(0.0f));
  EXPECT_FLOAT_EQ(ahead.z, plain.z);
  EXPECT_FLOAT_EQ(behind.z, plain.z);
  // 100 ms of flight at 20 units a second, toward the player.
  const glm::vec3 expected = spawner->WorldDirection({0.0f, 0.0f, -2.0f});
  EXPECT_NEAR(glm::length(ahead.drawn - expected), 0.0f, 1e-4f);
  EXPECT_NEAR(glm::length(behind.drawn + expected * 0.6f), 0.0f, 1e-4f);
  EXPECT_EQ(ahead.drawnAfterHit, glm::vec3(0.0f)) << "a hit note flies off from where it is drawn";
}

}  // namespace

namespace {

// The hit volume is wide: from a neighbouring lane it meets a note at its far face, whenever the
// player moves. Between the outer lanes it cannot, so a player who moves into the lane once the
// note is already in the volume meets it when they move: the hit errors tell how late, and the
// stored offset takes the lateness out again.
TEST_F(CalibratedRunTest, TheHitErrorsMeanMovesWithAPlayersLatenessAndTheOffsetTakesItBack) {
  const auto outer = [this](int lagMs, int offsetMs) {
    OuterLanePlayer player(lagMs);
    return PlayBy(offsetMs, true, [&](const std::vector<NoteObject*>& notes) { return player.Aim(notes, *spawner); });
  };
  const Counts onBeat = outer(0, 0);
  const Counts late = outer(50, 0);
  const Counts calibrated = outer(50, 50);
  ASSERT_EQ(onBeat.errors.size(), static_cast<size_t>(kNotes)) << "one error for each note met";
  ASSERT_EQ(late.errors.size(), static_cast<size_t>(kNotes));
  ASSERT_EQ(calibrated.errors.size(), static_cast<size_t>(kNotes));
  // Moving on the beat meets each note at its time, give or take the jitter and a frame.
  EXPECT_NEAR(onBeat.meanErrorMs, 0.0, 6.0);
  EXPECT_NEAR(late.meanErrorMs - onBeat.meanErrorMs, 50.0, 6.0) << late.meanErrorMs << " against " << onBeat.meanErrorMs;
  EXPECT_NEAR(calibrated.meanErrorMs, onBeat.meanErrorMs, 6.0) << calibrated.meanErrorMs;
}

}  // namespace
