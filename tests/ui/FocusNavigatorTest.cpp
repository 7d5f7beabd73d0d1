/*
 * Checks how keys and a controller move the focus between a panel's buttons. The first test calls
 * FocusNavigator::Step on plain boxes; the others show a panel made by a registered prefab and
 * read the ring and the press counts that its buttons keep. Input is injected and takes effect
 * when the runner steps, so a press and its release each get a step of their own. The prefab reads
 * withList when the panel is built, so a test sets it before ShowPanel.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"
#include "engine/io/Resources.h"
#include "engine/render/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScriptedGamepad.h"
#include "engine/ui/ScrollRect.h"
#include "ui/FocusNavigator.h"
#include "ui/TapKey.h"
#include "ui/UIBase.h"
#include "ui/UIManager.h"
#include "base/UiFactory.h"

namespace {

using Box = FocusNavigator::Box;
using Direction = FocusNavigator::Direction;

// Boxes are given as centre and size with y pointing up, and Step answers with an index into the
// list.
TEST(FocusStepTest, StepsToTheNearestBoxAheadInLineAndWrapsRoundAtTheFarSide) {
  // A row of three over one wide button:   A  B  C
  //                                           D
  const std::vector<Box> panel = {{{-150, 100}, {100, 60}}, {{0, 100}, {100, 60}}, {{150, 100}, {100, 60}},
                                  {{0, -100}, {200, 60}}};
  // The names are the indices of the boxes in panel, so their order has to match.
  enum { A, B, C, D };
  struct Case {
    int from;
    Direction direction;
    int to;
  };
  // Where nothing lies ahead the step wraps: right from C gives A, and down from D, the lowest
  // box, comes round to the top row at B, which shares its x of 0.
  const Case cases[] = {
      {A, Direction::Right, B}, {B, Direction::Right, C}, {C, Direction::Right, A}, {A, Direction::Left, C},
      {B, Direction::Left, A},  {B, Direction::Down, D},  {A, Direction::Down, D},  {D, Direction::Up, B},
      {D, Direction::Down, B},  {B, Direction::Up, D},    {D, Direction::Left, A},  {C, Direction::Up, D},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FocusNavigator::Step(panel, c.from, c.direction), c.to)
        << "from " << c.from << " direction " << static_cast<int>(c.direction);
  }
  // A box in line farther away beats one nearer but off to the side.
  const std::vector<Box> column = {{{0, 0}, {100, 60}}, {{200, -100}, {100, 60}}, {{0, -300}, {100, 60}}};
  // Box 1 is only 100 below but spans x 150 to 250, clear of the start's -50 to 50; box 2 is 300
  // below and straight in line, so it wins.
  EXPECT_EQ(FocusNavigator::Step(column, 0, Direction::Down), 2);
  EXPECT_EQ(FocusNavigator::Step({{{0, 0}, {10, 10}}}, 0, Direction::Up), 0) << "alone: stays";
  // With no boxes there is no valid index, hence -1.
  EXPECT_EQ(FocusNavigator::Step({}, 0, Direction::Up), -1);
  // Index 7 lies outside the four boxes and is treated as no focus, not as an error.
  EXPECT_EQ(FocusNavigator::Step(panel, 7, Direction::Up), 0) << "no current box: the first";
}

// A settings panel of four buttons that count their presses (the layout of the step test, in the
// frame at the canvas centre), and optionally a scrolling list of ten rows.
class FocusNavigatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Screen::Get().SetSize(720, 1280);
    manager = UIManager::Instance();
    // Registers a builder under the settings panel's path, so ShowPanel(UIType::SETTING) makes
    // this small panel.
    engine::Resources::RegisterPrefab(UIManager::uiPath + "SetPanel", [this](engine::Transform* parent) {
      UiFactory::PanelParts parts = UiFactory::PanelRoot("SetPanel", parent, {600.0f, 1000.0f});
      auto* panel = parts.root->AddComponent<UIBase>();
      panel->canvasGroup = parts.group;
      panel->bgform = parts.frame;
      // The name serves as object name, label and key into presses, so the checks can use one
      // string for all.
      const auto add = [&](const std::string& name, glm::vec2 at, glm::vec2 size) {
        UiFactory::HandlerButton(name, parts.frame, at, size, "btn_blue", name, 20, [this, name] { ++presses[name]; });
      };
      add("Left", {-150, 100}, {100, 60});
      add("Middle", {0, 100}, {100, 60});
      add("Right", {150, 100}, {100, 60});
      add("CloseClick", {0, -100}, {200, 60});
      if (withList) BuildList(parts.frame);
      // Handed over switched off; showing it is left to the manager.
      parts.root->SetActive(false);
      return parts.root;
    });
  }

  // Ten 80-high rows in a 240-high viewport above the top row.
  void BuildList(engine::GameObject* frame) {
    // Centred at 330 and 240 high, so it covers y 210 to 450, above the top row, which ends at
    // 130.
    engine::GameObject* view = UiFactory::Node("View", frame, {0, 330}, {400, 240});
    auto* viewRect = engine::RectTransform::Of(view);
    view->AddComponent<engine::Image>("white", glm::vec4(0.0f, 0.0f, 0.0f, 0.2f));
    view->AddComponent<engine::RectMask2D>();
    list = view->AddComponent<engine::ScrollRect>();
    // Without inertia the list does not drift on after it is scrolled, which keeps the row checks
    // steady.
    list->inertia = false;
    engine::GameObject* content = engine::GameObject::Create("Content", &view->transform());
    auto* contentRect = content->AddComponent<engine::RectTransform>();
    // Anchor and pivot at the top edge make the content hang down from the top of the view: 800
    // high, of which 240, three rows, show at a time.
    contentRect->SetAnchors({0.5f, 1.0f}, {0.5f, 1.0f});
    contentRect->SetPivot({0.5f, 1.0f});
    contentRect->SetSizeDelta({400, 800});
    contentRect->SetAnchoredPosition({0, 0});
    list->content = contentRect;
    list->viewport = viewRect;
    for (int row = 0; row < 10; ++row) {
      const std::string name = "Row" + std::to_string(row);
      // Row centres lie at -40, -120, -200 and so on; Row2 ends at -230, inside the 240 in view,
      // while Row3 at -280 is below it.
      engine::Button* b = UiFactory::HandlerButton(name, content, {0, -40.0f - 80.0f * static_cast<float>(row)},
                                                   {300, 60}, "btn_green", name, 20, [this, name] { ++presses[name]; });
      auto* rect = engine::RectTransform::Of(b->gameObject());
      // Kept before the anchors change and set again after, so that the same numbers now count
      // from the content's top edge.
      const glm::vec2 at = rect->anchoredPosition();
      rect->SetAnchors({0.5f, 1.0f}, {0.5f, 1.0f});
      rect->SetAnchoredPosition(at);
    }
  }

  void Key(engine::KeyCode key) { TapKey(runner, key); }
  // Down for one step, up for the next. It replaces the whole button state and needs pad to have
  // been plugged in.
  void Pad(engine::GamepadButton button) {
    pad->buttons = engine::GamepadReading::Bit(button);
    runner.Step();
    pad->buttons = 0;
    runner.Step();
  }
  // Empty while the ring is hidden, even if a button is still remembered as focused.
  std::string Focused() const {
    FocusNavigator* focus = manager->Focus();
    return focus->ringShown() && focus->focused() ? focus->focused()->name() : "";
  }
  // Without a ring the answer is far outside the panel, so a position check fails instead of
  // crashing.
  glm::vec2 RingAt() const {
    engine::GameObject* frame = engine::GameObject::Find("FocusRing/Frame");
    return frame ? engine::RectTransform::Of(frame)->anchoredPosition() : glm::vec2(-9999.0f);
  }

  // Corner 0 is at the bottom and corner 1 at the top; 0.01 allows for rounding. Needs the list to
  // have been built.
  bool WhollyInView(engine::GameObject* row) const {
    glm::vec2 v[4], b[4];
    list->viewport.Get()->GetCanvasCorners(v);
    engine::RectTransform::Of(row)->GetCanvasCorners(b);
    return b[0].y >= v[0].y - 0.01f && b[1].y <= v[1].y + 0.01f;
  }

  // Must stay above the runner, which is built from it: members are constructed in the order they
  // are declared.
  engine::Engine engine;
  engine::HeadlessRunner runner{engine, 60};
  UIManager* manager = nullptr;
  std::map<std::string, int> presses;
  bool withList = false;
  engine::ScrollRect* list = nullptr;
  std::shared_ptr<engine::GamepadReading> pad;
};

TEST_F(FocusNavigatorTest, ArrowsMoveARingOverThePanelsButtonsAndEnterPressesTheFocusedOne) {
  manager->ShowPanel(UIType::SETTING, false);
  runner.Step();
  EXPECT_EQ(Focused(), "") << "no ring before a key is used";
  Key(engine::KeyCode::Down);
  EXPECT_EQ(Focused(), "CloseClick") << "the first step shows the ring on the default button";
  EXPECT_NEAR(RingAt().x, 0.0f, 0.5f);
  EXPECT_NEAR(RingAt().y, -100.0f, 0.5f);
  struct Step {
    engine::KeyCode key;
    const char* focused;
  };
  // Starts from CloseClick. The second Left wraps from the left end of the row to Right, and W
  // works like the up arrow.
  for (const Step s : {Step{engine::KeyCode::Up, "Middle"}, Step{engine::KeyCode::Left, "Left"},
                       Step{engine::KeyCode::Left, "Right"}, Step{engine::KeyCode::Down, "CloseClick"},
                       Step{engine::KeyCode::W, "Middle"}, Step{engine::KeyCode::Right, "Right"}}) {
    Key(s.key);
    EXPECT_EQ(Focused(), s.focused);
  }
  EXPECT_NEAR(RingAt().x, 150.0f, 0.5f);
  EXPECT_NEAR(RingAt().y, 100.0f, 0.5f);
  Key(engine::KeyCode::Return);
  EXPECT_EQ(presses["Right"], 1);
  EXPECT_EQ(presses["CloseClick"], 0);

  // A click hands the panel back to the pointer: the ring goes, Enter presses the default again.
  engine::EventSystem::Get().PointerDown({20.0f, 20.0f});
  runner.Step();
  engine::EventSystem::Get().PointerUp({20.0f, 20.0f});
  runner.Step();
  // The click near the screen's corner hits no button, so the counts below change by the Enter
  // press alone.
  EXPECT_EQ(Focused(), "");
  Key(engine::KeyCode::Return);
  EXPECT_EQ(presses["CloseClick"], 1);
  EXPECT_EQ(presses["Right"], 1);
}

TEST_F(FocusNavigatorTest, AControllerMovesTheFocusPressesWithAAndGoesBackWithB) {
  pad = ScriptedGamepad::Plug();
  manager->ShowPanel(UIType::SETTING, false);
  runner.Step();
  // The first press only shows the ring on the default button, whatever its direction.
  Pad(engine::GamepadButton::DPadRight);
  EXPECT_EQ(Focused(), "CloseClick");
  Pad(engine::GamepadButton::DPadUp);
  EXPECT_EQ(Focused(), "Middle");
  // A flick of the stick steps once.
  pad->leftX = 0.9f;
  // Five frames are about 83 ms with the stick held over. One step leads from Middle to Right; a
  // second would wrap to Left.
  for (int i = 0; i < 5; ++i) runner.Step();
  pad->leftX = 0.0f;
  runner.Step();
  EXPECT_EQ(Focused(), "Right");
  Pad(engine::GamepadButton::A);
  EXPECT_EQ(presses["Right"], 1);
  // Makes sure A left the panel open, so that the empty stack below is the work of B.
  ASSERT_EQ(manager->StackTypes().size(), 1u);
  Pad(engine::GamepadButton::B);
  EXPECT_TRUE(manager->StackTypes().empty()) << "B is the back key";
  // The panel leaves the stack at once but stays active until its closing has run.
  runner.RunFor(0.5);
  EXPECT_FALSE(manager->IsActive(UIType::SETTING));
  EXPECT_EQ(Focused(), "") << "nothing left to focus";
}

TEST_F(FocusNavigatorTest, DownThroughALongListScrollsItsNextRowsUnderTheFocus) {
  withList = true;
  manager->ShowPanel(UIType::SETTING, false);
  runner.Step();
  Key(engine::KeyCode::Up);  // shows the ring on the default button, below the list
  Key(engine::KeyCode::Up);
  EXPECT_EQ(Focused(), "Middle");
  Key(engine::KeyCode::Up);
  const std::string entered = Focused();
  EXPECT_EQ(entered, "Row2") << "up from below enters the list at its lowest row in view";
  // Down to the end of the list, one row per press, the list scrolling along.
  Key(engine::KeyCode::Up);
  Key(engine::KeyCode::Up);
  EXPECT_EQ(Focused(), "Row0");
  for (int row = 1; row < 10; ++row) {
    Key(engine::KeyCode::Down);
    // Gives the list ten frames to scroll before the row is checked for being in view.
    for (int i = 0; i < 10; ++i) runner.Step();
    ASSERT_EQ(Focused(), "Row" + std::to_string(row));
    EXPECT_TRUE(WhollyInView(manager->Focus()->focused())) << row;
  }
  // Only three of the ten rows fit, so reaching Row9 must have moved the content.
  EXPECT_GT(list->scrollOffset(), 0.0f);
  Key(engine::KeyCode::Return);
  EXPECT_EQ(presses["Row9"], 1);
  Key(engine::KeyCode::Down);
  for (int i = 0; i < 10; ++i) runner.Step();
  EXPECT_EQ(Focused(), "Middle") << "past the list's end the focus leaves it";
}

TEST_F(FocusNavigatorTest, ADirectionHeldOnRepeatsItsStepUntilLetGo) {
  withList = true;
  manager->ShowPanel(UIType::SETTING, false);
  runner.Step();
  // Five presses are just enough: CloseClick, Middle, Row2, Row1, Row0.
  for (int i = 0; i < 5 && Focused() != "Row0"; ++i) Key(engine::KeyCode::Up);
  ASSERT_EQ(Focused(), "Row0");
  engine::EventSystem::Get().InjectKey(engine::KeyCode::Down, true);
  runner.Step();
  EXPECT_EQ(Focused(), "Row1") << "the press itself steps once";
  // Before the repeat delay nothing more happens.
  for (int frame = 1; frame < static_cast<int>(FocusNavigator::kRepeatDelay * 60.0f) - 1; ++frame) runner.Step();
  // The wait stops just short of the delay. With 0.4 s, say, that is 24 frames: 22 from the loop
  // and one from the press make 23.
  EXPECT_EQ(Focused(), "Row1");
  runner.RunFor(0.6);
  const std::string held = Focused();
  // Checked before the number is read, since std::stoi throws on a name without digits.
  ASSERT_EQ(held.rfind("Row", 0), 0u) << held;
  // From Row1 this takes at least three repeats within the 0.6 s.
  EXPECT_GE(std::stoi(held.substr(3)), 4) << "held, the step repeats through the list";
  engine::EventSystem::Get().InjectKey(engine::KeyCode::Down, false);
  runner.Step();
  // Taken one step after the release; a full second later the focus must still be there.
  const std::string released = Focused();
  runner.RunFor(1.0);
  EXPECT_EQ(Focused(), released) << "let go, it stops";
}

}  // namespace
