/*
 * Checks what becomes of things added while other things die, and that reparenting keeps a world
 * scale. Spawners push weak handles into a shared vector from their teardown hooks. One owner goes
 * through the deferred path and eight through a scene unload, after which the handles show whether
 * an addition outlived its object.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"

using namespace engine;

namespace {

class Marker : public Component {};

// Leaves something behind when it goes: a component on its own (dying) object and a new object.
class Spawner : public Component {
 public:
  explicit Spawner(std::vector<Ref<Component>>* added) : added_(added) {}
  void OnDisable() override { added_->emplace_back(gameObject()->AddComponent<Marker>()); }
  void OnDestroy() override {
    added_->emplace_back(gameObject()->AddComponent<Marker>());
    GameObject::Create("Leftover")->AddComponent<Marker>();
  }

 private:
  std::vector<Ref<Component>>* added_;
};

TEST(DestructionTest, HooksMayAddComponentsAndObjectsWhileTheirObjectDies) {
  Engine engine;
  HeadlessRunner runner(engine);
  Scene* scene = &engine.scenes().CreateEmptyScene("Level");
  std::vector<Ref<Component>> added;
  for (int i = 0; i < 8; ++i) GameObject::Create("Dying")->AddComponent<Spawner>(&added);
  GameObject* deferred = GameObject::Create("Deferred");
  deferred->AddComponent<Spawner>(&added);
  Destroy(deferred);
  runner.Step();
  ASSERT_EQ(added.size(), 2u);
  engine.world().DestroySceneObjects(scene);
  // Each of the eight dying objects adds a Marker in OnDisable and another in OnDestroy, so 8 * 2
  // = 16 join the two from Deferred.
  EXPECT_EQ(added.size(), 2u + 16u);
  for (const Ref<Component>& marker : added) EXPECT_FALSE(marker) << "added to a dying object: dies with it";
  // What OnDestroy created during the unload was destroyed with the scene as well.
  EXPECT_EQ(GameObject::Find("Dying"), nullptr);
  EXPECT_EQ(engine.world().Roots(scene).size(), 0u);
}

TEST(DestructionTest, ReparentingUnderAMirroredParentKeepsTheWorldScale) {
  Engine engine;
  engine.scenes().CreateEmptyScene("Level");
  GameObject* mirror = GameObject::Create("Mirror");
  mirror->transform().SetLocalScale({-1, 2, 1});
  GameObject* child = GameObject::Create("Child");
  child->transform().SetLocalScale({2, 2, 2});
  child->transform().SetParent(&mirror->transform(), true);
  // Parent and child axes line up, so the local scale is the world scale divided by the mirror's:
  // 2 / -1, 2 / 2 and 2 / 1.
  EXPECT_EQ(child->transform().localScale(), glm::vec3(-2, 1, 2));
  EXPECT_EQ(child->transform().lossyScale(), glm::vec3(2, 2, 2));
}

}  // namespace
