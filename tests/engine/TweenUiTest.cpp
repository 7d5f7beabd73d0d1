/*
 * Runs the tween factories against the engine's own Image, Text, CanvasGroup and Material, with
 * all of them animated at once in one scene. The values are read at 0.25 s and 0.5 s, and a last
 * part drops a material while its tween is running.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "engine/tween/Sequence.h"
#include "engine/tween/Tween.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

using namespace engine;

// The UI components and materials as game code tweens them.
TEST(TweenUiTest, FadesColoursAndFillsOnTheEngineComponents) {
  Engine engine;
  HeadlessRunner runner(engine, 60);
  engine.scenes().CreateEmptyScene("Test");
  GameObject* go = GameObject::Create("Hud");
  auto* image = go->AddComponent<Image>();
  auto* text = go->AddComponent<Text>();
  auto* group = go->AddComponent<CanvasGroup>();
  auto material = Material::Create("Fog", glm::vec4(1.0f));
  image->SetColor({1, 1, 1, 1});
  text->SetColor({0.5f, 0.5f, 0.5f, 0.0f});

  Sequence::Create()
      .Append(Tween::Fade(image, 0.0f, 0.25f))
      .Append(Tween::Fade(image, 1.0f, 0.25f))
      .SetLoops(2);
  Tween::Fade(text, 1.0f, 0.1f);
  Tween::Fade(group, 0.0f, 0.5f);
  Tween::Fill(image, 0.25f, 0.5f);
  Tween::Color(material, {0.1f, 0.2f, 0.3f, 1.0f}, 0.5f).SetEase(Ease::Linear);
  // Frame 15 ends the first fade of the sequence, and red is halfway from 1 to 0.1, at 0.55.
  runner.Step(15);
  EXPECT_FLOAT_EQ(image->color().a, 0.0f);
  EXPECT_NEAR(material->color().r, 0.55f, 1e-4f);
  runner.Step(15);
  EXPECT_FLOAT_EQ(image->color().a, 1.0f);
  EXPECT_EQ(text->color(), glm::vec4(0.5f, 0.5f, 0.5f, 1.0f));
  EXPECT_FLOAT_EQ(group->alpha(), 0.0f);
  EXPECT_FLOAT_EQ(image->fillAmount(), 0.25f);
  EXPECT_EQ(material->color(), glm::vec4(0.1f, 0.2f, 0.3f, 1.0f));

  // A material released mid-tween is simply no longer written.
  Tween::Color(material, {1, 1, 1, 1}, 1.0f);
  runner.Step(10);
  // Gives up the test's only reference, so the tween has to cope with a target that may be gone.
  material.reset();
  // Seventy frames since that tween began, past its 60, and the looping sequence has run out as
  // well.
  runner.Step(60);
  EXPECT_EQ(engine.System<TweenSystem>().activeCount(), 0u) << "it still runs out and completes";
}
