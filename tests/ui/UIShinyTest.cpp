/*
 * Steps the shine effect frame by frame along both axes, checking where the highlight starts, ends
 * and wraps, and checks that a button subclass is still found as a button and survives cloning.
 * Each pass of the loop builds a fresh engine, so nothing carries over between the axes.
 */
#include <gtest/gtest.h>

#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "ui/MyButton.h"
#include "ui/UIShiny.h"
#include "base/UiFactory.h"

namespace {

TEST(UIShinyTest, TheHighlightSweepsTheAreaAndStartsOverPastItsEnd) {
  for (MoveMethod method : {MoveMethod::Horizontal, MoveMethod::Vertical}) {
    engine::Engine engine;
    engine::HeadlessRunner runner(engine, 50);
    engine::GameObject* area = UiFactory::Node("Area", nullptr, {0.0f, 0.0f}, {200.0f, 80.0f});
    engine::GameObject* shine = UiFactory::Node("Shine", area, {0.0f, 10.0f}, {40.0f, 80.0f});
    auto* shiny = area->AddComponent<UIShiny>();
    shiny->rootImage = engine::RectTransform::Of(area);
    shiny->rightImage = engine::RectTransform::Of(shine);
    shiny->moveMethod = method;
    const bool across = method == MoveMethod::Horizontal;
    auto along = [&] { return across ? shine->transform().localPosition().x : shine->transform().localPosition().y; };
    const float extent = across ? 200.0f : 80.0f;
    runner.Step();  // Start, then the first frame's advance of 5 * 100 * 0.02 = 10 units
    EXPECT_FLOAT_EQ(along(), -extent + 10.0f);
    EXPECT_FLOAT_EQ(across ? shine->transform().localPosition().y : shine->transform().localPosition().x,
                    across ? 10.0f : 0.0f)
        << "the other axis is kept";
    // Counts the steps from the first position to the end. Across, 2 * 200 / 10 - 1 = 39: the
    // first 38 go from -190 to 190, and the last would reach 200 and wraps to -200. Down, it is
    // 15, with 14 steps from -70 to 70.
    const int toTheEnd = static_cast<int>(2.0f * extent / 10.0f) - 1;
    runner.Step(toTheEnd - 1);
    EXPECT_FLOAT_EQ(along(), extent - 10.0f);
    runner.Step();
    EXPECT_FLOAT_EQ(along(), -extent) << "reaching the end starts over";
  }
}

TEST(MyButtonTest, IsAButtonAndStaysOneWhenCloned) {
  engine::Engine engine;
  engine::GameObject* object = UiFactory::Node("Play", nullptr, {0.0f, 0.0f}, {100.0f, 50.0f});
  object->AddComponent<MyButton>();
  EXPECT_NE(object->GetComponent<engine::Button>(), nullptr);
  engine::GameObject* copy = engine::Instantiate(object);
  EXPECT_NE(copy->GetComponent<MyButton>(), nullptr);
}

}  // namespace
