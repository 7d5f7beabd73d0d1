/*
 * Draws small scenes through the real renderer and checks single pixels of the captured frame. A
 * test builds cameras and boxes, a canvas or a particle system, calls Frame, which steps the
 * runner and copies the picture out, and then compares pixels read by At with the help of Near.
 * The pixel buffer starts empty, so Frame has to come before At, and a change to an object shows
 * only after another Frame. The cameras stay where they are created, and the scenes are laid out
 * ahead of them along +z.
 */
#include <gtest/gtest.h>

#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderSettings.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "OffscreenRender.h"

using namespace engine;

namespace {

// The camera sees only objects whose layer is in `mask`, and a camera with a higher `depth` draws
// later. The background colour counts with CameraClearFlags::SolidColor; with Depth the earlier
// cameras' colours stay.
GameObject* MakeCamera(const char* name, uint32_t mask, float depth, CameraClearFlags clear, glm::vec4 background) {
  GameObject* o = GameObject::Create(name);
  auto* cam = o->AddComponent<Camera>();
  cam->SetCullingMask(mask);
  cam->SetDepth(depth);
  cam->SetClearFlags(clear);
  cam->SetBackgroundColor(background);
  return o;
}

// The size goes into the mesh and not into the transform, so the face towards the camera lies at
// position.z - size.z / 2: a box at z 20 with depth 1 begins at 19.5. The fog distances below
// depend on this.
GameObject* MakeBox(const char* name, glm::vec3 position, glm::vec3 size, glm::vec4 color, int layer) {
  GameObject* o = GameObject::Create(name);
  o->SetLayer(layer);
  o->transform().SetLocalPosition(position);
  o->AddComponent<MeshFilter>(Mesh::Cube(size));
  o->AddComponent<MeshRenderer>(Material::Create(name, color));
  return o;
}

// Members are built in the order they are declared, so `engine` must stand before `render`, whose
// initialiser takes it; on teardown the window and runner go first. gtest makes a new fixture for
// each test.
class GLRenderTest : public ::testing::Test {
 protected:
  Engine engine;
  OffscreenRender render{engine, 180, 320};
};

TEST_F(GLRenderTest, CamerasDrawTheirLayersInDepthOrder) {
  // When the window can't be opened the runner stays null, and Frame would dereference it. An
  // ASSERT ends the test here, where an EXPECT would carry on.
  ASSERT_TRUE(render.ok());
  MakeCamera("BGCamera", LayerMask::GetMask({"BG"}), 0, CameraClearFlags::SolidColor, {0, 0, 1, 1});
  MakeCamera("NoteCamera", LayerMask::GetMask({"Note"}), 1, CameraClearFlags::Depth, {0, 0, 0, 1});
  // A red wall far away on BG; a green box nearer on Note covers its middle even though the
  // wall is drawn first and the note camera clears depth.
  MakeBox("wall", {0, 0, 20}, {100, 100, 1}, {1, 0, 0, 1}, LayerMask::kBG);
  MakeBox("note", {0, 0, 5}, {1, 1, 1}, {0, 1, 0, 1}, LayerMask::kNote);
  // On no camera's layer: never drawn.
  MakeBox("hidden", {0, 0, 3}, {0.5f, 0.5f, 0.5f}, {1, 1, 1, 1}, LayerMask::kDefault);
  render.Frame();
  EXPECT_TRUE(OffscreenRender::Near(render.At(90, 160), {0, 255, 0})) << render.At(90, 160).x;
  // The small green box doesn't reach the corner, so red here shows that the second camera cleared
  // depth alone and didn't paint its black background over the wall.
  EXPECT_TRUE(OffscreenRender::Near(render.At(5, 5), {255, 0, 0}));
  // Rows come out top first: a box above the centre shows in the upper half.
  MakeBox("high", {0, 2.5f, 5}, {0.6f, 0.6f, 0.6f}, {1, 1, 0, 1}, LayerMask::kNote);
  render.Frame();
  // The whole middle column is searched, so the check doesn't depend on the exact row where
  // perspective puts the box. Row 160 splits the 320 rows into the upper and lower half.
  bool yellowAbove = false, yellowBelow = false;
  for (int y = 0; y < 320; ++y) {
    if (OffscreenRender::Near(render.At(90, y), {255, 255, 0})) (y < 160 ? yellowAbove : yellowBelow) = true;
  }
  EXPECT_TRUE(yellowAbove);
  EXPECT_FALSE(yellowBelow);
}

TEST_F(GLRenderTest, LinearFogReachesItsColourAtTheEndDistance) {
  ASSERT_TRUE(render.ok());
  MakeCamera("BGCamera", LayerMask::GetMask({"BG"}), 0, CameraClearFlags::SolidColor, {0, 0, 0, 1});
  auto& fog = RenderSettings::Get();
  fog.fog = true;
  fog.fogColor = {0.45f, 0.25f, 0.25f, 1};
  fog.fogStartDistance = 10;
  fog.fogEndDistance = 30;
  GameObject* far = MakeBox("far", {0, 0, 40}, {200, 200, 1}, {1, 1, 1, 1}, LayerMask::kBG);
  render.Frame();
  // The near face is at 39.5, past the end distance of 30, so nothing of the white is left: 0.45 *
  // 255 = 114.75 and 0.25 * 255 = 63.75 give 115 and 64.
  EXPECT_TRUE(OffscreenRender::Near(render.At(90, 160), {115, 64, 64}, 3));
  // Halfway into the fog: half white, half fog colour.
  far->transform().SetLocalPosition({0, 0, 20.5f});
  // The near face is now at 20, so the fog share is (20 - 10) / (30 - 10) = 0.5. Red becomes (255
  // + 115) / 2 = 185, green and blue (255 + 64) / 2 = 159.5.
  render.Frame();
  EXPECT_TRUE(OffscreenRender::Near(render.At(90, 160), {185, 159, 159}, 8)) << render.At(90, 160).x;
  // Materials without fog ignore it.
  far->GetComponent<MeshRenderer>()->material()->SetFog(false);
  render.Frame();
  EXPECT_TRUE(OffscreenRender::Near(render.At(90, 160), {255, 255, 255}, 2));
}

TEST_F(GLRenderTest, CanvasDrawsImagesTextAndFilledBars) {
  ASSERT_TRUE(render.ok());
  GameObject* camObj = MakeCamera("UICamera", LayerMask::GetMask({"UI"}), 2, CameraClearFlags::SolidColor, {0, 0, 0, 1});
  GameObject* canvasObj = GameObject::Create("Canvas");
  canvasObj->SetLayer(LayerMask::kUI);
  canvasObj->AddComponent<RectTransform>();
  // The canvas is drawn through this camera, whose black background is what the unfilled part of
  // the bar and the gaps between glyphs show.
  canvasObj->AddComponent<Canvas>()->SetWorldCamera(camObj->GetComponent<Camera>());
  // A bar across the top half filled to 50% from the left.
  GameObject* bar = GameObject::Create("Bar", &canvasObj->transform());
  auto* rt = bar->AddComponent<RectTransform>();
  rt->SetSizeDelta({720, 200});
  rt->SetAnchoredPosition({0, 300});
  auto* image = bar->AddComponent<Image>("white", glm::vec4(0, 0, 1, 1));
  image->SetType(Image::Type::Filled);
  image->SetFillAmount(0.5f);
  // White text in the lower half.
  GameObject* label = GameObject::Create("Label", &canvasObj->transform());
  auto* lrt = label->AddComponent<RectTransform>();
  lrt->SetSizeDelta({720, 200});
  lrt->SetAnchoredPosition({0, -300});
  auto* text = label->AddComponent<Text>("88888", 120);
  text->SetAlignment(TextAnchor::MiddleCenter);
  render.Frame();
  // 180 px wide screen: canvas x 0 is pixel 90; the bar's row is y = 320/2 - 300/4 = 85.
  EXPECT_TRUE(OffscreenRender::Near(render.At(40, 85), {0, 0, 255}));
  // The bar spans the full 180 pixels and its fill ends at pixel 90, so 40 lies inside the fill
  // and 140 beyond it.
  EXPECT_TRUE(OffscreenRender::Near(render.At(140, 85), {0, 0, 0}));
  int bright = 0;
  // The label's centre is 300 / 4 = 75 pixels below row 160, at row 235, and rows 220 to 249 lie
  // around it. The blue bar has no red, so counting red above 200 finds only text.
  for (int y = 220; y < 250; ++y) {
    for (int x = 0; x < 180; ++x) bright += render.At(x, y).x > 200 ? 1 : 0;
  }
  EXPECT_GT(bright, 100);  // glyph pixels
  text->SetColor({1, 1, 1, 0});
  render.Frame();
  bright = 0;
  for (int y = 220; y < 250; ++y) {
    for (int x = 0; x < 180; ++x) bright += render.At(x, y).x > 200 ? 1 : 0;
  }
  EXPECT_EQ(bright, 0);
}

TEST_F(GLRenderTest, ParticlesShowWhilePlayingAndVanishWhenCleared) {
  ASSERT_TRUE(render.ok());
  MakeCamera("NoteCamera", LayerMask::GetMask({"Note"}), 0, CameraClearFlags::SolidColor, {0, 0, 0, 1});
  GameObject* fx = GameObject::Create("fx");
  fx->SetLayer(LayerMask::kNote);
  fx->transform().SetLocalPosition({0, 0, 5});
  auto* ps = fx->AddComponent<ParticleSystem>();
  // Without speed the particles stay at the centre of the picture. A lifetime of 5 outlasts the
  // single frame of 1/60 second, and a rate of 0 leaves the burst as the only source, so the count
  // is exactly 5.
  ps->startSpeed = {0, 0};
  ps->startSize = {2, 2};
  ps->startLifetime = {5, 5};
  ps->shape = ParticleShape::Point;
  ps->bursts = {{0.0f, 5}};
  ps->rateOverTime = 0;
  ps->colorEnd = glm::vec4(1);
  ps->Play();
  render.Frame();
  EXPECT_TRUE(ps->isPlaying());
  EXPECT_EQ(ps->particleCount(), 5);
  EXPECT_GT(render.At(90, 160).x, 100);
  ps->Stop(true, true);
  render.Frame();
  EXPECT_FALSE(ps->isPlaying());
  EXPECT_EQ(render.At(90, 160).x, 0);
}

}  // namespace

