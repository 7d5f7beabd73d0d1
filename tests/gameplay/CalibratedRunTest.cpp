#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>
#include <random>
#include <string>

#include "gameplay/GlobalColck.h"
#include "gameplay/RunPanelsFixture.h"
#include "helpers/LateTapper.h"
#include "player/PlaySettings.h"
#include "ui/CalibrationPanel.h"

namespace {

constexpr int kNotes = 40;
constexpr int kLagMs = 37;

// Plain notes in fixed lanes that change at almost every note, a beat apart or closer.
std::string LaneChangingLevel(int& lastTime) {
  const int gaps[] = {180, 240, 150, 300, 200};
  const int lanes[] = {1, 3, 2, 4, 2, 1, 4, 3};
  std::string level = "[";
  int t = 2000;
  for (int i = 0; i < kNotes; ++i) {
    if (i > 0) level += ",";
    level += "[" + std::to_string(t) + "," + std::to_string(lanes[i % 8]) + ",1]";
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

struct Counts {
  int perfect = 0, cool = 0, miss = 0;
};

class CalibratedRunTest : public RunPanelsFixture {
 protected:
  // The offset the late tapper's calibration finds on the timing screen.
  int Calibrate() {
    runner.SetFramesPerSecond(1000);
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
  Counts Run(int lagMs, int offsetMs) {
    PlaySettings::SetAudioOffsetMs(offsetMs);
    runner.SetFramesPerSecond(240);
    int last = 0;
    const std::string level = LaneChangingLevel(last);
    Play(Song("normal", 99, last + 1000), level);
    auto* counter = engine::GameObject::Create("Counter")->AddComponent<JudgementCounter>();
    Start();
    EarPlayer player(lagMs, 99);
    for (int frame = 0; frame < 240 * 40 && !ui->IsActive(UIType::GAMEOVER); ++frame) {
      if (std::optional<float> x = player.Aim(Notes(), *spawner)) AimAt(*x);
      runner.Step();
    }
    EXPECT_TRUE(ui->IsActive(UIType::GAMEOVER)) << "the run did not end";
    const Counts result{counter->perfect, counter->cool, counter->miss};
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
