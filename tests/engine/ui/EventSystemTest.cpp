/*
 * Sends pointer and touch input to a small canvas and checks which object receives which events,
 * and in what order. Elements are images on the fixture's canvas; a Recorder on an element appends
 * to a shared log, which the tests read after the runner has stepped. Positions are given in
 * canvas units and turned into screen pixels by Px, except where a test is about pixels
 * themselves. Later siblings lie on top of earlier ones, so the order in which a test creates
 * elements matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"
#include "engine/render/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Input.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"

using namespace engine;

namespace {

// Records every pointer event it receives, tagged with its object's name.
class Recorder : public Component,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler,
                 public IBeginDragHandler,
                 public IDragHandler,
                 public IEndDragHandler {
 public:
  // The log is borrowed, not owned. Recorders on several objects write to the same one, which
  // preserves the order of events between objects.
  explicit Recorder(std::vector<std::string>* log) : log_(log) {}
  void OnPointerDown(PointerEventData&) override { Add("down"); }
  void OnPointerUp(PointerEventData&) override { Add("up"); }
  void OnPointerClick(PointerEventData&) override { Add("click"); }
  void OnBeginDrag(PointerEventData&) override { Add("begin"); }
  // Only the latest delta is kept, so a test must read it before the next drag event replaces it.
  void OnDrag(PointerEventData& e) override {
    Add("drag");
    lastDelta = e.delta;
  }
  void OnEndDrag(PointerEventData&) override { Add("end"); }
  glm::vec2 lastDelta{0.0f};

 private:
  // Entries have the form "name:event", such as "area:down"; the hit test below cuts the name off
  // at the colon.
  void Add(const char* what) { log_->push_back(gameObject()->name() + ":" + what); }
  std::vector<std::string>* log_;
};

class EventSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Screen::Get().SetSize(360, 640);  // half the reference size: 2 canvas units per pixel
    canvasObject = GameObject::Create("Canvas");
    canvasObject->AddComponent<RectTransform>();
    canvas = canvasObject->AddComponent<Canvas>();
  }

  // A null parent means the canvas itself. The image is what makes the element hittable: with its
  // raycast target off, the pointer passes through to whatever lies below.
  GameObject* Element(const std::string& name, Transform* parent, glm::vec2 position, glm::vec2 size) {
    GameObject* o = GameObject::Create(name, parent ? parent : &canvasObject->transform());
    auto* rt = o->AddComponent<RectTransform>();
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(position);
    o->AddComponent<Image>("white");
    return o;
  }

  // Screen pixel of a canvas point.
  glm::vec2 Px(glm::vec2 canvasPoint) const { return canvas->CanvasToScreen(canvasPoint); }

  Engine engine;
  HeadlessRunner runner{engine};
  GameObject* canvasObject = nullptr;
  Canvas* canvas = nullptr;
  std::vector<std::string> log;
};

TEST_F(EventSystemTest, ClickGoesToTopmostElementOnly) {
  GameObject* below = Element("below", nullptr, {0, 0}, {400, 400});
  GameObject* above = Element("above", nullptr, {50, 0}, {200, 200});
  below->AddComponent<Recorder>(&log);
  above->AddComponent<Recorder>(&log);
  auto& events = EventSystem::Get();

  // The upper element spans x from -50 to 150 and the lower one from -200 to 200, so x 60 is over
  // both while -150 below is over the lower one alone.
  events.PointerDown(Px({60, 10}));
  events.PointerUp(Px({60, 10}));
  runner.Step();
  EXPECT_EQ(log, (std::vector<std::string>{"above:down", "above:up", "above:click"}));

  // Outside the upper element only the lower one is hit.
  log.clear();
  events.PointerDown(Px({-150, 0}));
  events.PointerUp(Px({-150, 0}));
  runner.Step();
  EXPECT_EQ(log, (std::vector<std::string>{"below:down", "below:up", "below:click"}));

  // Moving the upper element to the back makes the lower one topmost.
  log.clear();
  above->transform().SetAsFirstSibling();
  events.PointerDown(Px({60, 10}));
  events.PointerUp(Px({60, 10}));
  runner.Step();
  EXPECT_EQ(log, (std::vector<std::string>{"below:down", "below:up", "below:click"}));
}

TEST_F(EventSystemTest, EventsBubbleToNearestHandlingAncestor) {
  GameObject* area = Element("area", nullptr, {0, 0}, {600, 600});
  area->AddComponent<Recorder>(&log);
  // A child without handlers sits on top; its events go to its parent.
  Element("label", &area->transform(), {0, 0}, {100, 100});
  auto& events = EventSystem::Get();
  events.PointerDown(Px({0, 0}));
  // 40 canvas units are 20 pixels, enough to start a drag, yet still over the label, which reaches
  // to 50.
  events.PointerMove(Px({40, 0}));
  events.PointerUp(Px({40, 0}));
  runner.Step();
  // The click survives the drag here because the same object handles both. The end of the drag
  // comes last, after up and click.
  EXPECT_EQ(log, (std::vector<std::string>{"area:down", "area:begin", "area:drag", "area:up", "area:click", "area:end"}));
}

TEST_F(EventSystemTest, DragStartsPastThresholdAndReportsDelta) {
  GameObject* area = Element("area", nullptr, {0, 0}, {720, 1280});
  auto* rec = area->AddComponent<Recorder>(&log);
  auto& events = EventSystem::Get();
  // The pixel centre of the 360 x 640 screen; the element covers the whole canvas, so no move
  // leaves it.
  const glm::vec2 start(180, 320);
  events.PointerDown(start);
  events.PointerMove(start + glm::vec2(4, 0));  // under the threshold: 10 px at 720 wide, 5 px here
  runner.Step();
  EXPECT_EQ(log, (std::vector<std::string>{"area:down"}));
  events.PointerMove(start + glm::vec2(12, 0));
  runner.Step();
  EXPECT_EQ(log, (std::vector<std::string>{"area:down", "area:begin", "area:drag"}));
  // The delta is in screen pixels and counts from the previous move, even though that one started
  // no drag: 12 - 4 = 8, not 12 from the press.
  EXPECT_FLOAT_EQ(rec->lastDelta.x, 8.0f);
  events.PointerMove(start + glm::vec2(30, 4));
  events.PointerUp(start + glm::vec2(30, 4));
  runner.Step();
  EXPECT_EQ(log.back(), "area:end");
  // Again from the last position, 30 - 12 = 18. The release at the same point must not replace it
  // with a zero delta.
  EXPECT_FLOAT_EQ(rec->lastDelta.x, 18.0f);
}

TEST_F(EventSystemTest, DragOnParentCancelsClickOnPressedChild) {
  // A list (drag handler) with a button row (click handler): dragging the list is no click.
  GameObject* list = Element("list", nullptr, {0, 0}, {600, 600});
  list->AddComponent<Recorder>(&log);
  GameObject* row = Element("row", &list->transform(), {0, 0}, {500, 100});
  int clicks = 0;
  row->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
  auto& events = EventSystem::Get();
  events.PointerDown(Px({0, 0}));
  events.PointerMove(Px({0, 60}));
  events.PointerUp(Px({0, 60}));
  runner.Step();
  EXPECT_EQ(clicks, 0);
  // The button takes the press, being the nearest handler, so the list logs no down or up. It does
  // handle drags, which the button lets through, so those three events reach it.
  EXPECT_EQ(log, (std::vector<std::string>{"list:begin", "list:drag", "list:end"}));

  // The same press without movement does click, so the count of 0 above comes from the movement
  // and not from a button that can't be hit.
  events.PointerDown(Px({0, 0}));
  events.PointerUp(Px({0, 0}));
  runner.Step();
  EXPECT_EQ(clicks, 1);
}

TEST_F(EventSystemTest, GroupsAndCanvasStateDecideWhatIsHit) {
  GameObject* below = Element("below", nullptr, {0, 0}, {400, 400});
  below->AddComponent<Recorder>(&log);
  GameObject* overlay = Element("overlay", nullptr, {0, 0}, {400, 400});
  overlay->AddComponent<Recorder>(&log);
  auto& events = EventSystem::Get();
  // Clicks the centre and returns the name of the object that logged first, or "nothing" for an
  // empty log. The steps below build on each other, as each leaves its settings in place for the
  // next.
  auto clickCentre = [&] {
    log.clear();
    events.PointerDown(Px({0, 0}));
    events.PointerUp(Px({0, 0}));
    runner.Step();
    return log.empty() ? std::string("nothing") : log.front().substr(0, log.front().find(':'));
  };
  EXPECT_EQ(clickCentre(), "overlay");
  auto* group = overlay->AddComponent<CanvasGroup>();
  group->SetAlpha(0.0f);  // invisible still blocks
  EXPECT_EQ(clickCentre(), "overlay");
  group->SetBlocksRaycasts(false);
  EXPECT_EQ(clickCentre(), "below");
  overlay->SetActive(false);
  // Blocking is switched back on so that only the inactive state can explain the miss. It also
  // prepares the next step, where the raycast target alone is off.
  group->SetBlocksRaycasts(true);
  EXPECT_EQ(clickCentre(), "below");
  overlay->SetActive(true);
  overlay->GetComponent<Image>()->SetRaycastTarget(false);
  EXPECT_EQ(clickCentre(), "below");
  // Both elements belong to this canvas, so disabling it takes away the lower one as well.
  canvas->SetEnabled(false);
  EXPECT_EQ(clickCentre(), "nothing");
}

TEST_F(EventSystemTest, HigherSortingCanvasIsOnTop) {
  GameObject* hud = Element("hud", nullptr, {0, 0}, {400, 400});
  hud->AddComponent<Recorder>(&log);
  GameObject* panelCanvas = GameObject::Create("Panels");
  panelCanvas->AddComponent<RectTransform>();
  auto* panels = panelCanvas->AddComponent<Canvas>();
  GameObject* panel = Element("panel", &panelCanvas->transform(), {0, 0}, {400, 400});
  panel->AddComponent<Recorder>(&log);
  // This canvas was created later but sorts below the first, so the first result shows that the
  // sorting order decides, not the order of creation.
  panels->SetSortingOrder(-1);
  auto& events = EventSystem::Get();
  events.PointerDown(Px({0, 0}));
  events.PointerUp(Px({0, 0}));
  runner.Step();
  EXPECT_EQ(log.front(), "hud:down");
  log.clear();
  panels->SetSortingOrder(10);
  events.PointerDown(Px({0, 0}));
  events.PointerUp(Px({0, 0}));
  runner.Step();
  EXPECT_EQ(log.front(), "panel:down");
}

TEST_F(EventSystemTest, TouchesAndMouseArePolledPerFrame) {
  auto& events = EventSystem::Get();
  events.InjectTouch(3, Touch::Phase::Began, {10, 20});
  events.PointerDown({5, 5});
  runner.Step();
  // The pressed mouse doesn't count as a touch. The ASSERT also guards GetTouch(0), whose argument
  // is an index and not the finger id 3.
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, Touch::Phase::Began);
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  runner.Step();
  // No new input arrived before this step, so the touch turns from Began to Stationary and the
  // mouse button stays held without being newly down.
  EXPECT_EQ(Input::GetTouch(0).phase, Touch::Phase::Stationary);
  EXPECT_FALSE(Input::GetMouseButtonDown(0));
  EXPECT_TRUE(Input::GetMouseButton(0));
  events.InjectTouch(3, Touch::Phase::Ended, {10, 20});
  runner.Step();
  // An ended touch is still reported for one frame, so that code polling once per frame can see
  // it, and is gone in the next.
  EXPECT_EQ(Input::GetTouch(0).phase, Touch::Phase::Ended);
  runner.Step();
  EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(EventSystemTest, ScreenPointsConvertToLocalPoints) {
  // 360x640 screen on a 720x1280 canvas: one pixel is two canvas units; origin at the centre.
  GameObject* e = Element("e", nullptr, {100, -200}, {50, 50});
  auto* rt = e->GetComponent<RectTransform>();
  // Screen y grows upwards: 60 pixels right of and 90 below the centre is canvas point (120,
  // -180). Taking away the element's position (100, -200) leaves (20, 20), inside its half size of
  // 25.
  auto local = RectTransformUtility::ScreenPointToLocalPointInRectangle(*rt, {180 + 60, 320 - 90});
  ASSERT_TRUE(local.has_value());
  EXPECT_NEAR(local->x, 120 - 100, 1e-3);
  EXPECT_NEAR(local->y, -180 + 200, 1e-3);
  EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(*rt, {180 + 50, 320 - 100}));
  EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(*rt, {180, 320}));
  // A taller screen keeps the width at 720 units and grows the height.
  Screen::Get().SetSize(720, 1600);
  EXPECT_FLOAT_EQ(canvas->canvasSize().x, 720.0f);
  EXPECT_FLOAT_EQ(canvas->canvasSize().y, 1600.0f);
}

}  // namespace
