/*
 * Draws three small panels one after the other into a 360 x 640 offscreen target and samples
 * single pixels to see that two of their buttons were painted. The pixel checks run with or
 * without the picture directory; the rating prompt has only its picture. Each panel needs some
 * frames before it is looked at.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "content/ContentFixture.h"
#include "engine/core/GameObject.h"
#include "engine/io/Resources.h"
#include "engine/render/OffscreenRender.h"
#include "player/PlayerLocalData.h"
#include "ui/RatePanel.h"
#include "ui/UIManager.h"

namespace {

// The coin shop, the rating prompt and the policy notice drawn on the offscreen driver. Set
// TEMPOSIGHT_SHOT_DIR to keep the pictures.
class SmallPanelsScreenshotTest : public ContentFixture {
 protected:
  void Frames(int n) {
    for (int i = 0; i < n; ++i) render.Frame();
  }
  void Shot(const std::string& name) {
    // Writes nothing when the variable is unset.
    if (const char* dir = std::getenv("TEMPOSIGHT_SHOT_DIR")) engine::Screenshot::CaptureToPng(std::string(dir) + "/" + name + ".png");
  }
  // A button's face at a canvas point (720 x 1280 drawn at half scale).
  glm::ivec3 AtCanvas(float x, float y) const {
    // Starts from the middle of the target and flips y, which grows upwards on the canvas: (-120,
    // -190) becomes pixel (120, 415).
    return render.At(static_cast<int>(180 + x / 2), static_cast<int>(320 - y / 2));
  }
  // Wide colour ranges instead of one exact value, so shading on the button does not matter.
  static bool Orange(glm::ivec3 c) { return c.x > 200 && c.y > 100 && c.y < 200 && c.z < 90; }
  static bool Green(glm::ivec3 c) { return c.y > 150 && c.y > c.x + 40 && c.y > c.z + 40; }

  OffscreenRender render{engine(), 360, 640};
};

TEST_F(SmallPanelsScreenshotTest, CoinShopRatingAndPolicyAreDrawn) {
  ASSERT_TRUE(render.ok());
  PlayerLocalData::InitData();
  PlayerLocalData::SetCoin(2480);
  UIManager* ui = UIManager::Instance();
  ui->ShowPanel(UIType::COINSHOP, false);
  Frames(3);
  Shot("coinshop");
  EXPECT_TRUE(Orange(AtCanvas(-120.0f, -190.0f))) << "the video button";
  ui->HideAllPanel(false);

  PlayerLocalData::SetRate(0);
  dynamic_cast<RatePanel*>(ui->ShowPanel(UIType::RATE, false))->SetIsExit(false);
  Frames(80);
  Shot("rate");
  ui->HideAllPanel(false);

  // Instantiated straight from its prefab under the UI manager's object, not through ShowPanel
  // like the two before.
  engine::Resources::InstantiatePrefab(UIManager::uiPath + "ProtocolPanel", &ui->gameObject()->transform());
  Frames(3);
  Shot("protocol");
  EXPECT_TRUE(Green(AtCanvas(-100.0f, -220.0f))) << "the accept button";
}

}  // namespace
