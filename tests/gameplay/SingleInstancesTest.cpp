#include <gtest/gtest.h>

#include "gameplay/SoundManager.h"
#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "gameplay/EffectManager.h"
#include "gameplay/GameManager.h"
#include "gameplay/GameScene.h"
#include "gameplay/GameSceneRes.h"
#include "gameplay/NoteManager.h"
#include "gameplay/TouchLogic.h"
#include "player/PlayerLocalData.h"

namespace {

// An engine goes away without lifecycle calls; the controllers of its game scene must not
// outlive it as dangling instances that the next engine's code would reach.
TEST(SingleInstancesTest, NoControllerOfAnEngineThatIsGoneIsReachable) {
  {
    engine::Engine engine;
    engine::HeadlessRunner runner(engine, 60);
    PlayerLocalData::InitData();
    GameScene::Register(engine.scenes());
    engine.scenes().LoadScene(GameScene::kName);
    runner.Step();
    ASSERT_NE(GameManager::Instance(), nullptr);
    ASSERT_NE(NoteManager::Instance(), nullptr);
    ASSERT_NE(TouchLogic::Instance(), nullptr);
  }
  engine::Engine next;
  EXPECT_EQ(GameManager::Instance(), nullptr);
  EXPECT_EQ(NoteManager::Instance(), nullptr);
  EXPECT_EQ(TouchLogic::Instance(), nullptr);
  EXPECT_EQ(EffectManager::Instance(), nullptr);
  EXPECT_EQ(GameSceneRes::Instance(), nullptr);
  EXPECT_EQ(SoundManager::Instance(), nullptr);
}

}  // namespace
