#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasWalker.h"
#include "engine/ui/Text.h"
#include "gameplay/GameScene.h"
#include "gameplay/GameplayFixture.h"
#include "gameplay/HudLayout.h"
#include "content/DownloadMgr.h"
#include "meta/BattleManager.h"
#include "meta/BattleUILogic.h"
#include "meta/BattleUserItem.h"
#include "player/PlayerLocalData.h"

namespace {

struct Box {
  glm::vec2 min{0.0f};
  glm::vec2 max{0.0f};
  bool Overlaps(const Box& o) const {
    return min.x < o.max.x && o.min.x < max.x && min.y < o.max.y && o.min.y < max.y;
  }
};

// The canvas boxes (canvas units, centre origin) of the HUD's elements, by object name, as drawn.
std::map<std::string, Box> HudBoxes() {
  std::map<std::string, Box> boxes;
  engine::GameObject* root = engine::GameObject::Find("Canvas");
  auto* canvas = root->GetComponent<engine::Canvas>();
  canvas->SetEnabled(true);
  engine::CanvasWalker::Walk(*canvas, [&](const engine::CanvasWalker::Node& node) {
    const glm::vec2 a = glm::vec2(node.toCanvas * glm::vec4(node.rect.min(), 0.0f, 1.0f));
    const glm::vec2 b = glm::vec2(node.toCanvas * glm::vec4(node.rect.max(), 0.0f, 1.0f));
    boxes[node.object->name()] = Box{glm::min(a, b), glm::max(a, b)};
  });
  return boxes;
}

// The game scene built on a fresh engine at a screen size, one frame in.
struct GameSceneAt {
  engine::Engine engine;
  engine::HeadlessRunner runner{engine, 60};
  explicit GameSceneAt(glm::ivec2 size) {
    engine::Screen::Get().SetSize(size.x, size.y);
    PlayerLocalData::InitData();
    GameScene::Register(engine.scenes());
    engine.scenes().LoadScene(GameScene::kName);
    runner.Step();
  }
};

// The HUD of a run at the shapes a player meets: phone portrait, a taller phone, a landscape
// window. The judgement labels (all in one place) must stay off the band above the sight where the
// next notes arrive.
TEST(HudLayoutTest, NothingOverlapsAndTheJudgementStaysOffTheHitZone) {
  for (const glm::ivec2 size : {glm::ivec2(540, 960), glm::ivec2(720, 1280), glm::ivec2(1280, 720), glm::ivec2(1920, 1080)}) {
    SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
    GameSceneAt scene(size);
    // Every heart shown, as the extra hit points of an endless run show them.
    for (int i = 1; i <= 5; ++i) engine::GameObject::FindIncludingInactive("Canvas/HP/HP" + std::to_string(i))->SetActive(true);
    const auto boxes = HudBoxes();
    std::vector<std::string> elements = {"Score", "Progress", "BtnPause", "FeverProgressBg", "ExtraBonus", "Combo"};
    for (int i = 1; i <= 5; ++i) elements.push_back("HP" + std::to_string(i));
    for (int i = 1; i <= 3; ++i) elements.push_back("Star" + std::to_string(i));
    for (const std::string& name : elements) ASSERT_TRUE(boxes.count(name)) << name;
    for (size_t i = 0; i < elements.size(); ++i) {
      for (size_t j = i + 1; j < elements.size(); ++j) {
        EXPECT_FALSE(boxes.at(elements[i]).Overlaps(boxes.at(elements[j]))) << elements[i] << " and " << elements[j];
      }
    }
    const glm::vec2 canvasSize = engine::GameObject::Find("Canvas")->GetComponent<engine::Canvas>()->canvasSize();
    for (const std::string& name : elements) {
      const Box& b = boxes.at(name);
      EXPECT_TRUE(b.min.x >= -canvasSize.x / 2 && b.max.x <= canvasSize.x / 2 && b.min.y >= -canvasSize.y / 2 &&
                  b.max.y <= canvasSize.y / 2)
          << name << " leaves the screen";
    }
    // The sight's row and the 300 units above it, across the lanes.
    const Box sight = boxes.at("Sight");
    const Box hitZone{{-360.0f, sight.min.y}, {360.0f, sight.max.y + 300.0f}};
    for (const char* label : {"Perfect", "Cool", "Miss"}) {
      ASSERT_TRUE(boxes.count(label)) << label;
      EXPECT_FALSE(boxes.at(label).Overlaps(hitZone)) << label << " covers the hit zone";
      for (const std::string& name : elements) {
        if (name != "Combo") continue;
        EXPECT_FALSE(boxes.at(label).Overlaps(boxes.at(name))) << label << " and " << name;
      }
    }
  }
}

// In a wide window the HUD is read at a glance: every element of its rows at least 12 pixels
// high on the screen, every text drawn at least 12 pixels tall, the rows at the screen's top
// corners rather than in a phone-wide column, and the sight where the column puts it.
TEST(HudLayoutTest, AWideWindowShowsTheRowsAtReadableSize) {
  constexpr float kMinPixels = 12.0f;
  for (const glm::ivec2 size : {glm::ivec2(1280, 720), glm::ivec2(1920, 1080)}) {
    SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
    GameSceneAt scene(size);
    for (int i = 1; i <= 5; ++i) engine::GameObject::FindIncludingInactive("Canvas/HP/HP" + std::to_string(i))->SetActive(true);
    engine::GameObject::FindIncludingInactive("Canvas/ReplayBanner/Banner")->SetActive(true);
    auto* canvas = engine::GameObject::Find("Canvas")->GetComponent<engine::Canvas>();
    const float pixels = canvas->scaleFactor();
    const auto boxes = HudBoxes();
    std::vector<std::string> elements = {"Score", "Progress", "ProgressBg", "BtnPause", "FeverProgress", "FeverProgressBg",
                                         "ExtraBonus", "Banner"};
    for (int i = 1; i <= 5; ++i) elements.push_back("HP" + std::to_string(i));
    for (int i = 1; i <= 3; ++i) elements.push_back("Star" + std::to_string(i));
    for (const std::string& name : elements) {
      ASSERT_TRUE(boxes.count(name)) << name;
      const glm::vec2 extent = (boxes.at(name).max - boxes.at(name).min) * pixels;
      EXPECT_GE(std::min(extent.x, extent.y), kMinPixels) << name << " is " << extent.x << " x " << extent.y << " px";
    }
    int texts = 0;
    engine::CanvasWalker::Walk(*canvas, [&](const engine::CanvasWalker::Node& node) {
      const auto* text = node.object->GetComponent<engine::Text>();
      if (!text) return;
      ++texts;
      const float height = static_cast<float>(text->fontSize()) * glm::length(glm::vec3(node.toCanvas[1])) * pixels;
      EXPECT_GE(height, kMinPixels) << node.object->name() << " is drawn " << height << " px tall";
    });
    EXPECT_GE(texts, 4) << "the score, the coins, the banner and the start prompt";
    // The hearts in the left quarter of the screen, the pause button in the right one.
    const glm::vec2 half = canvas->canvasSize() * 0.5f;
    EXPECT_LT(boxes.at("HP").max.x, -half.x / 2) << "the hearts stay in the column";
    EXPECT_GT(boxes.at("BtnPause").min.x, half.x / 2) << "the pause button stays in the column";
    // The play field does not move with the HUD.
    const glm::vec2 sight = (boxes.at("Sight").min + boxes.at("Sight").max) * 0.5f;
    EXPECT_NEAR(sight.x, 0.0f, 0.5f);
    EXPECT_NEAR(sight.y, GameScene::kSightY, 0.5f);
  }
}

// Upright and nearly square windows keep the column as built; wider ones grow the rows, never
// more than twice.
TEST(HudLayoutTest, TheRowsGrowOnlyInAWideWindow) {
  struct Case {
    int width, height;
    float scale;
  };
  for (const Case& c : {Case{720, 1280, 1.0f}, Case{1080, 1920, 1.0f}, Case{1000, 1000, 1.0f}, Case{1200, 1000, 1.0f},
                        Case{1024, 768, 1.5f}, Case{1280, 720, 2.0f}, Case{1920, 1080, 2.0f}, Case{2560, 1080, 2.0f},
                        Case{0, 0, 1.0f}}) {
    EXPECT_NEAR(HudLayout::RowScale(c.width, c.height), c.scale, 1e-4f) << c.width << "x" << c.height;
  }
  // Back to upright after a wide window, every row is home again.
  GameSceneAt scene({1280, 720});
  engine::Screen::Get().SetSize(720, 1280);
  scene.runner.Step();
  const auto boxes = HudBoxes();
  const Box& pause = boxes.at("BtnPause");
  EXPECT_NEAR((pause.min.x + pause.max.x) * 0.5f, 310.0f, 0.5f);
  EXPECT_NEAR(pause.max.x - pause.min.x, 72.0f, 0.5f);
  const Box& hearts = boxes.at("HP");
  EXPECT_NEAR((hearts.min.x + hearts.max.x) * 0.5f, -220.0f, 0.5f);
}

// A run in a wide window: what moves during play stays with the grown rows.
class WideHudRunTest : public GameplayFixture {
 protected:
  void SetUp() override {
    engine::Screen::Get().SetSize(1280, 720);
    GameplayFixture::SetUp();
  }
};

// A hit pulses the score and it settles at the rows' size again, not at the column's; the progress
// star runs along the grown bar, from its left end.
TEST_F(WideHudRunTest, TheScoreAndTheProgressStarStayWithTheGrownRows) {
  const float k = HudLayout::RowScale(1280, 720);
  ASSERT_GT(k, 1.0f);
  Play(Song("normal", 3, 20000));
  Start();
  runner.Step();
  const auto atStart = HudBoxes();
  ASSERT_TRUE(atStart.count("ProgressStar") && atStart.count("Progress"));
  const Box bar = atStart.at("Progress");
  const glm::vec2 star = (atStart.at("ProgressStar").min + atStart.at("ProgressStar").max) * 0.5f;
  EXPECT_NEAR(star.x, bar.min.x, 1.0f) << "the star starts at the bar's left end";
  EXPECT_NEAR(star.y, (bar.min.y + bar.max.y) * 0.5f, 1.0f);
  engine::GameObject* score = engine::GameObject::Find("Canvas/Canvas Dynamic/Score");
  ASSERT_NE(score, nullptr);
  Perfect();
  runner.Step();
  EXPECT_GT(score->transform().localScale().x, k) << "the hit pulses the score";
  for (int i = 0; i < 60; ++i) runner.Step();
  EXPECT_NEAR(score->transform().localScale().x, k, 1e-3f);
  EXPECT_NEAR(score->transform().localScale().y, k, 1e-3f);
  // Later in the song the star has moved along the bar and is still on it.
  for (int i = 0; i < 300; ++i) runner.Step();
  const auto later = HudBoxes();
  const glm::vec2 moved = (later.at("ProgressStar").min + later.at("ProgressStar").max) * 0.5f;
  EXPECT_GT(moved.x, star.x + 1.0f) << "the star follows the song";
  EXPECT_LE(moved.x, bar.max.x + 0.5f);
}

// The live board of an online run takes the score's place: its four rows stay clear of each other
// and of every other element of the HUD, and on the screen, at the same three shapes.
TEST(HudLayoutTest, TheBattleBoardCoversNothingOfTheHud) {
  for (const glm::ivec2 size : {glm::ivec2(540, 960), glm::ivec2(720, 1280), glm::ivec2(1280, 720), glm::ivec2(1920, 1080)}) {
    SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
    GameSceneAt scene(size);
    BattleManager::Instance()->Match(false);
    BattleUILogic* board = BattleUILogic::Instance();
    ASSERT_NE(board, nullptr);
    board->gameObject()->SetActive(true);
    board->InitBattleUsers();
    board->SetVisible(false);
    for (int i = 1; i <= 5; ++i) engine::GameObject::FindIncludingInactive("Canvas/HP/HP" + std::to_string(i))->SetActive(true);
    scene.runner.Step();
    const auto boxes = HudBoxes();
    EXPECT_FALSE(engine::GameObject::FindIncludingInactive("Canvas/Canvas Dynamic/Score")->activeSelf())
        << "the ordinary score is hidden in a battle";
    std::vector<Box> rows;
    auto* canvas = engine::GameObject::Find("Canvas")->GetComponent<engine::Canvas>();
    engine::CanvasWalker::Walk(*canvas, [&](const engine::CanvasWalker::Node& node) {
      if (!node.object->GetComponent<BattleUserItem>()) return;
      const glm::vec2 a = glm::vec2(node.toCanvas * glm::vec4(node.rect.min(), 0.0f, 1.0f));
      const glm::vec2 b = glm::vec2(node.toCanvas * glm::vec4(node.rect.max(), 0.0f, 1.0f));
      rows.push_back(Box{glm::min(a, b), glm::max(a, b)});
    });
    ASSERT_EQ(rows.size(), 4u);
    std::vector<std::string> elements = {"Progress", "BtnPause", "FeverProgressBg", "ExtraBonus", "Combo"};
    for (int i = 1; i <= 5; ++i) elements.push_back("HP" + std::to_string(i));
    for (int i = 1; i <= 3; ++i) elements.push_back("Star" + std::to_string(i));
    const glm::vec2 canvasSize = canvas->canvasSize();
    for (size_t r = 0; r < rows.size(); ++r) {
      for (size_t k = r + 1; k < rows.size(); ++k) EXPECT_FALSE(rows[r].Overlaps(rows[k])) << "rows " << r << " and " << k;
      for (const std::string& name : elements) {
        ASSERT_TRUE(boxes.count(name)) << name;
        EXPECT_FALSE(rows[r].Overlaps(boxes.at(name))) << "row " << r << " covers " << name;
      }
      EXPECT_TRUE(rows[r].min.x >= -canvasSize.x / 2 && rows[r].max.x <= canvasSize.x / 2 &&
                  rows[r].max.y <= canvasSize.y / 2)
          << "row " << r << " leaves the screen";
    }
    // The opponents' avatars are not waited for.
    DownloadMgr::Instance().ClearAllDownloads();
  }
}

}  // namespace
