#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/render/Camera.h"
#include "engine/render/OffscreenRender.h"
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
  const glm::ivec2 probes[] = {{159, 440}, {360, 466}, {20, 466}};
  glm::ivec3 withRows[3];
  for (int i = 0; i < 3; ++i) withRows[i] = render.At(probes[i].x, probes[i].y);
  view->FavSongBtnClick();
  ASSERT_EQ(list->listCount, 0);
  render.Frame();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(OffscreenRender::Near(withRows[i], render.At(probes[i].x, probes[i].y), 2)) << "probe " << i;
  }
}

}  // namespace
