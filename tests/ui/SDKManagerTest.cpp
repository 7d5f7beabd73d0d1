/*
 * Checks how services live as components on the SDKManager's root object: set up once, found
 * through a static slot, and released when the application quits. The services here write their
 * Init and Release calls to a shared log, from which the tests read number and order. The fixture
 * gives each test its own engine with an empty scene, while the last test makes two engines in
 * turn to show that static state does not outlive the first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"
#include "ui/SDKManager.h"
#include "base/Singleton.h"

using VorniskTools::SDKManager;
using VorniskTools::Singleton;

namespace {

// The log is global because AddSingleton creates the services and is passed no object they could
// report to. Being shared by the tests, it is cleared in SetUp.
std::vector<std::string> g_calls;

class FirstService : public Singleton<FirstService> {
 public:
  void Init() override { g_calls.push_back("first:Init"); }
  void Release() override { g_calls.push_back("first:Release"); }
};

class SecondService : public Singleton<SecondService> {
 public:
  void Init() override { g_calls.push_back("second:Init"); }
  void Release() override { g_calls.push_back("second:Release"); }
};

// It overrides neither Init nor Release and so logs nothing; it serves to test the instance slot
// without a manager.
class PlainService : public Singleton<PlainService> {};

class SDKManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    engine.scenes().CreateEmptyScene("Start");
  }
  engine::Engine engine;
  // The runner is built from the engine, so it has to be declared after it; members are destroyed
  // in reverse order, which ends the runner first.
  engine::HeadlessRunner runner{engine, 60};
};

TEST_F(SDKManagerTest, SingletonIsEmptyUntilSetAndKeepsTheFirstInstance) {
  EXPECT_EQ(PlainService::GetInstance(), nullptr);
  engine::GameObject* a = engine::GameObject::Create("A");
  engine::GameObject* b = engine::GameObject::Create("B");
  auto* first = a->AddComponent<PlainService>();
  auto* second = b->AddComponent<PlainService>();
  PlainService::SetInstance(first);
  // The slot is taken while the first instance lives, so this call changes nothing.
  PlainService::SetInstance(second);
  EXPECT_EQ(PlainService::GetInstance(), first);

  // A destroyed instance answers null, and the slot can be taken again.
  engine.world().DestroyImmediate(a);
  EXPECT_EQ(PlainService::GetInstance(), nullptr);
  PlainService::SetInstance(second);
  EXPECT_EQ(PlainService::GetInstance(), second);
}

TEST_F(SDKManagerTest, AddSingletonAttachesOnceAndInitialisesOnce) {
  SDKManager* manager = SDKManager::Create();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(SDKManager::Create(), manager);
  engine::GameObject* root = SDKManager::RootObject();
  ASSERT_EQ(root, manager->gameObject());
  EXPECT_EQ(root->name(), "SDKManager");

  FirstService* added = SDKManager::AddSingleton<FirstService>();
  // The second call must return the existing component. The checks below add that the root carries
  // one such component and that Init was logged once.
  EXPECT_EQ(SDKManager::AddSingleton<FirstService>(), added);
  EXPECT_EQ(FirstService::GetInstance(), added);
  EXPECT_EQ(added->gameObject(), root);
  EXPECT_EQ(root->GetComponents<FirstService>().size(), 1u);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"first:Init"}));
}

TEST_F(SDKManagerTest, QuitReleasesInReverseOrderOnce) {
  SDKManager::Create();
  SDKManager::AddSingleton<FirstService>();
  SDKManager::AddSingleton<SecondService>();
  // Clearing drops the two Init entries, so the log then compared holds nothing but the releases.
  g_calls.clear();
  engine.Quit();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"second:Release", "first:Release"}));
  EXPECT_EQ(SDKManager::PendingReleaseCount(), 0u);
  // A second quit broadcast (another engine's, a repeated signal) releases nothing again.
  engine.world().BroadcastApplicationQuit();
  EXPECT_EQ(g_calls.size(), 2u);
}

TEST_F(SDKManagerTest, RootAndServicesSurviveSceneLoads) {
  // The scene's builder is empty, so whatever is found after the load must have been carried over
  // from before.
  engine.scenes().Register("Game", [](engine::Scene&) {});
  SDKManager::Create();
  FirstService* service = SDKManager::AddSingleton<FirstService>();
  engine.scenes().LoadScene("Game");
  runner.Step(2);
  EXPECT_EQ(FirstService::GetInstance(), service);
  EXPECT_EQ(engine::GameObject::Find("SDKManager"), SDKManager::RootObject());
}

TEST_F(SDKManagerTest, ASecondManagerStaysInert) {
  SDKManager* manager = SDKManager::Create();
  SDKManager::AddSingleton<FirstService>();
  // The count is compared with its earlier value and not with a fixed number, so the test does not
  // depend on how many services the manager itself adds.
  const size_t pending = SDKManager::PendingReleaseCount();
  engine::GameObject* other = engine::GameObject::Create("Other");
  other->AddComponent<SDKManager>();
  EXPECT_EQ(SDKManager::RootObject(), manager->gameObject());
  EXPECT_EQ(SDKManager::PendingReleaseCount(), pending);
}

TEST(SDKManagerFreshEngineTest, NothingOfAnEarlierEngineSurvives) {
  {
    // The inner scope destroys this engine without a call to Quit, so the cleanup checked below
    // has to come from its destruction.
    engine::Engine first;
    first.scenes().CreateEmptyScene("Start");
    SDKManager::Create();
    SDKManager::AddSingleton<FirstService>();
    ASSERT_NE(FirstService::GetInstance(), nullptr);
  }
  engine::Engine second;
  second.scenes().CreateEmptyScene("Start");
  EXPECT_EQ(FirstService::GetInstance(), nullptr);
  EXPECT_EQ(SDKManager::RootObject(), nullptr);
  // The number of waiting releases is then compared with the new root's components less one for
  // the manager itself: a root with just the manager gives 1 - 1 = 0. A service left waiting from
  // the first engine would make the count too high.
  SDKManager* manager = SDKManager::Create();
  EXPECT_NE(manager, nullptr);
  // Only this root's own services wait for release.
  EXPECT_EQ(SDKManager::PendingReleaseCount(), manager->gameObject()->components().size() - 1);
}

}  // namespace
