/*
 * Checks scene colour changes, fever darkening, the hit, miss and combo effects, and the star
 * shown at a tap. The first test calls the colour conversion directly, without a scene; the others
 * use the gameplay fixture, start a song where needed and step the runner to let timed changes
 * play out. A step counts as 1/60 s, so 120 of them make up the two seconds of a colour change. A
 * call such as SwitchSceneColor starts a change that later frames carry on, so the material is
 * read after stepping.
 */
#include <gtest/gtest.h>

#include "GameplayFixture.h"
#include "engine/render/ColorUtility.h"
#include "engine/ui/Input.h"
#include "engine/render/ParticleSystem.h"
#include "gameplay/EffectManager.h"
#include "gameplay/TouchEffect.h"

TEST(EffectManagerColorTest, ConvertColorRoundTripsOutsideFeverAndSetsValueInFever) {
  const glm::vec4 colours[] = {{1, 1, 1, 1}, {0.2f, 0.4f, 0.8f, 0.5f}, {0.55f, 0.45f, 0.85f, 1}, {0, 0, 0, 1}, {0.9f, 0.1f, 0.3f, 0.25f}};
  for (const glm::vec4& c : colours) {
    // Exact equality: outside fever the colour comes back untouched, with no rounding from a trip
    // through HSV.
    EXPECT_EQ(EffectManager::ConvertColor(c, false), c);
    const glm::vec4 dark = EffectManager::ConvertColor(c, true);
    const glm::vec3 hsvIn = engine::ColorUtility::RGBToHSV(glm::vec3(c));
    const glm::vec3 hsvOut = engine::ColorUtility::RGBToHSV(glm::vec3(dark));
    // The value is set, not scaled, so even black comes out at kFeverValue.
    EXPECT_NEAR(hsvOut.z, EffectManager::kFeverValue, 1e-5);
    EXPECT_FLOAT_EQ(dark.a, c.a);
    // White and black have no saturation, and so no meaningful hue to compare.
    if (hsvIn.y > 0.0f) {
      EXPECT_NEAR(hsvOut.x, hsvIn.x, 1e-4);
      EXPECT_NEAR(hsvOut.y, hsvIn.y, 1e-4);
    }
    // Converting through HSV and back without fever changes nothing either.
    const glm::vec3 back = engine::ColorUtility::HSVToRGB(hsvIn);
    EXPECT_NEAR(back.r, c.r, 1e-5);
    EXPECT_NEAR(back.g, c.g, 1e-5);
    EXPECT_NEAR(back.b, c.b, 1e-5);
  }
}

// Gives the scene tests a suite name of their own on top of the shared fixture.
class SceneEffectsTest : public GameplayFixture {};

TEST_F(SceneEffectsTest, ColourChangesTakeTwoSecondsAndFeverDarkensNight) {
  Play(Song());
  runner.Step(2);
  EffectManager* fx = EffectManager::Instance();
  ASSERT_FALSE(fx->MaterialColors.empty());
  auto material = fx->MaterialColors.front().material;
  const glm::vec4 night = fx->MaterialColors.front().color;
  fx->SwitchSceneColor(1);
  runner.Step(60);
  const glm::vec4 halfway = material->color();
  // The fade starts from a red of 1, so half way is the mean of 1 and the night value.
  EXPECT_NEAR(halfway.r, (1.0f + night.r) / 2, 0.02f);
  // This makes 125 steps in all, five past the 120 of the full change, so a frame of delay at the
  // start does not leave it unfinished.
  runner.Step(65);
  EXPECT_NEAR(material->color().r, night.r, 1e-3);
  // Fever at night: the night colour at value 0.3; leaving fever restores it.
  fx->FeverSwitch(true);
  runner.Step(125);
  EXPECT_NEAR(engine::ColorUtility::RGBToHSV(glm::vec3(material->color())).z, EffectManager::kFeverValue, 1e-3);
  fx->FeverSwitch(false);
  runner.Step(125);
  EXPECT_NEAR(material->color().r, night.r, 1e-3);
  EXPECT_NEAR(material->color().b, night.b, 1e-3);
}

TEST_F(SceneEffectsTest, HitEffectsPlayAtTheNoteAndMissFlashes) {
  Play(Song(), R"([[500,"Stay",1,0,0,0,0]])");
  Start();
  // The note has to be in flight before its position can be read.
  runner.Step(20);
  EffectManager* fx = EffectManager::Instance();
  ASSERT_NE(fx->Effect[0], nullptr);
  auto notes = Notes();
  ASSERT_FALSE(notes.empty());
  // The effect belongs slightly above the note and half a unit toward negative z.
  const glm::vec3 expected = notes.front()->transform()->localPosition() + glm::vec3(0, 0.05f, -0.5f);
  fx->PlayNoteTriggerEffect(notes.front());
  const glm::vec3 at = fx->Effect[0]->transform()->localPosition();
  EXPECT_NEAR(at.x, expected.x, 1e-5);
  EXPECT_NEAR(at.y, expected.y, 1e-5);
  EXPECT_NEAR(at.z, expected.z, 1e-5);
  // Particles are emitted as frames advance, so the count is read after a step.
  runner.Step();
  EXPECT_TRUE(fx->Effect[0]->isPlaying());
  EXPECT_GT(fx->Effect[0]->particleCount(), 0);
  fx->PlayMissEffect();
  runner.Step(6);  // 0.1 s up
  EXPECT_NEAR(fx->MissEffect->color().a, 1.0f, 0.05f);
  // Twenty more steps, a third of a second, cover the fade back to transparent.
  runner.Step(20);
  EXPECT_NEAR(fx->MissEffect->color().a, 0.0f, 1e-3);
  fx->PlayComboEffect(1);
  EXPECT_EQ(fx->currentPlayEffectSystem, fx->ComboEffects[1]);
  runner.Step();
  EXPECT_TRUE(fx->ComboEffects[1]->isPlaying());
}

TEST_F(SceneEffectsTest, TapStarShowsOnlyOutsideARun) {
  auto* tap = engine::GameObject::Find("Canvas")->GetComponent<TouchEffect>();
  ASSERT_NE(tap, nullptr);
  runner.Step();
  ASSERT_NE(tap->effect(), nullptr);
  EXPECT_FALSE(tap->effect()->activeSelf());
  auto& events = engine::EventSystem::Get();
  events.PointerDown({100, 200});
  events.PointerUp({100, 200});
  runner.Step();
  ASSERT_TRUE(tap->effect()->activeSelf());
  const glm::vec2 at = engine::RectTransform::Of(tap->effect())->anchoredPosition();
  auto* canvas = engine::GameObject::Find("Canvas")->GetComponent<engine::Canvas>();
  const glm::vec2 expected = canvas->ScreenToCanvas({100, 200});
  EXPECT_NEAR(at.x, expected.x, 1e-3);
  EXPECT_NEAR(at.y, expected.y, 1e-3);
  // During a run a tap leaves the star where it was.
  Play(Song());
  Start();
  runner.Step();
  events.PointerDown({300, 300});
  events.PointerUp({300, 300});
  runner.Step();
  // Following the tap at x 300 would have carried the star away from its place for x 100, so an
  // unchanged x shows that the tap was ignored.
  EXPECT_NEAR(engine::RectTransform::Of(tap->effect())->anchoredPosition().x, expected.x, 1e-3);
}
