#include <gtest/gtest.h>

#include <algorithm>

#include "engine/render/Material.h"
#include "engine/render/OffscreenRender.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/CanvasGroup.h"
#include "gameplay/EffectManager.h"
#include "gameplay/GameplayFixture.h"
#include "gameplay/Run.h"
#include "player/PlaySettings.h"

namespace {

struct Brightness {
  float missMask = 0.0f;
  float clickMask = 0.0f;
  float hitSparks = 0.0f;
  float feverSparks = 0.0f;
};

class ReducedFlashesTest : public GameplayFixture {
 protected:
  // The brightest the mask's group gets over the next `seconds`.
  float PeakAlpha(const char* mask, double seconds) {
    auto* group = engine::GameObject::Find(std::string("Canvas/") + mask)->GetComponent<engine::CanvasGroup>();
    float peak = 0.0f;
    for (int f = 0; f < static_cast<int>(seconds * 60); ++f) {
      runner.Step();
      peak = std::max(peak, group->alpha());
    }
    return peak;
  }

  // One run with the setting: a hit point lost, a tap's mask, a note hit, and the fever sparks.
  Brightness Measure(bool reduced) {
    PlaySettings::SetReducedFlashes(reduced);
    Play(Song("normal", 5), "[[1600,2,1]]");
    Start();
    Brightness b;
    game->run().IsImmune = false;
    LoseHp();
    b.missMask = PeakAlpha("MissMask", 0.6);
    game->ClickMaskEffect();
    b.clickMask = PeakAlpha("ClickMask", 0.6);
    EffectManager* fx = EffectManager::Instance();
    const int hitsBefore = fx->noteEffectsPlayed;
    AimAt(-0.2f);
    for (int f = 0; f < 240 && fx->noteEffectsPlayed == hitsBefore; ++f) runner.Step();
    EXPECT_GT(fx->noteEffectsPlayed, hitsBefore) << "the note was hit";
    b.hitSparks = fx->Effect[static_cast<size_t>(fx->lastNoteEffect)]->material()->color().a;
    fx->PlayFeverUIEffect();
    b.feverSparks = fx->FeverUI->material()->color().a;
    return b;
  }
};

TEST_F(ReducedFlashesTest, MasksAndSparksShineAtAFractionWithTheSettingOn) {
  const Brightness full = Measure(false);
  const Brightness soft = Measure(true);
  const float k = PlaySettings::kReducedFlashScale;
  struct Row {
    const char* what;
    float full, soft;
  };
  const Row rows[] = {{"miss mask", full.missMask, soft.missMask},
                      {"tap mask", full.clickMask, soft.clickMask},
                      {"hit sparks", full.hitSparks, soft.hitSparks},
                      {"fever sparks", full.feverSparks, soft.feverSparks}};
  for (const Row& r : rows) {
    EXPECT_NEAR(r.full, 1.0f, 1e-3f) << r.what;
    EXPECT_NEAR(r.soft, k * r.full, 1e-3f) << r.what;
  }
  // Switched off again, the next flash is bright again.
  const Brightness again = Measure(false);
  EXPECT_NEAR(again.missMask, full.missMask, 1e-3f);
  EXPECT_NEAR(again.hitSparks, full.hitSparks, 1e-3f);
}

// The same on screen: the red of the miss mask over the whole picture, drawn by OpenGL.
class ReducedFlashesPictureTest : public GameplayFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(render.ok());
    GameplayFixture::SetUp();
  }
  // How much redder than green the picture is, on average.
  double Redness() const {
    double sum = 0.0;
    for (int y = 0; y < render.height; y += 4) {
      for (int x = 0; x < render.width; x += 4) {
        const glm::ivec3 c = render.At(x, y);
        sum += c.x - c.y;
      }
    }
    return sum / ((render.height / 4) * (render.width / 4));
  }
  // The redness the miss mask adds at its brightest.
  double MaskRedness(bool reduced) {
    PlaySettings::SetReducedFlashes(reduced);
    Play(Song("normal", 5));
    Start();
    for (int i = 0; i < 10; ++i) render.Frame();
    const double before = Redness();
    // The last run's hit may still make the player immune for a moment.
    game->run().IsImmune = false;
    LoseHp();
    double peak = before;
    for (int i = 0; i < 30; ++i) {
      render.Frame();
      peak = std::max(peak, Redness());
    }
    return peak - before;
  }
  OffscreenRender render{engine, 180, 320};
};

TEST_F(ReducedFlashesPictureTest, TheMissMaskReddensTheScreenLessWithTheSettingOn) {
  const double full = MaskRedness(false);
  const double soft = MaskRedness(true);
  EXPECT_GT(full, 30.0) << "the mask shows";
  EXPECT_GT(soft, 0.0) << "softened, not gone";
  EXPECT_NEAR(soft / full, PlaySettings::kReducedFlashScale, 0.1) << soft << " of " << full;
}

}  // namespace
