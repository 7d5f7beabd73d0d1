#include <gtest/gtest.h>

#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/LayerMask.h"
#include "engine/render/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/render/OffscreenRender.h"

using namespace engine;

namespace {

GameObject* Box(const char* name, Transform* parent, glm::vec2 at, glm::vec2 size, glm::vec4 colour) {
  GameObject* o = GameObject::Create(name, parent);
  auto* rect = o->AddComponent<RectTransform>();
  rect->SetSizeDelta(size);
  rect->SetAnchoredPosition(at);
  o->AddComponent<Image>("white", colour);
  return o;
}

// A 720 x 1280 canvas with a 200 x 200 mask at its centre, holding a 600 x 600 red image and,
// in a nested 100 x 400 mask, a green one.
struct MaskScene {
  GameObject* canvas = nullptr;
  GameObject* mask = nullptr;
  GameObject* red = nullptr;
  GameObject* inner = nullptr;
  GameObject* green = nullptr;
  explicit MaskScene(Camera* camera = nullptr) {
    canvas = GameObject::Create("Canvas");
    canvas->SetLayer(LayerMask::kUI);
    canvas->AddComponent<RectTransform>();
    auto* c = canvas->AddComponent<Canvas>();
    if (camera) c->SetWorldCamera(camera);
    mask = Box("Mask", &canvas->transform(), {0, 0}, {200, 200}, {0, 0, 1, 1});
    mask->AddComponent<RectMask2D>();
    red = Box("Red", &mask->transform(), {0, 0}, {600, 600}, {1, 0, 0, 1});
    inner = GameObject::Create("Inner", &mask->transform());
    auto* innerRect = inner->AddComponent<RectTransform>();
    innerRect->SetSizeDelta({100, 400});
    innerRect->SetAnchoredPosition({50, 0});
    inner->AddComponent<RectMask2D>();
    green = Box("Green", &inner->transform(), {0, 0}, {400, 400}, {0, 1, 0, 1});
  }
};

TEST(RectMask2DTest, PointerEventsReachOnlyThePartInsideTheMasks) {
  Engine engine;
  Screen::Get().SetSize(720, 1280);
  MaskScene scene;
  auto hit = [](glm::vec2 canvasPoint) {
    return EventSystem::Get().RaycastTop(canvasPoint + glm::vec2(360, 640));
  };
  EXPECT_EQ(hit({-50, 0}), scene.red);     // inside the outer mask only
  EXPECT_EQ(hit({60, 0}), scene.green);    // inside both
  EXPECT_EQ(hit({-250, 0}), nullptr);      // on the red image, but outside its mask
  EXPECT_EQ(hit({60, 150}), nullptr);      // inside the inner mask's own rectangle, outside the outer one
  // A mask switched off clips nothing.
  scene.mask->GetComponent<RectMask2D>()->SetEnabled(false);
  EXPECT_EQ(hit({-250, 0}), scene.red);
}

TEST(RectMask2DTest, DrawingStopsAtTheMasksEdges) {
  Engine engine;
  OffscreenRender render(engine, 180, 320);
  ASSERT_TRUE(render.ok());
  GameObject* camObj = GameObject::Create("UICamera");
  auto* camera = camObj->AddComponent<Camera>();
  camera->SetCullingMask(LayerMask::GetMask({"UI"}));
  camera->SetClearFlags(CameraClearFlags::SolidColor);
  camera->SetBackgroundColor({0, 0, 0, 1});
  MaskScene scene(camera);
  render.Frame();
  // 180 px wide: a quarter pixel per canvas unit; the centre is pixel (90, 160).
  EXPECT_TRUE(OffscreenRender::Near(render.At(90 - 12, 160), {255, 0, 0}));  // canvas x -48
  EXPECT_TRUE(OffscreenRender::Near(render.At(90 + 15, 160), {0, 255, 0}));  // canvas x 60
  EXPECT_TRUE(OffscreenRender::Near(render.At(90 - 40, 160), {0, 0, 0}));    // canvas x -160: outside
  EXPECT_TRUE(OffscreenRender::Near(render.At(90 + 15, 160 - 35), {0, 0, 0}));  // canvas y 140: outside the outer
  EXPECT_TRUE(OffscreenRender::Near(render.At(90 - 5, 160 - 20), {255, 0, 0}));  // canvas (-20, 80)
}

}  // namespace
