/*
 * Follows one asynchronous scene load from being held back to activation, checking that the old
 * scene stays whole until the switch and that only its persistent object survives it.
 */
#include <gtest/gtest.h>

#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"

using namespace engine;

TEST(SceneManagerTest, HeldActivationStopsAtNinetyPercent) {
  Engine engine;
  HeadlessRunner runner(engine);
  engine.scenes().Register("Game", [](Scene&) { GameObject::Create("GameRoot"); });
  engine.scenes().CreateEmptyScene("Start");
  GameObject* startObject = GameObject::Create("StartRoot");
  GameObject* kept = GameObject::Create("Kept");
  DontDestroyOnLoad(kept);
  Ref<GameObject> startRef(startObject);

  std::vector<std::string> unloaded;
  engine.scenes().AddSceneUnloadedListener([&](Scene& s) { unloaded.push_back(s.name()); });

  auto op = engine.scenes().LoadSceneAsync("Game");
  op->allowSceneActivation = false;
  // Far more frames than the load needs, to show that progress rests at 0.9 for as long as
  // activation is withheld.
  runner.Step(20);
  EXPECT_FLOAT_EQ(op->progress(), 0.9f);
  EXPECT_FALSE(op->isDone());
  EXPECT_EQ(engine.scenes().activeScene()->name(), "Start");
  EXPECT_TRUE(unloaded.empty());

  bool completed = false;
  // Assigned while the load is already waiting; the callback must still run in the frame that
  // activates the scene.
  op->completed = [&] { completed = true; };
  op->allowSceneActivation = true;
  runner.Step();
  EXPECT_TRUE(op->isDone());
  EXPECT_TRUE(completed);
  EXPECT_EQ(engine.scenes().activeScene()->name(), "Game");
  EXPECT_EQ(unloaded, std::vector<std::string>{"Start"});
  EXPECT_FALSE(startRef);
  EXPECT_NE(GameObject::Find("GameRoot"), nullptr);
  EXPECT_EQ(GameObject::Find("Kept"), kept) << "persistent objects survive the load";
}
