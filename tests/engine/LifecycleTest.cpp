/*
 * Pins the order in which component hooks run and how objects are found, ordered, placed, cloned
 * and destroyed. Recorder components append "tag:hook" lines to the fixture's log through a global
 * pointer, and the tests compare the whole log after stepping a headless engine at 60 frames a
 * second. A step is what lets Start, the updates and deferred destruction happen, while Awake,
 * OnEnable and OnDisable can show up in the log without one. Comparing whole logs also catches
 * hooks that run too often.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"

using namespace engine;

namespace {

// Set from SetUp to TearDown, so that a Recorder needs only a tag and several of them write to one
// log in the order their hooks ran.
std::vector<std::string>* g_log = nullptr;

class Recorder : public Component {
 public:
  explicit Recorder(std::string tag) : tag_(std::move(tag)) {}
  void Awake() override { Add("Awake"); }
  void OnEnable() override { Add("OnEnable"); }
  void Start() override { Add("Start"); }
  void Update() override { Add("Update"); }
  void LateUpdate() override { Add("LateUpdate"); }
  void OnDisable() override { Add("OnDisable"); }
  void OnDestroy() override { Add("OnDestroy"); }

 private:
  void Add(const char* hook) { g_log->push_back(tag_ + ":" + hook); }
  std::string tag_;
};

class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log = &log;
    engine.scenes().CreateEmptyScene("Test");
  }
  void TearDown() override { g_log = nullptr; }
  std::vector<std::string> log;
  Engine engine;
  // Declared after engine because its initializer takes that member, and members are built in
  // declaration order.
  HeadlessRunner runner{engine, 60};
};

using Log = std::vector<std::string>;

TEST_F(LifecycleTest, HooksRunInOrderAcrossFrames) {
  GameObject* go = GameObject::Create("A");
  go->AddComponent<Recorder>("a");
  // Both hooks have run by the time AddComponent returns; Start waits for the first step.
  EXPECT_EQ(log, (Log{"a:Awake", "a:OnEnable"}));
  runner.Step(2);
  EXPECT_EQ(log, (Log{"a:Awake", "a:OnEnable", "a:Start", "a:Update", "a:LateUpdate", "a:Update",
                      "a:LateUpdate"}));
  log.clear();
  Destroy(go);
  EXPECT_TRUE(log.empty()) << "destroy is deferred to the end of the frame";
  runner.Step();
  // The frame that ends the object still gives it a full Update and LateUpdate; teardown comes
  // after them.
  EXPECT_EQ(log, (Log{"a:Update", "a:LateUpdate", "a:OnDisable", "a:OnDestroy"}));
}

TEST_F(LifecycleTest, InactiveObjectAwakesOnFirstActivation) {
  GameObject* go = GameObject::Create("A");
  go->SetActive(false);
  // The object is already inactive here, so even Awake is held back. Adding the component before
  // SetActive(false) would log Awake and OnEnable at once.
  go->AddComponent<Recorder>("a");
  runner.Step();
  EXPECT_TRUE(log.empty());
  go->SetActive(true);
  runner.Step();
  EXPECT_EQ(log, (Log{"a:Awake", "a:OnEnable", "a:Start", "a:Update", "a:LateUpdate"}));
  log.clear();
  go->SetActive(false);
  go->SetActive(true);
  // No step lies between the two calls and this check, so toggling an awake object must run its
  // hooks inside SetActive.
  EXPECT_EQ(log, (Log{"a:OnDisable", "a:OnEnable"})) << "Awake and Start never run twice";
}

TEST_F(LifecycleTest, ParentDeactivationDisablesChildren) {
  GameObject* parent = GameObject::Create("P");
  GameObject* child = GameObject::Create("C", &parent->transform());
  child->AddComponent<Recorder>("c");
  // Drops the Awake and OnEnable lines, leaving only what the parent's deactivation causes.
  log.clear();
  parent->SetActive(false);
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());
  EXPECT_EQ(log, (Log{"c:OnDisable"}));
  runner.Step();
  // The step adds nothing: a child that is active itself but sits under an inactive parent gets
  // neither Start nor Update.
  EXPECT_EQ(log, (Log{"c:OnDisable"}));
}

class Spawner : public Component {
 public:
  void Update() override {
    // Acts in the first Update only, since spawned stays set. The victim must be assigned before
    // that frame.
    if (spawned) return;
    spawned = GameObject::Create("Spawned");
    spawned->AddComponent<Recorder>("s");
    Destroy(victim);
  }
  GameObject* spawned = nullptr;
  GameObject* victim = nullptr;
};

TEST_F(LifecycleTest, ObjectsCreatedAndDestroyedDuringUpdate) {
  GameObject* victim = GameObject::Create("Victim");
  victim->AddComponent<Recorder>("v");
  auto* spawner = GameObject::Create("Spawner")->AddComponent<Spawner>();
  spawner->victim = victim;
  runner.Step();  // frame 1: v starts and updates; spawner creates s and destroys v
  // The victim was created first, so it updates before the spawner runs. Being destroyed in
  // mid-frame does not cost it its LateUpdate. The spawned object awakes inside the spawner's
  // Update but gets no Start, Update or LateUpdate until the next frame.
  EXPECT_EQ(log, (Log{"v:Awake", "v:OnEnable", "v:Start", "v:Update", "s:Awake", "s:OnEnable",
                      "v:LateUpdate", "v:OnDisable", "v:OnDestroy"}));
  log.clear();
  runner.Step();  // frame 2: s starts before its first Update
  EXPECT_EQ(log, (Log{"s:Start", "s:Update", "s:LateUpdate"}));
}

TEST_F(LifecycleTest, WeakHandlesAnswerDestroyed) {
  GameObject* go = GameObject::Create("A");
  Recorder* r = go->AddComponent<Recorder>("a");
  Ref<GameObject> objectRef(go);
  Ref<Recorder> componentRef(r);
  // A handle converted to the base type must follow the same component and turn false together
  // with the typed one.
  Ref<Component> baseRef = componentRef;
  EXPECT_TRUE(objectRef && componentRef && baseRef);
  Destroy(go);
  EXPECT_TRUE(objectRef) << "still alive until the end of the frame";
  runner.Step();
  EXPECT_FALSE(objectRef);
  EXPECT_FALSE(componentRef);
  EXPECT_FALSE(baseRef);
  EXPECT_EQ(objectRef.Get(), nullptr);
  EXPECT_EQ(GameObject::Find("A"), nullptr);
}

TEST_F(LifecycleTest, DestroyingAComponentKeepsTheObject) {
  GameObject* go = GameObject::Create("A");
  Recorder* r = go->AddComponent<Recorder>("a");
  Ref<Recorder> ref(r);
  Destroy(r);
  runner.Step();
  EXPECT_FALSE(ref);
  // The lookup on the living object must miss as well, not just the weak handle.
  EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);
  EXPECT_EQ(GameObject::Find("A"), go);
}

TEST_F(LifecycleTest, FindByNameAndPath) {
  GameObject* canvas = GameObject::Create("Canvas");
  GameObject* dyn = GameObject::Create("Canvas Dynamic", &canvas->transform());
  GameObject* score = GameObject::Create("Score", &dyn->transform());
  GameObject* hp = GameObject::Create("HP", &canvas->transform());
  GameObject* hp2 = GameObject::Create("HP2", &hp->transform());
  EXPECT_EQ(GameObject::Find("Canvas/Canvas Dynamic/Score"), score);
  EXPECT_EQ(canvas->transform().Find("HP/HP2"), &hp2->transform());
  // A bare name matches at any depth here: Score sits two levels below the root.
  EXPECT_EQ(GameObject::Find("Score"), score);
  EXPECT_EQ(GameObject::Find("Canvas/Nope"), nullptr);
  EXPECT_EQ(canvas->transform().Find("Canvas Dynamic/Score/Deeper"), nullptr);
  hp->SetActive(false);
  EXPECT_EQ(GameObject::Find("Canvas/HP/HP2"), nullptr) << "inactive objects are not found";
  // HP2 was never deactivated itself; its inactive parent alone hides it from Find.
  EXPECT_EQ(GameObject::FindIncludingInactive("Canvas/HP/HP2"), hp2);
  EXPECT_EQ(canvas->transform().Find("HP/HP2"), &hp2->transform()) << "transform paths see inactive";
}

TEST_F(LifecycleTest, SiblingOrder) {
  GameObject* p = GameObject::Create("P");
  GameObject* a = GameObject::Create("a", &p->transform());
  GameObject* b = GameObject::Create("b", &p->transform());
  GameObject* c = GameObject::Create("c", &p->transform());
  // The order goes from a, b, c to c, a, b, which puts a at index 1. Moving a to the end then
  // gives c, b, a, with b at 1 and a at 2.
  c->transform().SetAsFirstSibling();
  EXPECT_EQ(p->transform().GetChild(0), &c->transform());
  EXPECT_EQ(a->transform().GetSiblingIndex(), 1);
  a->transform().SetAsLastSibling();
  EXPECT_EQ(b->transform().GetSiblingIndex(), 1);
  EXPECT_EQ(a->transform().GetSiblingIndex(), 2);
}

TEST_F(LifecycleTest, WorldPositionThroughHierarchy) {
  GameObject* p = GameObject::Create("P");
  p->transform().SetLocalPosition({10, 0, 0});
  p->transform().SetLocalEulerAngles({0, 90, 0});
  p->transform().SetLocalScale({2, 2, 2});
  GameObject* c = GameObject::Create("C", &p->transform());
  c->transform().SetLocalPosition({0, 0, 1});
  // Scale applies first, then rotation, then translation: (0, 0, 1) doubles to (0, 0, 2), the 90
  // degree turn about y carries it to (2, 0, 0), and the parent's position makes it (12, 0, 0).
  const glm::vec3 world = c->transform().position();
  EXPECT_NEAR(world.x, 12.0f, 1e-4);
  EXPECT_NEAR(world.z, 0.0f, 1e-4);
  // With no parent left, local values equal world values, so the child has to take over the
  // position, scale and rotation it used to inherit.
  c->transform().SetParent(nullptr, true);
  EXPECT_NEAR(c->transform().localPosition().x, 12.0f, 1e-4);
  EXPECT_NEAR(c->transform().localScale().x, 2.0f, 1e-4);
  EXPECT_NEAR(c->transform().localEulerAngles().y, 90.0f, 1e-3);
}

class Counter : public Cloneable<Counter> {
 public:
  int value = 0;
  int awakes = 0;
  void Awake() override { ++awakes; }
};

TEST_F(LifecycleTest, InstantiateClonesTheTree) {
  GameObject* original = GameObject::Create("Note");
  original->AddComponent<Counter>()->value = 7;
  GameObject* child = GameObject::Create("Mesh", &original->transform());
  child->transform().SetLocalPosition({1, 2, 3});
  child->SetActive(false);
  GameObject* clone = Instantiate(original);
  ASSERT_NE(clone, original);
  EXPECT_EQ(clone->name(), "Note");
  auto* counter = clone->GetComponent<Counter>();
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->value, 7);
  // The copy starts with the original's count of 1, and its own Awake raises that to 2. A missed
  // Awake would leave 1, a repeated one 3.
  EXPECT_EQ(counter->awakes, original->GetComponent<Counter>()->awakes + 1) << "the clone awakes once";
  Transform* mesh = clone->transform().Find("Mesh");
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->localPosition(), glm::vec3(1, 2, 3));
  EXPECT_FALSE(mesh->gameObject()->activeSelf());
  // Changing the original afterwards shows that the clone holds its own value and shares no state.
  original->GetComponent<Counter>()->value = 1;
  EXPECT_EQ(counter->value, 7);
}

}  // namespace
