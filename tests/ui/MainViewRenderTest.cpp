#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/render/Camera.h"
#include "engine/render/OffscreenRender.h"
#include "engine/render/Screen.h"
#include "engine/render/Screenshot.h"
#include "engine/ui/ScrollRect.h"
#include "ui/MenuFixture.h"

namespace {

class MainViewRenderTest : public MenuFixture {};

// Rows scrolled past the viewport's top edge are cut there: the tab bar above looks the same with a
// full list half a row into its scroll as with an empty tab.
TEST_F(MainViewRenderTest, RowsAreCutAtTheViewportsEdge) {
  OffscreenRender render(engine(), 720, 1280);
  ASSERT_TRUE(render.ok());
  SetUpMenu(Songs(40));
  engine::GameObject* cam = engine::GameObject::Create("Camera");
  auto* camera = cam->AddComponent<engine::Camera>();
  camera->SetClearFlags(engine::CameraClearFlags::SolidColor);
  camera->SetBackgroundColor({0.2f, 0.3f, 0.5f, 1.0f});
  auto* view = dynamic_cast<MainView*>(manager->ShowPanel(UIType::MAIN, false));
  ASSERT_NE(view, nullptr);
  for (int i = 0; i < 90; ++i) render.Frame();  // past the rows' entry animation
  SongListView* list = view->songListView.Get();
  list->scrollRect()->SetScrollOffset(list->itemSizeDelta.y * 0.5f);
  render.Frame();
  if (const char* dir = std::getenv("TEMPOSIGHT_SHOT_DIR")) engine::Screenshot::CaptureToPng(std::string(dir) + "/menu.png");
  // Between the first two tabs, and just above the viewport.
  const glm::ivec2 probes[] = {{123, 440}, {360, 466}, {20, 466}};
  glm::ivec3 withRows[3];
  for (int i = 0; i < 3; ++i) withRows[i] = render.At(probes[i].x, probes[i].y);
  view->FavSongBtnClick();
  ASSERT_EQ(list->listCount, 0);
  render.Frame();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(OffscreenRender::Near(withRows[i], render.At(probes[i].x, probes[i].y), 2)) << "probe " << i;
  }
}

// On a landscape window the menu keeps its portrait column, centred, over the whole height.
TEST_F(MainViewRenderTest, ALandscapeWindowKeepsTheColumnCentred) {
  OffscreenRender render(engine(), 1280, 720);
  ASSERT_TRUE(render.ok());
  SetUpMenu(Songs(40));
  engine::Screen::Get().SetSize(1280, 720);
  engine::GameObject* cam = engine::GameObject::Create("Camera");
  auto* camera = cam->AddComponent<engine::Camera>();
  camera->SetClearFlags(engine::CameraClearFlags::SolidColor);
  camera->SetBackgroundColor({0.2f, 0.3f, 0.5f, 1.0f});
  auto* view = dynamic_cast<MainView*>(manager->ShowPanel(UIType::MAIN, false));
  ASSERT_NE(view, nullptr);
  for (int i = 0; i < 90; ++i) render.Frame();
  if (const char* dir = std::getenv("TEMPOSIGHT_SHOT_DIR")) engine::Screenshot::CaptureToPng(std::string(dir) + "/menu-landscape.png");
  glm::vec2 corners[4];
  engine::RectTransform::Of(view->buttom.Get())->GetCanvasCorners(corners);
  EXPECT_NEAR(corners[0].x, -360.0f, 0.5f);
  EXPECT_NEAR(corners[2].x, 360.0f, 0.5f);
  // The bar stands on the window's bottom edge, the top bar below its top edge.
  engine::Canvas* canvas = engine::RectTransformUtility::RootCanvasOf(view->buttom.Get()->transform());
  EXPECT_NEAR(corners[0].y, -canvas->canvasSize().y * 0.5f, 0.5f);
  EXPECT_GT(ScreenCentre(Child(view->gameObject(), "SetBtnClick")).y, 600.0f);
}

}  // namespace
