/*
 * Checks how a scroll view turns offsets, drags and wheel steps into content movement, and how a
 * tap on a button inside it is told apart from a drag. The fixture wires up a view, its content
 * and a button, and records clicks and reported positions. Tests either set offsets directly, with
 * no step, or send input and step the runner after each event so that it is handled in its own
 * frame. Offsets run from 0 at the top to 600 at the bottom, while the normalised position runs
 * the other way, from 1 to 0.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"
#include "engine/render/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"

using namespace engine;

namespace {

// A 400-high viewport at the canvas centre with 1,000-high content and a button on the content's
// first 100 units.
class ScrollRectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Screen::Get().SetSize(720, 1280);
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>();
    GameObject* view = GameObject::Create("View", &canvas->transform());
    auto* viewRect = view->AddComponent<RectTransform>();
    viewRect->SetSizeDelta({600, 400});
    view->AddComponent<Image>("white");
    scroll = view->AddComponent<ScrollRect>();
    GameObject* content = GameObject::Create("Content", &view->transform());
    auto* contentRect = content->AddComponent<RectTransform>();
    // Anchors and pivot on the top edge line the content's top up with the viewport's top at
    // position zero, which leaves 600 units hidden below the view.
    contentRect->SetAnchors({0.5f, 1.0f}, {0.5f, 1.0f});
    contentRect->SetPivot({0.5f, 1.0f});
    contentRect->SetSizeDelta({600, 1000});
    contentRect->SetAnchoredPosition({0, 0});
    scroll->content = contentRect;
    scroll->viewport = viewRect;
    GameObject* buttonObject = GameObject::Create("Button", &content->transform());
    auto* buttonRect = buttonObject->AddComponent<RectTransform>();
    buttonRect->SetAnchors({0.5f, 1.0f}, {0.5f, 1.0f});
    buttonRect->SetSizeDelta({600, 100});
    // The centre is 50 below the content's top. The viewport's top is at canvas y 200, so this
    // lands at 150, which is 640 + 150 = 790 on a 1280 high screen.
    buttonRect->SetAnchoredPosition({0, -50});
    buttonObject->AddComponent<Image>("white");
    buttonObject->AddComponent<Button>()->onClick.AddListener([this] { ++clicks; });
    scroll->onValueChanged.AddListener([this](glm::vec2 v) { positions.push_back(v.y); });
  }

  Engine engine;
  HeadlessRunner runner{engine, 60};
  ScrollRect* scroll = nullptr;
  int clicks = 0;
  std::vector<float> positions;
  // The button's centre at offset 0: canvas y 150, screen y 790.
  const glm::vec2 buttonAt{360.0f, 790.0f};
};

TEST_F(ScrollRectTest, OffsetsStayInsideTheContentAndMapToANormalisedPosition) {
  EXPECT_FLOAT_EQ(scroll->maxScrollOffset(), 600.0f);
  EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1.0f);
  struct Case {
    float set;
    float offset;
    float normalised;
  };
  // The normalised position is 1 - offset / 600, so 150 gives 0.75; -20 and 900 are clamped to the
  // ends. The order matters: each case has to move the offset, or the list of reported positions
  // below comes out shorter.
  for (const Case& c : {Case{150, 150, 0.75f}, Case{-20, 0, 1.0f}, Case{900, 600, 0.0f}, Case{300, 300, 0.5f}}) {
    scroll->SetScrollOffset(c.set);
    EXPECT_FLOAT_EQ(scroll->scrollOffset(), c.offset) << c.set;
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), c.normalised) << c.set;
  }
  scroll->SetVerticalNormalizedPosition(1.0f);
  EXPECT_FLOAT_EQ(scroll->scrollOffset(), 0.0f);
  // Told once per change, never for a set that moves nothing.
  const std::vector<float> expected = {0.75f, 1.0f, 0.0f, 0.5f, 1.0f};
  EXPECT_EQ(positions, expected);
  // -5 is clamped to 0, where the offset already is, so no report follows.
  scroll->SetScrollOffset(-5.0f);
  EXPECT_EQ(positions.size(), expected.size());
}

TEST_F(ScrollRectTest, ATapClicksWhileADragScrollsWithoutClicking) {
  EventSystem& events = EventSystem::Get();
  events.PointerDown(buttonAt);
  runner.Step();
  events.PointerUp(buttonAt);
  runner.Step();
  EXPECT_EQ(clicks, 1);
  EXPECT_FLOAT_EQ(scroll->scrollOffset(), 0.0f);

  scroll->inertia = false;  // no glide after the release: the drag's own distance
  events.PointerDown(buttonAt);
  runner.Step();
  events.PointerMove(buttonAt + glm::vec2(0, 30));
  runner.Step();
  events.PointerMove(buttonAt + glm::vec2(0, 80));
  runner.Step();
  events.PointerUp(buttonAt + glm::vec2(0, 80));
  runner.Step();
  // The content followed the pointer up by 80, so the release is still over the button; the click
  // is withheld because the press had become a drag.
  EXPECT_EQ(clicks, 1);
  // The whole drag moved the content, the part below the drag threshold included.
  EXPECT_NEAR(scroll->scrollOffset(), 80.0f, 0.01f);
}

TEST_F(ScrollRectTest, TheWheelScrollsTowardsTheStartForStepsAwayFromTheUser) {
  // Starting in the middle leaves room to scroll either way.
  scroll->SetScrollOffset(300.0f);
  EventSystem::Get().InjectScroll(buttonAt, 1.0f);
  runner.Step();
  EXPECT_FLOAT_EQ(scroll->scrollOffset(), 300.0f - scroll->scrollSensitivity);
  EventSystem::Get().InjectScroll(buttonAt, -10.0f);
  runner.Step();
  // Ten steps the other way run past the end and are clamped at 600. If steps add up evenly, this
  // needs a sensitivity of at least 300 / 9, about 33.3.
  EXPECT_FLOAT_EQ(scroll->scrollOffset(), 600.0f);
}

}  // namespace
