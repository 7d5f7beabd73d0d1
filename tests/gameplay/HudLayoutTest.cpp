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
#include "gameplay/GameScene.h"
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
  for (const glm::ivec2 size : {glm::ivec2(540, 960), glm::ivec2(720, 1280), glm::ivec2(1280, 720)}) {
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

// The live board of an online run takes the score's place: its four rows stay clear of each other
// and of every other element of the HUD, and on the screen, at the same three shapes.
TEST(HudLayoutTest, TheBattleBoardCoversNothingOfTheHud) {
  for (const glm::ivec2 size : {glm::ivec2(540, 960), glm::ivec2(720, 1280), glm::ivec2(1280, 720)}) {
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
