/*
 * Drives the static event buses from the outside: Probe components own the listeners, the
 * callbacks append to the fixture's list of calls, and the tests compare that list with what a
 * post should have reached. The argument types after the event type select a separate bus with its
 * own lists, which is why the fixture has to empty several of them. Owners live in the scene
 * opened by the fixture, so destroying one or loading another scene shows how a bus treats
 * listeners whose owner is gone. The last tests cover callbacks that throw or that change a list
 * while it is being posted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"
#include "base/EventManager.h"
#include "base/GameSceneEvent.h"
#include "base/MainSceneEvent.h"

using engine::Component;
using engine::GameObject;

namespace {

// Adds nothing to Component; the buses need some component as the owner of a listener.
struct Probe : Component {};

class EventManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lists are static and outlive a test, while the callbacks point into the fixture that
    // registered them. One left behind would write to a fixture that has already been destroyed.
    EventManager<GameSceneEvent>::SetListeners({});
    EventManager<GameSceneEvent, bool>::SetListeners({});
    EventManager<GameSceneEvent, int>::SetListeners({});
    EventManager<MainSceneEvent>::SetListeners({});
    engine.scenes().CreateEmptyScene("Game");
  }
  Probe* MakeOwner(const std::string& name) { return GameObject::Create(name)->AddComponent<Probe>(); }

  engine::Engine engine;
  // Must stay below engine: members are built in order of declaration, and the runner is given the
  // engine.
  engine::HeadlessRunner runner{engine};
  std::vector<std::string> calls;
};

using Bus = EventManager<GameSceneEvent>;
using BoolBus = EventManager<GameSceneEvent, bool>;
using IntBus = EventManager<GameSceneEvent, int>;

TEST_F(EventManagerTest, PostWithoutRegistrationsDoesNothing) {
  Bus::PostNotification(GameSceneEvent::AddStar, nullptr);
  EXPECT_TRUE(Bus::Listeners().empty()) << "a post must not create a list";
}

TEST_F(EventManagerTest, CallbacksRunInRegistrationOrderAndTwiceWhenRegisteredTwice) {
  Probe* a = MakeOwner("a");
  Probe* b = MakeOwner("b");
  // Owner a registers on both sides of b, so a bus that grouped callbacks by owner would give a1,
  // a2, b and fail.
  Bus::AddListener(GameSceneEvent::AddStar, a, [&](Component*) { calls.push_back("a1"); });
  Bus::AddListener(GameSceneEvent::AddStar, b, [&](Component*) { calls.push_back("b"); });
  Bus::AddListener(GameSceneEvent::AddStar, a, [&](Component*) { calls.push_back("a2"); });
  Bus::PostNotification(GameSceneEvent::AddStar, a);
  EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b", "a2"}));
}

TEST_F(EventManagerTest, ArgumentsAndSenderReachTheCallback) {
  Probe* owner = MakeOwner("o");
  Component* seenSender = nullptr;
  int seen = 0;
  IntBus::AddListener(GameSceneEvent::MinusHP, owner, [&](Component* s, int n) {
    seenSender = s;
    seen = n;
  });
  IntBus::PostNotification(GameSceneEvent::MinusHP, owner, 1);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(seenSender, owner);
}

TEST_F(EventManagerTest, BusesAreIndependent) {
  Probe* owner = MakeOwner("o");
  BoolBus::AddListener(GameSceneEvent::GameStart, owner, [&](Component*, bool) { calls.push_back("bool"); });
  Bus::PostNotification(GameSceneEvent::GameStart, owner);
  EXPECT_TRUE(calls.empty());
  Bus::AddListener(GameSceneEvent::GameStart, owner, [&](Component*) { calls.push_back("plain"); });
  // Takes away the plain listener only; the bool one registered by the same owner still answers
  // the post that follows.
  Bus::RemoveListener(owner);
  BoolBus::PostNotification(GameSceneEvent::GameStart, owner, false);
  EXPECT_EQ(calls, std::vector<std::string>{"bool"}) << "RemoveListener on one bus keeps the other's";
  EXPECT_EQ(Bus::Listeners().count(GameSceneEvent::GameStart), 1u) << "an emptied list stays";
  EXPECT_TRUE(Bus::Listeners().at(GameSceneEvent::GameStart).empty());
}

TEST_F(EventManagerTest, DeadOwnersAreSkippedThenDroppedAtSceneUnload) {
  Probe* dead = MakeOwner("dead");
  Probe* alive = MakeOwner("alive");
  // Keeps this owner through the scene change below. Without it both owners would be gone and the
  // unload could not be seen to spare a living one.
  engine::DontDestroyOnLoad(alive->gameObject());
  Bus::AddListener(GameSceneEvent::AddStar, dead, [&](Component*) { calls.push_back("dead"); });
  Bus::AddListener(GameSceneEvent::GetCoin, dead, [&](Component*) { calls.push_back("dead-coin"); });
  Bus::AddListener(GameSceneEvent::AddStar, alive, [&](Component*) { calls.push_back("alive"); });
  engine::Destroy(dead->gameObject());
  // The step lies between the destroy request and the post, so that the owner is gone by the time
  // the bus looks at it.
  runner.Step();
  Bus::PostNotification(GameSceneEvent::AddStar, nullptr);
  EXPECT_EQ(calls, std::vector<std::string>{"alive"});
  EXPECT_EQ(Bus::Listeners().at(GameSceneEvent::AddStar).size(), 2u) << "skipped, not yet dropped";

  engine.scenes().CreateEmptyScene("Next");  // unloads "Game"
  // Of the two AddStar entries only the surviving owner's is left. Unlike RemoveListener, which
  // leaves an empty list behind, the unload also removes the key of a list with no living owner.
  EXPECT_EQ(Bus::Listeners().at(GameSceneEvent::AddStar).size(), 1u);
  EXPECT_EQ(Bus::Listeners().count(GameSceneEvent::GetCoin), 0u) << "all-dead list is gone";
}

TEST_F(EventManagerTest, RemoveCallbackOnlyTouchesThatEvent) {
  Probe* owner = MakeOwner("o");
  Bus::AddListener(GameSceneEvent::AddStar, owner, [&](Component*) { calls.push_back("star"); });
  Bus::AddListener(GameSceneEvent::GetCoin, owner, [&](Component*) { calls.push_back("coin"); });
  Bus::RemoveCallback(GameSceneEvent::AddStar, owner);
  Bus::PostNotification(GameSceneEvent::AddStar, owner);
  Bus::PostNotification(GameSceneEvent::GetCoin, owner);
  EXPECT_EQ(calls, std::vector<std::string>{"coin"});
}

TEST_F(EventManagerTest, ChangingAListDuringItsOwnPostEndsThePostWithAnError) {
  Probe* owner = MakeOwner("o");
  // The post below passes the owner as sender, so self is a valid owner for the nested
  // registration.
  Bus::AddListener(GameSceneEvent::AddStar, owner, [&](Component* self) {
    calls.push_back("first");
    Bus::AddListener(GameSceneEvent::AddStar, self, [](Component*) {});
  });
  Bus::AddListener(GameSceneEvent::AddStar, owner, [&](Component*) { calls.push_back("second"); });
  // The error reaches the poster, so the callbacks behind the failing one are not run and the list
  // keeps its two entries.
  EXPECT_THROW(Bus::PostNotification(GameSceneEvent::AddStar, owner), std::logic_error);
  EXPECT_EQ(calls, std::vector<std::string>{"first"});
  EXPECT_EQ(Bus::Listeners().at(GameSceneEvent::AddStar).size(), 2u) << "the change was refused";
  // Another event's list may change during a post.
  Bus::AddListener(GameSceneEvent::GetCoin, owner, [&](Component*) {
    Bus::AddListener(GameSceneEvent::GetHp, owner, [](Component*) {});
  });
  EXPECT_NO_THROW(Bus::PostNotification(GameSceneEvent::GetCoin, owner));
}

TEST_F(EventManagerTest, ThrowingCallbackEndsThePost) {
  Probe* owner = MakeOwner("o");
  Bus::AddListener(GameSceneEvent::AddStar, owner, [](Component*) { throw std::runtime_error("boom"); });
  Bus::AddListener(GameSceneEvent::AddStar, owner, [&](Component*) { calls.push_back("never"); });
  // The callback's own exception type comes out of the post, neither swallowed nor replaced.
  EXPECT_THROW(Bus::PostNotification(GameSceneEvent::AddStar, owner), std::runtime_error);
  EXPECT_TRUE(calls.empty());
  // The bus is usable afterwards: the failed post left no list marked as posting.
  EXPECT_NO_THROW(Bus::RemoveListener(owner));
}

}  // namespace