namespace {

TEST_F(GLRenderTest, ADrawOffsetMovesThePictureButNotTheObject) {
  ASSERT_TRUE(render.ok());
  MakeCamera("NoteCamera", LayerMask::GetMask({"Note"}), 0, CameraClearFlags::SolidColor, {0, 0, 0, 1});
  GameObject* box = MakeBox("note", {0, 0, 5}, {0.6f, 0.6f, 0.6f}, {0, 1, 0, 1}, LayerMask::kNote);
  // The box is 0.6 high, so an offset of 1.5 lifts its lower edge to 1.2, clear of the centre
  // pixel it covered before.
  box->GetComponent<MeshRenderer>()->SetDrawOffset({0.0f, 1.5f, 0.0f});
  render.Frame();
  EXPECT_FALSE(OffscreenRender::Near(render.At(90, 160), {0, 255, 0})) << "nothing left where the object stands";
  bool greenAbove = false;
  for (int y = 0; y < 150; ++y) greenAbove = greenAbove || OffscreenRender::Near(render.At(90, y), {0, 255, 0});
  EXPECT_TRUE(greenAbove);
  // The offset belongs to the renderer; the transform must still report the position it was given.
  EXPECT_EQ(box->transform().position(), glm::vec3(0, 0, 5));
  box->GetComponent<MeshRenderer>()->SetDrawOffset(glm::vec3(0.0f));
  render.Frame();
  EXPECT_TRUE(OffscreenRender::Near(render.At(90, 160), {0, 255, 0}));
}

}  // namespace
