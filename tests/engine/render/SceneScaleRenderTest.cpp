#include <gtest/gtest.h>

#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderScale.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "OffscreenRender.h"

using namespace engine;

namespace {

// A white box whose right edge falls between pixels, drawn by a scene camera, and a blue HUD bar
// over the top of the frame drawn by a canvas camera after it.
class SceneScaleRenderTest : public ::testing::Test {
 protected:
  void BuildScene() {
    auto* scene = GameObject::Create("SceneCamera")->AddComponent<Camera>();
    scene->SetCullingMask(LayerMask::GetMask({"BG"}));
    scene->SetBackgroundColor({0, 0, 0, 1});
    GameObject* box = GameObject::Create("Box");
    box->SetLayer(LayerMask::kBG);
    box->transform().SetLocalPosition({-0.963f, 0.0f, 5.0f});
    box->AddComponent<MeshFilter>(Mesh::Cube({2.0f, 2.0f, 2.0f}));
    box->AddComponent<MeshRenderer>(Material::Create("box", {1, 1, 1, 1}));
    BuildHud();
  }
  void BuildHud() {
    auto* hud = GameObject::Create("HudCamera")->AddComponent<Camera>();
    hud->SetCullingMask(LayerMask::GetMask({"UI"}));
    hud->SetDepth(1);
    hud->SetClearFlags(CameraClearFlags::Depth);
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->SetLayer(LayerMask::kUI);
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>()->SetWorldCamera(hud);
    // Rows 60 to 110, filled from the left edge to the middle (pixel 90 of 180).
    GameObject* bar = GameObject::Create("Bar", &canvas->transform());
    auto* rt = bar->AddComponent<RectTransform>();
    rt->SetSizeDelta({720, 200});
    rt->SetAnchoredPosition({0, 300});
    auto* image = bar->AddComponent<Image>("white", glm::vec4(0, 0, 1, 1));
    image->SetType(Image::Type::Filled);
    image->SetFillAmount(0.5f);
  }
  // Pixels of row `y` whose red lies strictly between the box's white and the black around it.
  int BlendedInRow(int y) const {
    int blended = 0;
    for (int x = 0; x < render.width; ++x) blended += render.At(x, y).x > 8 && render.At(x, y).x < 247;
    return blended;
  }

  Engine engine;
  OffscreenRender render{engine, 180, 320};
};

TEST_F(SceneScaleRenderTest, TheSceneIsDrawnAtTheScaleAndTheHudStaysSharp) {
  ASSERT_TRUE(render.ok());
  BuildScene();
  for (int percent : {100, 75, 50}) {
    SCOPED_TRACE(std::to_string(percent) + "%");
    ASSERT_TRUE(RenderScale::Get().SetChoice(percent));
    render.Frame();
    const RenderSystem::Stats& stats = RenderSystem::Get().lastFrameStats();
    EXPECT_EQ(stats.sceneCameras, 1);
    EXPECT_FLOAT_EQ(stats.sceneScale, percent / 100.0f);
    ASSERT_EQ(render.width, 180);
    // The composite covers the whole frame: the box reaches the left edge, black lies right of it.
    EXPECT_TRUE(OffscreenRender::Near(render.At(2, 160), {255, 255, 255}, 2));
    EXPECT_TRUE(OffscreenRender::Near(render.At(177, 160), {0, 0, 0}, 2));
    // At the full resolution the box's edge is hard; a scaled scene is stretched with filtering,
    // which leaves blended pixels along it.
    if (percent == 100) {
      EXPECT_EQ(BlendedInRow(160), 0);
    } else {
      EXPECT_GE(BlendedInRow(160), 1);
    }
    // The HUD is drawn at the frame's own resolution after the scene: its edge at pixel 90 stays
    // exact at every scale (stretched from half size, pixel 89 would be a blend of blue and black).
    for (int x = 0; x < 180; ++x) {
      const glm::ivec3 expected = x < 90 ? glm::ivec3(0, 0, 255) : glm::ivec3(0, 0, 0);
      ASSERT_EQ(render.At(x, 85), expected) << "HUD pixel " << x;
    }
  }
}

// Screens without a 3D scene (menus: canvases only) take no scaled pass at all.
TEST_F(SceneScaleRenderTest, CanvasesAloneDrawNoScene) {
  ASSERT_TRUE(render.ok());
  BuildHud();
  ASSERT_TRUE(RenderScale::Get().SetChoice(50));
  render.Frame();
  EXPECT_EQ(RenderSystem::Get().lastFrameStats().sceneCameras, 0);
  EXPECT_FLOAT_EQ(RenderSystem::Get().lastFrameStats().sceneScale, 1.0f);
  for (int x = 0; x < 180; ++x) ASSERT_EQ(render.At(x, 85), x < 90 ? glm::ivec3(0, 0, 255) : glm::ivec3(0, 0, 0)) << x;
}

}  // namespace
