/*
 * Checks the table of panel kinds: their names, their asset names, which of them are stacked and
 * what each one builds. The tests count from 0 to kCount - 1 and cast each number to UIType, so a
 * newly added kind is covered without a change to the loops. The table checks are plain tests,
 * while the one that builds panels uses the fixture for its content and UIManager.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "content/ContentFixture.h"
#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"
#include "engine/io/Resources.h"
#include "engine/render/Screen.h"
#include "engine/ui/CanvasGroup.h"
#include "player/PlayerLocalData.h"
#include "ui/UIBase.h"
#include "ui/UIManager.h"
#include "ui/UIType.h"

namespace {

class PanelTableTest : public ContentFixture {
 protected:
  void SetUp() override {
    engine::Screen::Get().SetSize(720, 1280);
    PlayerLocalData::InitData();
    ui = UIManager::Instance();
    runner.Step();
  }

  engine::HeadlessRunner runner{engine(), 60};
  UIManager* ui = nullptr;
};

TEST(PanelTable, EveryKindHasItsOwnNameThatReadsBackAndUnknownNamesAreRefused) {
  std::set<std::string> names;
  for (int i = 0; i < UITypes::kCount; ++i) {
    const auto type = static_cast<UIType>(i);
    const std::string name(UITypes::Name(type));
    ASSERT_FALSE(name.empty()) << i;
    // Insert reports false for a name already in the set, which is how two kinds sharing a name
    // are caught.
    EXPECT_TRUE(names.insert(name).second) << name << " twice";
    EXPECT_EQ(UITypes::FromName(name), type) << name;
  }
  EXPECT_EQ(UITypes::FromName(""), std::nullopt);
  EXPECT_EQ(UITypes::FromName("main"), std::nullopt) << "names are exact";
  // kCount is one past the last kind, so it stands for an out-of-range value: it must give an
  // empty name and count as not stacked.
  EXPECT_EQ(UITypes::Name(static_cast<UIType>(UITypes::kCount)), "");
  EXPECT_FALSE(UITypes::IsStacked(static_cast<UIType>(UITypes::kCount)));
}

TEST(PanelTable, TheBackKeyClosesTheStackedPanelsOnly) {
  // Pinned: a panel moving in or out of this set changes what the back key does in every menu.
  const std::set<std::string> stacked = {"SETTING", "REMOVESONG", "COINSHOP", "CALIBRATION",
                                         "MOREGAME", "RANK", "ADDSONG", "TASK", "CONTROLS"};
  for (int i = 0; i < UITypes::kCount; ++i) {
    const auto type = static_cast<UIType>(i);
    const std::string name(UITypes::Name(type));
    // The comparison works both ways: a stacked kind that is not listed fails, and so does a
    // listed one that is not stacked.
    EXPECT_EQ(UITypes::IsStacked(type), stacked.count(name) == 1) << name;
  }
}

// The builder of each row makes the row's panel: a hidden root named after the asset, carrying a
// panel component that holds the root's canvas group (and its frame, for those that scale one).
TEST_F(PanelTableTest, EveryRowBuildsItsPanelHiddenUnderItsAssetName) {
  std::set<std::string> assets;
  for (int i = 0; i < UITypes::kCount; ++i) {
    const auto type = static_cast<UIType>(i);
    // Asset names are looked up by the kind's number, so their order must follow the enum.
    const std::string& asset = UITypes::AssetNames()[static_cast<size_t>(i)];
    SCOPED_TRACE(std::string(UITypes::Name(type)) + " " + asset);
    EXPECT_TRUE(assets.insert(asset).second) << "asset named twice";
    engine::GameObject* root = engine::Resources::InstantiatePrefab(UIManager::uiPath + asset, ui->transform());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name(), asset);
    EXPECT_FALSE(root->activeSelf());
    auto* panel = root->GetComponent<UIBase>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->canvasGroup.Get(), root->GetComponent<engine::CanvasGroup>());
    // MAIN is left out of the frame check; each other kind must have a bgform named "Frame".
    if (type != UIType::MAIN) {
      ASSERT_NE(panel->bgform.Get(), nullptr);
      EXPECT_EQ(panel->bgform.Get()->name(), "Frame");
    }
    // The panel is destroyed at once, so the next one is built without its predecessors still
    // under the UI root.
    engine().world().DestroyImmediate(root);
  }
}

}  // namespace
